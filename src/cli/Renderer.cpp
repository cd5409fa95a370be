#include "cli/Renderer.h"

#include "common/ControlTable.h"
#include "platform/audio/file/FileAudioDevice.h"
#include "session/SoundSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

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
void applyControls(SoundSession& session, const controls::Values& values) {
    for (const controls::ControlRow& row : controls::kControls)
        session.set(row.id, row.toEngine(values[controls::indexOf(row.id)]));
}

bool play(SoundSession& session, FileAudioDevice& device, const RenderSettings& s, const RenderProgress& progress) {
    if (!session.start()) return false;
    const std::uint64_t total = std::uint64_t(s.seconds) * s.sampleRate;
    bool written = true;
    for (std::uint64_t done = 0; done < total && written;) {
        const auto frames = static_cast<UInt32>(std::min<std::uint64_t>(device.bufferFrames(), total - done));
        written = device.pump(frames);
        done += frames;
        if (written && progress) progress(done, total);
    }
    session.stop();  // the device writes the faded last frames here
    return written;
}

}  // namespace

bool renderToFile(const RenderSettings& settings, int fd, const RenderProgress& progress, std::string* error) {
    FileAudioDevice device(settings.sampleRate);
    AudioHardwareInstallDriver(&device);
    bool ok = false;
    bool initialized = false;
    {
        SoundSession session;
        {
            StandardErrorSilenced quiet(!settings.verbose);
            session.setup();
        }
        initialized = session.initialized();
        ok = initialized && device.open(fd, settings.container, settings.samples);
        if (ok) {
            applyControls(session, settings.controls);
            if (settings.program)
                session.playProgram(std::make_shared<const program::Program>(*settings.program), settings.soundscape);
            ok = play(session, device, settings, progress);
            ok = device.close() && ok;
        }
    }
    AudioHardwareInstallDriver(nullptr);
    if (!ok && error) {
        *error = !device.error().empty() ? device.error()
                 : !initialized             ? "the engine refused the file device's stream format"
                                            : "the engine did not start";
    }
    return ok;
}
