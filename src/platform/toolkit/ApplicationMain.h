#pragma once
// The part of a program's main that any application on this toolkit shares:
// it checks that there is a display to open a window on, creates the Qt
// application, installs the event loop's timer service, asks the program to
// make what it runs, runs the loop, and hands the loop's status back to the
// program on the way out.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// What a program runs while the event loop does: made once the application
// and its timers exist, destroyed before they go.
class Application {
public:
    virtual ~Application() = default;
    // The event loop has ended with `status`; returns the process's exit status.
    virtual int finish(int status) { return status; }

protected:
    Application() = default;
};

// The command line as the program sees it: the words after the program's
// name, without the toolkit's own options (such as -platform NAME), which Qt
// has taken.
using Arguments = std::vector<std::string>;

// Makes the program's window and what drives it; nullptr when it cannot, after
// saying why on standard error.
using ApplicationFactory = std::function<std::unique_ptr<Application>(const Arguments& arguments)>;

// Returns the process's exit status: 1, after one line on standard error
// prefixed with `programName`, when there is no display or the display cannot
// be opened (then a second line gives Qt's own reason), and 1 when the
// factory makes nothing.
int ApplicationMain(int argc, char* argv[], const char* programName, const ApplicationFactory& makeApplication);

}  // namespace toolkit
