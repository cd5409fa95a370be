#pragma once
// What the application runs inside the toolkit's application main: the window
// loaded from its description and connected to the one sound session and the
// one controller, the remembered settings restored, the controller woken, the
// program file named on the command line opened, the window offered to the
// desktop's media keys (WindowMediaPlayer) and kept from suspending while it
// plays (WindowSuspendInhibitor), and on the way out the settings
// saved and the sound stopped before anything is destroyed.

#include "platform/toolkit/ApplicationMain.h"

#include <memory>

class ControlPanel;
class SoundDriver;
class WindowSettings;

inline constexpr const char* kProgramName = "binaural-beats";

// Restores the settings into the panel's controls, wakes the controller and
// remembers every change from then on, but for a program's; the program
// file and the soundscape chosen at the last run's end open again.
void wakeRemembering(ControlPanel& panel, WindowSettings& settings);

// The window's level meter shows what `driver` delivers (none: it stays
// silent), and while the window is not seen the driver keeps a long buffer. `arguments` may name one sequence file, which the Program
// section opens (a file it cannot read shows its error there); any further
// argument is named on standard error and left alone. nullptr, after a line
// on standard error for each problem, when the window description is broken.
std::unique_ptr<toolkit::Application> launchWindow(SoundDriver* driver, const toolkit::Arguments& arguments = {});
