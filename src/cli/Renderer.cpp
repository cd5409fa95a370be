#include "cli/Renderer.h"

#include "common/ControlTable.h"
#include "platform/audio/file/FileAudioDevice.h"
#include "engine/Sinewave.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

// The engine's setup reports the output format on standard error. For the
// file device that report is always the same eight lines about an in-memory
// stream, which only get in the way of the renderer's own messages, so it is
// shown only on request.
class StandardErrorSilenced {
public:
    explicit StandardErrorSilenced(bool silence) {
        if (!silence) return;
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~StandardErrorSilenced() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

private:
    int saved_ = -1;
};

// Each control's engine setter, in the control table's order.
constexpr std::array<void (Sinewave::*)(double), controls::kControlCount> kEngineSetters{
    &Sinewave::setFreqVal,    &Sinewave::setPanVal,    &Sinewave::setAmpVal, &Sinewave::setFreqValTwo,
    &Sinewave::setPanValTwo, &Sinewave::setAmpValTwo, &Sinewave::setNoiseVal,
};

// As the control panel's wake-up passes the controls' values.
void applyControls(Sinewave& engine, const controls::Values& values) {
    for (const controls::ControlRow& row : controls::kControls) {
        const std::size_t i = controls::indexOf(row.id);
        (engine.*kEngineSetters[i])(row.toEngine(values[i]));
    }
}

// The controls as the program sets them `seconds` into it.
controls::Values programControls(const program::Program& program, double seconds) {
    const program::Sound sound = program.soundAt(seconds);
    const program::VoiceSetting& one = sound.voices[0];
    const program::VoiceSetting& two = sound.voices[1];
    return {one.carrierHz, one.offsetHz, one.loudness, two.carrierHz, two.offsetHz, two.loudness, sound.noise};
}

// A program moves the controls before every buffer, as at the buffer's first frame.
void applyBeforeBuffer(Sinewave& engine, const RenderSettings& s, std::uint64_t framesDone) {
    if (!s.program) return;
    applyControls(engine, programControls(*s.program, static_cast<double>(framesDone) / s.sampleRate));
}

bool play(Sinewave& engine, FileAudioDevice& device, const RenderSettings& s, const RenderProgress& progress) {
    if (!engine.start()) return false;
    const std::uint64_t total = std::uint64_t(s.seconds) * s.sampleRate;
    bool written = true;
    for (std::uint64_t done = 0; done < total && written;) {
        const auto frames = static_cast<UInt32>(std::min<std::uint64_t>(device.bufferFrames(), total - done));
        applyBeforeBuffer(engine, s, done);
        written = device.pump(frames);
        done += frames;
        if (written && progress) progress(done, total);
    }
    engine.stop();  // the device writes the faded last frames here
    return written;
}

}  // namespace

bool renderToFile(const RenderSettings& settings, int fd, const RenderProgress& progress, std::string* error) {
    FileAudioDevice device(settings.sampleRate, kRenderBufferFrames);
    AudioHardwareInstallDriver(&device);
    Sinewave engine;
    {
        StandardErrorSilenced quiet(!settings.verbose);
        engine.setup();
    }
    bool ok = engine.initialized && device.open(fd, settings.container, settings.samples);
    if (ok) {
        applyControls(engine, settings.program ? programControls(*settings.program, 0.0) : settings.controls);
        ok = play(engine, device, settings, progress);
        ok = device.close() && ok;
    }
    AudioHardwareInstallDriver(nullptr);
    if (!ok && error) {
        *error = !device.error().empty() ? device.error()
                 : !engine.initialized ? "the engine refused the file device's stream format"
                                       : "the engine did not start";
    }
    return ok;
}
