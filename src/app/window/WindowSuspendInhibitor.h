#pragma once
// Keeps the desktop awake while the window's sound plays (SuspendInhibitor):
// the panel tells of every change of the sound, so whatever ends it (Stop,
// the sleep timer, a program's end, a lost stream) releases the inhibition,
// and so does the window's going away.

#include <memory>

class ControlPanel;
class SuspendInhibitor;

class WindowSuspendInhibitor {
public:
    explicit WindowSuspendInhibitor(ControlPanel& panel);  // `panel` must outlive it
    ~WindowSuspendInhibitor();
    WindowSuspendInhibitor(const WindowSuspendInhibitor&) = delete;
    WindowSuspendInhibitor& operator=(const WindowSuspendInhibitor&) = delete;

private:
    ControlPanel& panel_;
    std::unique_ptr<SuspendInhibitor> inhibitor_;
};
