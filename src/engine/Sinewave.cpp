/*
 * Setup asks the hardware calls for the default device, its buffer size and its format, and start
 * then clears the running state and attaches appIOProc. For each buffer that procedure copies the
 * parameters and running state into locals, renders from those, and writes the running state back
 * for the next buffer. The setters touch only atomics, so they can change the sound while it
 * plays. Setup must succeed before start, and must come before the frequency setters, which copy
 * the sample rate it found.
 */
#include "engine/Sinewave.h"

#include "engine/PinkNoise.h"
#include "hal/StreamFormat.h"
#include "engine/SinePath.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

// The render arithmetic is fixed to the last bit: every operation rounds on
// its own, in double or single precision as written.
#if defined(__FAST_MATH__)
#error "the engine must not be built with -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "the engine needs float and double evaluated in their own precision"
#endif

namespace {

constexpr double kPiApprox = 3.14159265359;  // the tuning constant, deliberately not pi
// The gap to a steady target shrinks by a factor of 0.999 a frame: after 1000 frames, about 21 ms
// at 48 kHz, some 37% of it is left.
constexpr double kGlide = 0.001;             // one-pole smoothing step per frame
// Must stay 1 - kGlide: with any other sum a smoothed value would settle beside its target instead
// of on it.
constexpr double kRetained = 0.999;          // the part of the current value each step keeps

// Plain copies, so one buffer uses the same values from its first frame to its last.
// loadParameters fills the members by position, and as all are doubles a changed order would still
// compile.
struct Parameters {
    double carry, sampleRate, amp, pan;
    double carryTwo, sampleRateTwo, ampTwo, panTwo;
    double volume;
};

// Also filled by position, in loadRunningState; here ampz comes before the increments, unlike in
// the record.
struct RunningState {
    double phase_left, phase_right, ampz, freqz_left, freqz_right;
    double phase_leftTwo, phase_rightTwo, ampzTwo, freqz_leftTwo, freqz_rightTwo;
};

struct Targets {
    double freq_left, freq_right, freq_leftTwo, freq_rightTwo;
};

// Relaxed loads are enough because no other data is published through these atomics. The loads are
// independent, so a buffer may pair a new carry with an old pan until the next one.
Parameters loadParameters(const sinewavedef& def) {
    constexpr auto relaxed = std::memory_order_relaxed;
    return {def.carry.load(relaxed),    def.sampleRate.load(relaxed),    def.amp.load(relaxed),
            def.pan.load(relaxed),      def.carryTwo.load(relaxed),      def.sampleRateTwo.load(relaxed),
            def.ampTwo.load(relaxed),   def.panTwo.load(relaxed),        def.volume.load(relaxed)};
}

RunningState loadRunningState(const sinewavedef& def) {
    return {def.phase_left,    def.phase_right,    def.ampz,    def.freqz_left,    def.freqz_right,
            def.phase_leftTwo, def.phase_rightTwo, def.ampzTwo, def.freqz_leftTwo, def.freqz_rightTwo};
}

// Without this write-back each buffer would start again from the old phases and increments,
// breaking the wave at every buffer boundary.
void storeRunningState(sinewavedef& def, const RunningState& s) {
    def.phase_left = s.phase_left;
    def.phase_right = s.phase_right;
    def.freqz_left = s.freqz_left;
    def.freqz_right = s.freqz_right;
    def.ampz = s.ampz;
    def.phase_leftTwo = s.phase_leftTwo;
    def.phase_rightTwo = s.phase_rightTwo;
    def.freqz_leftTwo = s.freqz_leftTwo;
    def.freqz_rightTwo = s.freqz_rightTwo;
    def.ampzTwo = s.ampzTwo;
}

// A value that cannot be played (a sample rate of 0 makes an increment
// infinite or NaN) counts as 0, so the running state stays finite.
double playable(double value) { return std::isfinite(value) ? value : 0.0; }

// Turns Hz into radians per frame. With carry 200, pan 10 and a rate of 48000, the left ear gets
// 205 Hz, about 0.02683, and the right 195 Hz, about 0.02553; the ears differ by pan.
Targets targetIncrements(const Parameters& p) {
    return {playable(((p.pan / 2.0 + p.carry) * 2 * kPiApprox) / p.sampleRate),
            playable(((p.carry - p.pan / 2.0) * 2 * kPiApprox) / p.sampleRate),
            playable(((p.panTwo / 2.0 + p.carryTwo) * 2 * kPiApprox) / p.sampleRateTwo),
            playable(((p.carryTwo - p.panTwo / 2.0) * 2 * kPiApprox) / p.sampleRateTwo)};
}

// Frames from the record, but never more than the buffer holds.
std::int32_t framesToRender(const sinewavedef& def, const AudioBufferList* list) {
    // The format is all zero until setup fills it, and the division below needs a nonzero divisor.
    if (def.deviceFormat.mBytesPerFrame == 0) return 0;
    // The device buffer size is in bytes: 4096 bytes at 8 a frame make 512 frames.
    const auto numSamples =
        static_cast<std::int32_t>(def.deviceBufferSize / def.deviceFormat.mBytesPerFrame);
    if (!list || list->mNumberBuffers == 0 || !list->mBuffers[0].mData) return 0;
    const auto fits = list->mBuffers[0].mDataByteSize / kStereoFloatBytesPerFrame;
    // The sign is tested first, so the cast cannot turn a negative count into a huge one. A
    // 2048-byte buffer cuts 512 frames to 256.
    if (numSamples > 0 && static_cast<UInt32>(numSamples) > fits) return static_cast<std::int32_t>(fits);
    return numSamples;
}

// An overflowing sum (a huge amplitude) would reach the listener as a full
// scale burst or as NaN; it is written as silence instead.
float audible(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// From 0 towards 0.5 the first step gives 0.0005 and the second 0.0009995.
double smooth(double target, double current) { return target * kGlide + current * kRetained; }

}  // namespace

OSStatus appIOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                   const AudioTimeStamp*, AudioBufferList* outOutputData, const AudioTimeStamp*,
                   void* defptr) {
    sinewavedef& def = *static_cast<sinewavedef*>(defptr);
    Parameters p = loadParameters(def);
    // A NaN or infinite target would enter the smoothed amplitude and never decay out of it.
    p.amp = playable(p.amp);
    p.ampTwo = playable(p.ampTwo);
    RunningState s = loadRunningState(def);
    // start copies amp into ampz unchecked, so the running value needs the same guard as the
    // target.
    s.ampz = playable(s.ampz);
    s.ampzTwo = playable(s.ampzTwo);
    const std::int32_t numSamples = framesToRender(def, outOutputData);
    PinkNoiseState pink;
    pinkReset(&pink);
    // A positive count means framesToRender has already found the list and its data pointer to be
    // non-null.
    float* out = numSamples > 0 ? static_cast<float*>(outOutputData->mBuffers[0].mData) : nullptr;
    const Targets t = targetIncrements(p);
    const float volume = static_cast<float>(playable(p.volume));
    const FrameSines evaluateSines = frameSines(sinePath());

    for (std::int32_t i = 0; i < numSamples; ++i) {
        const float noise = pinkNext(&pink);
        // The product rounds in single precision and the scaling in double; folding 0.1 into
        // volume would change the last bits.
        const float sample = static_cast<float>(static_cast<double>(noise * volume) * 0.1);

        double sine[4];
        // The order is left one, left two, right one, right two, and sine[] is read back in that
        // order below.
        evaluateSines(s.phase_left, s.phase_leftTwo, s.phase_right, s.phase_rightTwo, sine);
        const auto wave_left = static_cast<float>(sine[0] * s.ampz);
        // Each phase advances after its sine was taken, so the first frame after a start is
        // evaluated at phase 0.
        s.phase_left = s.phase_left + s.freqz_left;
        const auto wave_leftTwo = static_cast<float>(sine[1] * s.ampzTwo);
        s.phase_leftTwo = s.phase_leftTwo + s.freqz_leftTwo;
        const auto wave_right = static_cast<float>(sine[2] * s.ampz);
        s.phase_right = s.phase_right + s.freqz_right;
        const auto wave_rightTwo = static_cast<float>(sine[3] * s.ampzTwo);
        s.phase_rightTwo = s.phase_rightTwo + s.freqz_rightTwo;

        *out++ = audible((wave_left + wave_leftTwo) + sample);
        *out++ = audible((wave_right + wave_rightTwo) + sample);

        // Smoothing comes last: a frame is rendered with the values the frame before it left
        // behind.
        s.ampz = smooth(p.amp, s.ampz);
        s.freqz_left = smooth(t.freq_left, s.freqz_left);
        s.freqz_right = smooth(t.freq_right, s.freqz_right);
        s.ampzTwo = smooth(p.ampTwo, s.ampzTwo);
        s.freqz_leftTwo = smooth(t.freq_leftTwo, s.freqz_leftTwo);
        s.freqz_rightTwo = smooth(t.freq_rightTwo, s.freqz_rightTwo);
    }

    storeRunningState(def, s);
    return 0;
}

void Sinewave::setAmpVal(double val) { amp.store(val, std::memory_order_relaxed); }
void Sinewave::setAmpValTwo(double val) { ampTwo.store(val, std::memory_order_relaxed); }
void Sinewave::setPanVal(double val) { pan.store(val, std::memory_order_relaxed); }
void Sinewave::setPanValTwo(double val) { panTwo.store(val, std::memory_order_relaxed); }
// Unlike the amplitudes, the noise level is not smoothed: it steps to the new value at the next
// buffer.
void Sinewave::setNoiseVal(double val) { volume.store(val, std::memory_order_relaxed); }

// Also copies the device's rate, which targetIncrements divides by. Before setup that rate is 0
// and the target increment becomes 0; a later setup does not update it until this is called again.
void Sinewave::setFreqVal(double val) {
    carry.store(val, std::memory_order_relaxed);
    sampleRate.store(deviceFormat.mSampleRate, std::memory_order_relaxed);
}

void Sinewave::setFreqValTwo(double val) {
    carryTwo.store(val, std::memory_order_relaxed);
    sampleRateTwo.store(deviceFormat.mSampleRate, std::memory_order_relaxed);
}

namespace {

// Two interleaved 32-bit float channels is the one layout the render call
// writes; anything else would play at the wrong speed or not at all.
bool isInterleavedFloatStereo(const AudioStreamBasicDescription& f) {
    // framesToRender divides by mBytesPerFrame, and the render loop writes both ears into the
    // first buffer, so both properties must hold.
    return f.mChannelsPerFrame == kStereoChannels && f.mBitsPerChannel == kFloatBitsPerSample &&
           f.mBytesPerFrame == kStereoFloatBytesPerFrame &&
           (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
}

void printFormat(const AudioStreamBasicDescription& f) {
    std::fprintf(stderr, "mSampleRate = %g\n", f.mSampleRate);
    std::fprintf(stderr, "mFormatFlags = %08lX\n", static_cast<unsigned long>(f.mFormatFlags));
    std::fprintf(stderr, "mBytesPerPacket = %ld\n", static_cast<long>(f.mBytesPerPacket));
    std::fprintf(stderr, "mFramesPerPacket = %ld\n", static_cast<long>(f.mFramesPerPacket));
    std::fprintf(stderr, "mChannelsPerFrame = %ld\n", static_cast<long>(f.mChannelsPerFrame));
    std::fprintf(stderr, "mBytesPerFrame = %ld\n", static_cast<long>(f.mBytesPerFrame));
    std::fprintf(stderr, "mBitsPerChannel = %ld\n", static_cast<long>(f.mBitsPerChannel));
}

}  // namespace

// Call only while sound is stopped: it overwrites the device id that stop needs and the buffer
// fields the render thread reads.
void Sinewave::setup() {
    UInt32 count;
    OSStatus err;

    device = 0;
    // Cleared first and set only after the last check, so any early return leaves start refusing.
    initialized = 0;

    // The size goes in by pointer, so it is set afresh before each query.
    count = sizeof(device);
    err = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &count, &device);
    if (err != 0) {
        std::fprintf(stderr, "get kAudioHardwarePropertyDefaultOutputDevice error %ld\n", static_cast<long>(err));
        return;
    }

    count = sizeof(deviceBufferSize);
    err = AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferSize, &count, &deviceBufferSize);
    if (err != 0) {
        std::fprintf(stderr, "get kAudioDevicePropertyBufferSize error %ld\n", static_cast<long>(err));
        return;
    }
    std::fprintf(stderr, "deviceBufferSize = %ld\n", static_cast<long>(deviceBufferSize));

    count = sizeof(deviceFormat);
    err = AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyStreamFormat, &count, &deviceFormat);
    if (err != 0) {
        std::fprintf(stderr, "get kAudioDevicePropertyStreamFormat error %ld\n", static_cast<long>(err));
        return;
    }

    if (deviceFormat.mFormatID != kAudioFormatLinearPCM) {
        std::fprintf(stderr, "mFormatID !=  kAudioFormatLinearPCM\n");
        return;
    }
    if (!(deviceFormat.mFormatFlags & kAudioFormatFlagIsFloat)) {
        std::fprintf(stderr, "Sorry, currently only works with float format....\n");
        return;
    }
    if (!isInterleavedFloatStereo(deviceFormat)) {
        std::fprintf(stderr, "Sorry, currently only works with 2 interleaved 32-bit channels....\n");
        return;
    }

    initialized = 1;
    printFormat(deviceFormat);
}

bool Sinewave::start() {
    if (!initialized) return false;
    if (soundPlaying) return false;

    // The running state is reset before the procedure is attached, because from then on the render
    // thread owns it.
    phase_left = 0;
    phase_right = 0;
    freqz_left = freq_left;
    freqz_right = freq_right;
    // The amplitude starts at its target, so only the pitch glides after a start.
    ampz = amp.load(std::memory_order_relaxed);
    phase_leftTwo = 0;
    phase_rightTwo = 0;
    freqz_leftTwo = freq_leftTwo;
    freqz_rightTwo = freq_rightTwo;
    ampzTwo = ampTwo.load(std::memory_order_relaxed);

    // appIOProc casts its void pointer back to sinewavedef, so exactly that pointer type must be
    // handed over, not a Sinewave pointer.
    sinewavedef* record = this;
    if (AudioDeviceAddIOProc(device, appIOProc, record) != 0) return false;
    if (AudioDeviceStart(device, appIOProc) != 0) {
        // Detach again, so the next start attaches once rather than twice.
        AudioDeviceRemoveIOProc(device, appIOProc);
        return false;
    }
    soundPlaying = 1;
    return true;
}

// Stops the device before detaching the procedure. If either call fails soundPlaying stays set, so
// stop can be tried again and start keeps refusing.
bool Sinewave::stop() {
    if (!initialized) return false;
    if (!soundPlaying) return false;
    if (AudioDeviceStop(device, appIOProc) != 0) return false;
    if (AudioDeviceRemoveIOProc(device, appIOProc) != 0) return false;
    soundPlaying = 0;
    return true;
}
