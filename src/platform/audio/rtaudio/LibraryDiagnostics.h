#pragma once
// ALSA and JACK print their probing failures straight to standard error;
// only this program's own diagnostics may appear there.

// Turns both libraries' printing off for the process; once is enough, and
// later calls do nothing. Before the first probe of a sound system.
void silenceLibraryDiagnostics();
