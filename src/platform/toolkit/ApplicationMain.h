#pragma once
// Starts the application: creates it, loads the window description (the
// window, the one Sinewave, the one SinewaveController, every outlet and
// action connected), wakes the controller and runs the event loop. Returns
// the process's exit status: the event loop's, or 1 when there is no display
// to open the window on or the window description is broken. The window's
// level meter shows `levels`, the installed driver's (none: it stays silent).

class OutputLevels;

int ApplicationMain(int argc, char* argv[], OutputLevels* levels = nullptr);
