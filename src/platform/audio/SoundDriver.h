#pragma once
// A driver that plays to a real device: the audio hardware calls, and what it
// tells the window about the stream (levels, running, how streams ended).

#include "hal/AudioDriver.h"
#include "platform/audio/StreamReport.h"

class SoundDriver : public AudioDriver, public StreamReport {};
