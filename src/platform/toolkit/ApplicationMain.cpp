#include "platform/toolkit/ApplicationMain.h"

#include "platform/toolkit/QtTimerService.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {

// Read by the message handler, which Qt calls with no context of ours.
const char* reportedName = "";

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
    std::fprintf(stderr, "%s: cannot open the window on the display \"%s\"\n", reportedName, namedDisplay());
    std::_Exit(1);
}

std::unique_ptr<QApplication> createApplication(int& argc, char* argv[]) {
    const QtMessageHandler previous = qInstallMessageHandler(reportDisplayFailure);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return application;
}

// What Qt left in argv once it took its own options, program name dropped.
Arguments programArguments(int argc, char* argv[]) {
    Arguments arguments;
    for (int i = 1; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

int runLoop(const ApplicationFactory& makeApplication, const Arguments& arguments) {
    QtTimerService timers;
    TimerServiceInstall(&timers);
    const std::unique_ptr<Application> running = makeApplication ? makeApplication(arguments) : nullptr;
    return running ? running->finish(QApplication::exec()) : 1;
}

}  // namespace

int ApplicationMain(int argc, char* argv[], const char* programName, const ApplicationFactory& makeApplication) {
    reportedName = programName;
    if (!*namedDisplay()) {
        std::fprintf(stderr, "%s: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                     programName);
        return 1;
    }
    const auto application = createApplication(argc, argv);  // takes Qt's options out of argc and argv
    return runLoop(makeApplication, programArguments(argc, argv));
}

}  // namespace toolkit
