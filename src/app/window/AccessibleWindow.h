#pragma once
// What a screen reader is told of the window beyond Qt's own account: the
// toolkit's sliders in their units and buttons that click at once, and each
// level meter as a value in dBFS, from the floor of its bar (silence) to
// full scale, with its reading ("-6.0 dBFS, clipping", "silent") as its
// value's text and description; the meter announces a new value whenever
// its reading changes.

// Before the window is built.
void installAccessibleWindow();
