#include "ApplicationMain.h"

#include "ControlPanel.h"
#include "QtTimerService.h"
#include "Sinewave.h"
#include "SinewaveController.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kName = "binaural-beats";

// The first of the variables that name a display or a window platform; an
// empty string when none does.
const char* namedDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "";
}

// Qt ends the process with an abort when the display named in the
// environment cannot be opened; while the application is being created, that
// becomes one line and a plain exit instead of a crash.
void reportDisplayFailure(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "%s: cannot open the window on the display \"%s\"\n", kName, namedDisplay());
    std::_Exit(1);
}

std::unique_ptr<QApplication> createApplication(int& argc, char* argv[]) {
    const QtMessageHandler previous = qInstallMessageHandler(reportDisplayFailure);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return application;
}

}  // namespace

int ApplicationMain(int argc, char* argv[], OutputLevels* levels) {
    if (!*namedDisplay()) {
        std::fprintf(stderr, "%s: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                     kName);
        return 1;
    }
    const auto application = createApplication(argc, argv);
    QtTimerService timers;
    TimerServiceInstall(&timers);

    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems, levels);
    if (!panel) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s: broken window description: %s\n", kName, problem.c_str());
        return 1;
    }
    panel->controller().awakeFromNib();
    const int status = QApplication::exec();

    // The audio thread renders from the engine until the sound is stopped, so
    // the engine is stopped before it is destroyed; should that fail, the
    // process ends without destroying anything.
    Sinewave& engine = panel->engine();
    if (!engine.stop() && engine.soundPlaying) std::_Exit(status);
    return status;
}
