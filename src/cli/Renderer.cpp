#include "Renderer.h"

#include "ControlRanges.h"
#include "FileAudioDevice.h"
#include "Sinewave.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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

// As the control panel's wake-up passes the controls' values.
void applyControls(Sinewave& engine, const RenderSettings& s) {
    engine.setFreqVal(s.freq);
    engine.setPanVal(s.offset);
    engine.setAmpVal(controls::engineLevel(s.loudness));
    engine.setFreqValTwo(s.freqTwo);
    engine.setPanValTwo(s.offsetTwo);
    engine.setAmpValTwo(controls::engineLevel(s.loudnessTwo));
    engine.setNoiseVal(controls::engineLevel(s.noise));
}

bool play(Sinewave& engine, FileAudioDevice& device, std::uint64_t total, const RenderProgress& progress) {
    if (!engine.start()) return false;
    bool written = true;
    for (std::uint64_t done = 0; done < total && written;) {
        const auto frames = static_cast<UInt32>(std::min<std::uint64_t>(device.bufferFrames(), total - done));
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
        applyControls(engine, settings);
        const std::uint64_t total = std::uint64_t(settings.seconds) * settings.sampleRate;
        ok = play(engine, device, total, progress);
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
