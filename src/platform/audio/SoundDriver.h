#pragma once
// A driver that plays to a real device: the audio hardware calls, and what it
// tells the window about the stream (levels, running, how streams ended).

#include "hal/AudioDriver.h"
#include "platform/audio/StreamReport.h"

class SoundDriver : public AudioDriver, public StreamReport {
public:
    // Main thread, whether sound plays or not: true asks the server for a
    // long buffer, so that this process and the server wake rarely (while
    // nobody looks at the window); false asks for the usual short one again.
    // The choice holds for every later stream too; a stop still ends the
    // sound as quickly either way. A driver whose server offers no choice
    // keeps its buffer and answers kAudioStatusOK.
    virtual OSStatus preferLongBuffer(bool) { return kAudioStatusOK; }
    // Main thread: the buffer the server granted the stream, in frames at
    // the stream's rate; 0 while none is known.
    virtual UInt32 grantedBufferFrames() const { return 0; }
};
