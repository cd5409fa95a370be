#include "platform/toolkit/ApplicationMain.h"

#include "platform/toolkit/QtTimerService.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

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

// What Qt said last before its fatal message, as one plain line; its fatal
// message alone ("no Qt platform plugin could be initialized") hides why.
constexpr qsizetype kReasonLength = 300;
std::mutex reasonLock;  // Qt may warn from a thread of its own meanwhile
std::string lastWarning;

std::string plainLine(const QMessageLogContext& context, const QString& message) {
    QString line = message.section(QLatin1Char('\n'), 0, 0).left(kReasonLength);
    for (QChar& c : line)
        if (!c.isPrint()) c = QLatin1Char(' ');
    const QByteArray text = line.toLocal8Bit();
    return context.category && std::strcmp(context.category, "default") != 0
               ? std::string(context.category) + ": " + text.toStdString()
               : text.toStdString();
}

// Qt ends the process with an abort when the display named in the
// environment cannot be opened; while the application is being created, that
// becomes a line and a plain exit instead of a crash. Qt's own reason follows
// on a line of its own, for whoever has to find out why.
void reportDisplayFailure(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard hold(reasonLock);
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg && type != QtInfoMsg) lastWarning = plainLine(context, message);
        return;
    }
    std::fprintf(stderr, "%s: cannot open the window on the display \"%s\"\n", reportedName, namedDisplay());
    const std::string fatal = plainLine(context, message);
    std::fprintf(stderr, "%s: Qt said: %s%s%s\n", reportedName, lastWarning.c_str(), lastWarning.empty() ? "" : "; ",
                 fatal.c_str());
    std::_Exit(1);
}

std::unique_ptr<QApplication> createApplication(int& argc, char* argv[]) {
    // The window repaints small strips several times a second (the meters, a
    // program's clock). Through X's shared memory each repaint of a strip
    // waits a round trip for the server to be done with the last; sent over
    // the connection, small updates cost less in the window and in the
    // server. A choice already in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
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
