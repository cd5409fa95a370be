// Renders the window into the PNG file named on the command line as it looks
// a moment after play is pressed: woken as at start-up, playing on the test
// device, the level meter fed with the buffers the engine really rendered.
// With --editor, the program editor instead, on the built-in wind-down
// playing from its fourth minute, a point of the journey chosen.
// Run it on Qt's offscreen platform (scripts/screenshot.sh).

#include "app/editor/ProgramEditor.h"
#include "app/window/ControlPanel.h"
#include "app/window/MainWindow.h"
#include "app/window/ProgramPlot.h"
#include "platform/audio/StreamReport.h"
#include "program/BuiltInPrograms.h"
#include "session/SoundSession.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The test device's buffers, pumped by hand, as a real driver delivers them.
class PumpedLevels final : public StreamReport {
public:
    explicit PumpedLevels(TestAudioDevice& device) : device_(device) {}
    float takePeak(unsigned channel) override { return peaks_.take(channel); }
    bool streamRunning() const override { return device_.running(); }

    void pump() {
        const std::vector<float> samples = device_.pump().samples;
        peaks_.note(samples.data(), static_cast<UInt32>(samples.size() / kStereoChannels));
    }

private:
    TestAudioDevice& device_;
    DeliveredPeaks peaks_;
};

}  // namespace

int main(int argc, char* argv[]) {
    const bool ofEditor = argc == 3 && std::strcmp(argv[1], "--editor") == 0;
    if (argc != 2 && !ofEditor) {
        std::fprintf(stderr, "usage: %s [--editor] OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    TestAudioDevice device;
    AudioHardwareInstallDriver(&device);
    PumpedLevels levels(device);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems, &levels);
    if (!panel) return 1;
    MainWindow frame(*panel);
    frame.wake();
    std::unique_ptr<ProgramEditor> editor;
    QWidget* shown = &frame;
    if (ofEditor) {
        editor = std::make_unique<ProgramEditor>(panel->programs());
        editor->resize(1240, 760);
        editor->start(std::string(program::builtInPrograms()[0].text), {}, "wind-down");
        auto* sets = editor->findChild<QComboBox*>("toneSetChoice");
        sets->setCurrentIndex(sets->findText("theta"));
        editor->findChild<QTableWidget*>("toneSetVoices")->setCurrentCell(1, 0);
        editor->show();
        editor->plot().seekTo(210.0);
        editor->play();
        editor->plot().setFocus();
        editor->plot().choosePoint(2);
        shown = editor.get();
    } else {
        panel->window().findChild<QAbstractButton*>("playButton")->click();
    }

    // Half a second of sound, in real time so the meter's poll runs as it would.
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 500) {
        levels.pump();  // a buffer of 512 frames, 11.6 ms at the device's 44.1 kHz
        QApplication::processEvents();
        QThread::msleep(10);
    }
    const bool saved = shown->grab().save(QString::fromLocal8Bit(argv[argc - 1]));
    editor.reset();
    panel->session().stop();
    AudioHardwareInstallDriver(nullptr);
    return saved ? 0 : 1;
}
