#pragma once
// The tone engine: two binaural sine voices over a pink-noise bed, rendered
// into the default output device's buffers by appIOProc on the device's own
// thread. The main thread owns everything but the running state while sound
// plays; parameters cross to the render thread as atomics read once a buffer.

#include "hal/AudioHardware.h"

#include <atomic>

// The flat record the render call works on. Zero everywhere at creation.
struct sinewavedef {
    // Voice one. freq_left/freq_right are the start values of the smoothed
    // increments; nothing writes them, so every start glides up from 0 Hz.
    const double freq_left = 0.0;
    const double freq_right = 0.0;
    std::atomic<double> pan{0.0};         // Hz: left ear carry + pan/2, right carry - pan/2
    std::atomic<double> amp{0.0};         // target peak of each sine
    std::atomic<double> carry{0.0};       // Hz
    std::atomic<double> sampleRate{0.0};  // frames per second, copied from the device format
    double freqz_left = 0.0;              // smoothed increments, radians per sample
    double freqz_right = 0.0;
    double ampz = 0.0;                    // smoothed amplitude
    double phase_left = 0.0;              // radians, never wrapped
    double phase_right = 0.0;

    // Voice two, the same fields.
    const double freq_leftTwo = 0.0;
    const double freq_rightTwo = 0.0;
    std::atomic<double> panTwo{0.0};
    std::atomic<double> ampTwo{0.0};
    std::atomic<double> carryTwo{0.0};
    std::atomic<double> sampleRateTwo{0.0};
    double freqz_leftTwo = 0.0;
    double freqz_rightTwo = 0.0;
    double ampzTwo = 0.0;
    double phase_leftTwo = 0.0;
    double phase_rightTwo = 0.0;

    std::atomic<double> volume{0.0};  // pink-noise level, both ears

    // Device state: main thread only, but for the two buffer fields the render
    // call reads, which do not change while sound plays.
    Boolean initialized = 0;
    Boolean soundPlaying = 0;
    AudioDeviceID device = 0;
    UInt32 deviceBufferSize = 0;
    AudioStreamBasicDescription deviceFormat{};
};

// The render procedure; inClientData is the engine record.
OSStatus appIOProc(AudioDeviceID inDevice, const AudioTimeStamp* inNow,
                   const AudioBufferList* inInputData, const AudioTimeStamp* inInputTime,
                   AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime,
                   void* defptr);

class Sinewave : public sinewavedef {
public:
    Sinewave() = default;
    Sinewave(const Sinewave&) = delete;
    Sinewave& operator=(const Sinewave&) = delete;

    // Each stores its value and nothing else; any state, any thread-safe time.
    void setAmpVal(double val);
    void setAmpValTwo(double val);
    void setFreqVal(double val);
    void setFreqValTwo(double val);
    void setPanVal(double val);
    void setPanValTwo(double val);
    void setNoiseVal(double val);

    // Opens the default output device; reports on standard error.
    void setup();
    // True when this call started the sound, or stopped it; false when it
    // failed or had nothing to do (no device set up, already playing, already
    // stopped). Neither prints.
    bool start();
    bool stop();
};
