#pragma once
// Standard error from construction on, read back once with text(). A capture
// not read is given back at destruction, so a test that stops early (a failed
// ASSERT) leaves none running for the next one, which could not start its own.

#include <string>

namespace testing_support {

class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was printed since construction; ends the capture. Empty after the first call.
    std::string text();

private:
    bool taken_ = false;
};

// What `action` prints on standard error.
template <class Action>
std::string stderrOf(Action&& action) {
    CapturedStderr printed;
    action();
    return printed.text();
}

}  // namespace testing_support
