#pragma once
// A virtual X display of a test's own (Xvfb) with one screen of a given size,
// on the first display number free: Xvfb picks it and says which. It never
// resets while it runs, so clients that come and go (a test's xdotool) do not
// cut off one that is connecting. It is ended by its process id, asked first
// so it removes its socket.

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>

namespace testing_support {

class VirtualDisplay {
public:
    // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
    explicit VirtualDisplay(const std::string& screen);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N" once the server takes connections; empty when it did not start.
    const std::string& name() const { return name_; }

    static bool available();  // whether Xvfb is installed

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace testing_support
