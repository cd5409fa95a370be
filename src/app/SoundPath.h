#pragma once
// The sound path: which driver plays, chosen once at start-up. The drivers
// are tried in the order of the table below, and the first whose sound system
// answers (it names a default output) is kept: PipeWire spoken natively, then
// a PulseAudio server (or PipeWire's PulseAudio service), then RtAudio for
// JACK and ALSA-only systems. With nothing answering, the PulseAudio driver is
// kept: it connects afresh on every try, so Play works once a server is up.
// Trying prints nothing; the engine's setup says what it finds, as always.

#include "platform/audio/SoundDriver.h"

#include <functional>
#include <memory>
#include <span>

struct SoundPathCandidate {
    const char* name;
    std::function<std::unique_ptr<SoundDriver>()> make;
};

struct SoundPath {
    std::unique_ptr<SoundDriver> driver;
    const char* name = "";
};

// The first candidate whose driver answers; none answering, the one named
// `fallback` (or the last when no name matches). Empty when `candidates` is.
SoundPath chooseSoundPath(std::span<const SoundPathCandidate> candidates, const char* fallback);

// The application's own order of the real drivers.
std::span<const SoundPathCandidate> realSoundPaths();
SoundPath chooseRealSoundPath();
