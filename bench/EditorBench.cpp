// How long an edit in the program editor takes to be heard while its
// program plays: the field's edit through the document, the check of the
// text, the plot and the fields read again, and the session handed the
// edited program at the same position. Beside it, in the same run, reading
// the same text alone, the floor any edit pays. On Qt's offscreen platform
// and the test device:
//
//   QT_QPA_PLATFORM=offscreen build/check/bench/editor_bench

#include "app/editor/ProgramEditor.h"
#include "app/window/ControlPanel.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "session/SinewaveController.h"
#include "session/SoundSession.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string windDown() {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == "wind-down") return std::string(builtIn.text);
    return {};
}

void EditHeardWhilePlaying(benchmark::State& state) {
    TestAudioDevice device;
    AudioHardwareInstallDriver(&device);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems);
    panel->controller().awakeFromNib();
    ProgramEditor editor(panel->programs());
    editor.start(windDown(), {}, "wind-down");
    editor.play();
    editor::VoiceWord tone = editor::readVoiceWord("200+10/25");
    int step = 0;
    for (auto _ : state) {
        tone.beatHz = 10.0 + (++step % 2) * 0.5;
        editor.setVoice("alpha", 1, tone);
        benchmark::DoNotOptimize(panel->session().program());
    }
    panel->session().stop();
    AudioHardwareInstallDriver(nullptr);
}
BENCHMARK(EditHeardWhilePlaying)->Unit(benchmark::kMillisecond);

void ReadTheTextAlone(benchmark::State& state) {
    const std::string text = windDown();
    for (auto _ : state) benchmark::DoNotOptimize(program::parseProgram(text, "wind-down.sbg"));
}
BENCHMARK(ReadTheTextAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QTemporaryDir drafts;  // the edits' drafts go here, not among the person's
    qputenv("XDG_DATA_HOME", drafts.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
