#include "session/SoundSession.h"

#include "hal/AudioDriver.h"
#include "hal/StreamFormat.h"
#include "voices/MixInput.h"
#include "voices/VoiceBank.h"

#include <algorithm>
#include <cmath>

using controls::Control;
using controls::indexOf;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Each control's engine setter, in the control table's order.
constexpr std::array<void (Sinewave::*)(double), controls::kControlCount> kEngineSetters{
    &Sinewave::setFreqVal,    &Sinewave::setPanVal,    &Sinewave::setAmpVal, &Sinewave::setFreqValTwo,
    &Sinewave::setPanValTwo, &Sinewave::setAmpValTwo, &Sinewave::setNoiseVal,
};

// The controls the sleep fade scales.
constexpr std::array<Control, 3> kFadedLevels{Control::loudness, Control::loudnessTwo, Control::noise};

// What a program sounds, as the controls would pass it to the engine.
controls::Values engineValues(const program::Sound& s) {
    controls::Values values = program::controlValues(s);
    for (const controls::ControlRow& row : controls::kControls)
        values[indexOf(row.id)] = row.toEngine(values[indexOf(row.id)]);
    return values;
}

}  // namespace

// Every call goes on to the driver behind; the engine's procedure is swapped
// for the session's, which feeds the engine and then renders through it.
class SoundSession::Forwarder final : public AudioDriver {
public:
    explicit Forwarder(SoundSession& session) : session_(session) {}

    AudioDriver* behind = nullptr;

    OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData) override {
        if (!behind) return kAudioStatusNotRunning;
        return behind->getHardwareProperty(property, ioSize, outData);
    }
    OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                               AudioDevicePropertyID property, UInt32* ioSize, void* outData) override {
        if (!behind) return kAudioStatusNotRunning;
        return behind->getDeviceProperty(device, channel, isInput, property, ioSize, outData);
    }
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) override {
        if (!behind) return kAudioStatusNotRunning;
        if (proc == appIOProc) return behind->addIOProc(device, &SoundSession::render, &session_);
        return behind->addIOProc(device, proc, clientData);
    }
    OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) override {
        if (!behind) return kAudioStatusNotRunning;
        return behind->start(device, swapped(proc));
    }
    OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) override {
        if (!behind) return kAudioStatusNotRunning;
        return behind->stop(device, swapped(proc));
    }
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) override {
        if (!behind) return kAudioStatusNotRunning;
        return behind->removeIOProc(device, swapped(proc));
    }

private:
    static AudioDeviceIOProc swapped(AudioDeviceIOProc proc) { return proc == appIOProc ? &SoundSession::render : proc; }

    SoundSession& session_;
};

SoundSession::SoundSession() : forwarder_(std::make_unique<Forwarder>(*this)) {}

SoundSession::~SoundSession() {
    stop();
    if (AudioHardwareInstalledDriver() == forwarder_.get()) AudioHardwareInstallDriver(forwarder_->behind);
}

void SoundSession::set(Control control, double engineValue) {
    persons_[indexOf(control)].store(engineValue, relaxed);
    feedWhileSilent();
}

void SoundSession::setFreqVal(double val) { set(Control::carrier, val); }
void SoundSession::setPanVal(double val) { set(Control::offset, val); }
void SoundSession::setAmpVal(double val) { set(Control::loudness, val); }
void SoundSession::setFreqValTwo(double val) { set(Control::carrierTwo, val); }
void SoundSession::setPanValTwo(double val) { set(Control::offsetTwo, val); }
void SoundSession::setAmpValTwo(double val) { set(Control::loudnessTwo, val); }
void SoundSession::setNoiseVal(double val) { set(Control::noise, val); }

// Whatever driver was installed since (a test's, another device's) is the
// one the session now stands in front of.
void SoundSession::setup() {
    if (AudioHardwareInstalledDriver() != forwarder_.get()) {
        forwarder_->behind = AudioHardwareInstalledDriver();
        AudioHardwareInstallDriver(forwarder_.get());
    }
    engine_.setup();
    feedWhileSilent();  // the carriers' increments depend on the device's rate
}

// The engine's start takes the loudness it finds as its first, so the feed
// runs before it.
bool SoundSession::start() {
    feedWhileSilent();
    mixFromSilence_.store(true);
    soundedSinceStart_.store(false, relaxed);
    return engine_.start();
}

// Stopped, the engine holds what the next start plays.
bool SoundSession::stop() {
    const bool stopped = engine_.stop();
    if (engine_.soundPlaying) return stopped;
    program_.stop();
    feedWhileSilent();
    collectSoundscapes();
    return stopped;
}

bool SoundSession::initialized() const { return engine_.initialized != 0; }
bool SoundSession::playing() const { return engine_.soundPlaying != 0; }
bool SoundSession::serverAnswered() const { return engine_.device != 0; }
double SoundSession::sampleRate() const { return engine_.deviceFormat.mSampleRate; }

void SoundSession::setGain(double gain) {
    gain_.store(gain, relaxed);
    feedWhileSilent();
}

// The soundscape goes with the bank's deleter: the audio thread may read it
// until the run is freed.
namespace {
// Whole frames at the session's rate; before a setup gave one, the start.
std::uint64_t startFrame(double seconds, double rate) {
    if (!(seconds > 0.0) || !(rate > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::llround(std::min(seconds, 1e9) * rate));
}
}  // namespace

void SoundSession::playProgram(std::shared_ptr<const program::Program> program,
                               std::shared_ptr<voices::MixInput> soundscape, double startSeconds) {
    const double rate = sampleRate();
    std::shared_ptr<voices::VoiceBank> bank;
    if (program && rate > 0.0)
        bank = std::shared_ptr<voices::VoiceBank>(new voices::VoiceBank(rate, program->bankSetup(), soundscape.get()),
                                                  [soundscape](voices::VoiceBank* b) { delete b; });
    program_.play(std::move(program), std::move(bank), startFrame(startSeconds, rate), playing());
    feedWhileSilent();
}

// While the sound plays the bank fades out over one more block first.
void SoundSession::stopProgram() {
    program_.release(playing());
    feedWhileSilent();
}

void SoundSession::seekProgram(double seconds) {
    program_.moveTo(startFrame(seconds, sampleRate()), playing());
    feedWhileSilent();
}

const program::Program* SoundSession::program() const { return program_.program(); }

double SoundSession::programSeconds() const {
    const double rate = sampleRate();
    return rate > 0.0 ? static_cast<double>(program_.framesPlayed()) / rate : 0.0;
}

bool SoundSession::programEnded() const { return program_.ended(); }

AudioDeviceIOProc SoundSession::renderProcedure() { return &SoundSession::render; }

OSStatus SoundSession::render(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                              const AudioTimeStamp* inputTime, AudioBufferList* output,
                              const AudioTimeStamp* outputTime, void* session) {
    SoundSession& s = *static_cast<SoundSession*>(session);
    const UInt32 frames = s.blockFrames(output);
    const program::ProgramPlayback::Block block = s.program_.enterBlock(frames, s.sampleRate(), s.fadedForMove_);
    s.fadedForMove_ = block.bank && block.changeWaiting;
    s.feed(block);
    // Under a bank the engine is silent; once its smoothed levels are at
    // exactly nothing its samples would all be zeros the bank writes over.
    const bool engineSilent = block.bank && s.engine_.ampz == 0.0 && s.engine_.ampzTwo == 0.0;
    const OSStatus status =
        engineSilent ? kAudioStatusOK : appIOProc(device, now, input, inputTime, output, outputTime, &s.engine_);
    if (block.bank && frames > 0) s.renderBank(block, static_cast<float*>(output->mBuffers[0].mData), frames);
    if (!block.bank) s.lastBank_ = nullptr;
    if (frames > 0) s.mixSoundscape(block, static_cast<float*>(output->mBuffers[0].mData), frames);
    if (frames > 0) s.soundedSinceStart_.store(true, relaxed);
    s.program_.leaveBlock();
    return status;
}

// The frames the engine renders into the buffer: its device buffer, but
// never more than the buffer holds.
UInt32 SoundSession::blockFrames(const AudioBufferList* output) const {
    const UInt32 bytesPerFrame = engine_.deviceFormat.mBytesPerFrame;
    if (bytesPerFrame == 0 || !output || output->mNumberBuffers == 0 || !output->mBuffers[0].mData) return 0;
    return std::min(engine_.deviceBufferSize / bytesPerFrame,
                    output->mBuffers[0].mDataByteSize / kStereoFloatBytesPerFrame);
}

// Loads each value once and stores each setter once: nothing here prints,
// locks or allocates. Under a bank the engine keeps the person's pitches at
// no level, so it glides back in when the program ends.
void SoundSession::feed(const program::ProgramPlayback::Block& block) {
    controls::Values values{};
    if (block.program && !block.bank)
        values = engineValues(block.program->soundAt(block.seconds));
    else
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = persons_[i].load(relaxed);
    const double gain = block.bank ? 0.0 : gain_.load(relaxed);
    for (Control level : kFadedLevels) values[indexOf(level)] *= gain;
    for (std::size_t i = 0; i < values.size(); ++i) (engine_.*kEngineSetters[i])(values[i]);
}

// A run starts at the gain of its first block when the sound starts with
// it at the program's beginning (which fades in by itself), and from
// nothing when it starts mid-way or follows other sound; from there each
// block ramps to the gain it finds, so a fade never steps. A block before a
// move or a stop ramps to nothing, and after a move the next one up from
// there.
void SoundSession::renderBank(const program::ProgramPlayback::Block& block, float* out, UInt32 frames) {
    block.bank->render(block.program->voicesAt(block.seconds), out, frames);
    const double found = gain_.load(relaxed);
    const double gain = fadedForMove_ ? 0.0 : found;
    // The first block after a start begins a run even where a new bank took
    // the last one's address.
    const bool started = !soundedSinceStart_.load(relaxed);
    const bool sameRun = block.bank == lastBank_ && !started;
    const double from = sameRun ? bankGain_ : started && block.firstFrame == 0 ? found : 0.0;
    lastBank_ = block.bank;
    bankGain_ = gain;
    if (from == 1.0 && gain == 1.0) return;
    const double step = (gain - from) / static_cast<double>(frames);
    for (UInt32 i = 0; i < frames; ++i) {
        const double g = from + step * static_cast<double>(i + 1);
        out[kStereoChannels * i] = static_cast<float>(static_cast<double>(out[kStereoChannels * i]) * g);
        out[kStereoChannels * i + 1] = static_cast<float>(static_cast<double>(out[kStereoChannels * i + 1]) * g);
    }
}

void SoundSession::setSoundscape(std::shared_ptr<voices::MixInput> soundscape, double level) {
    setSoundscapeLevel(level);
    mixFromSilence_.store(true);
    mix_.store(soundscape.get());
    if (mixOwned_) mixRetired_.emplace_back(std::move(mixOwned_), mixEdges_.load());
    mixOwned_ = std::move(soundscape);
    collectSoundscapes();
}

void SoundSession::setSoundscapeLevel(double level) { mixLevel_.store(std::max(level, 0.0), relaxed); }

// As the playback frees its runs: a soundscape replaced while no block ran,
// or once the edge count has moved on since.
void SoundSession::collectSoundscapes() {
    const std::uint64_t edges = mixEdges_.load();
    std::erase_if(mixRetired_, [edges](const auto& r) { return r.second % 2 == 0 || edges != r.second; });
}

// Added after the engine and the bank, a chunk at a time through a buffer
// the session holds, at the level times the gain ramped from the last
// block's. A program with mix voices has the soundscape in its bank instead.
void SoundSession::mixSoundscape(const program::ProgramPlayback::Block& block, float* out, UInt32 frames) {
    mixEdges_.fetch_add(1);
    voices::MixInput* mix = mix_.load();
    if (!mix || (block.bank && block.program->hasMixLevels())) {
        mixGain_ = 0.0;  // back from under a bank, it ramps in again
    } else {
        const double target = gain_.load(relaxed) * mixLevel_.load(relaxed);
        const double from = mixFromSilence_.exchange(false) ? 0.0 : mixGain_;
        mixGain_ = target;
        const double step = (target - from) / static_cast<double>(frames);
        for (UInt32 done = 0; done < frames;) {
            const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(frames - done, kMixChunkFrames));
            mix->read(mixChunk_.data(), chunk);
            for (std::uint32_t i = 0; i < chunk; ++i) {
                const double g = from + step * static_cast<double>(done + i + 1);
                for (std::size_t ear = 0; ear < kStereoChannels; ++ear) {
                    float& sample = out[kStereoChannels * (done + i) + ear];
                    sample = static_cast<float>(static_cast<double>(sample) +
                                                g * static_cast<double>(mixChunk_[kStereoChannels * i + ear]));
                }
            }
            done += chunk;
        }
    }
    mixEdges_.fetch_add(1);
}

void SoundSession::feedWhileSilent() {
    if (engine_.soundPlaying) return;
    feed(program_.enterBlock(0, sampleRate()));
    program_.leaveBlock();
}
