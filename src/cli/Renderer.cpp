#include "cli/Renderer.h"

#include "common/ControlTable.h"
#include "platform/audio/file/FileAudioDevice.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "session/SoundSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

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

// The file renders far faster than real time and the soundscape's thread
// refills its ring only every so often, so each block waits for its frames
// rather than hear them as silence. A decoder that stalls for a second is
// let go: the block plays what there is.
void waitForSoundscape(const soundscape::SoundscapeSource* source, UInt32 frames) {
    if (!source) return;
    const std::size_t wanted = std::min<std::size_t>(frames, source->bufferFrames());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (source->readyFrames() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool play(SoundSession& session, FileAudioDevice& device, const RenderSettings& s, const RenderProgress& progress) {
    if (!session.start()) return false;
    const std::uint64_t total = std::uint64_t(s.seconds) * s.sampleRate;
    bool written = true;
    for (std::uint64_t done = 0; done < total && written;) {
        const auto frames = static_cast<UInt32>(std::min<std::uint64_t>(device.bufferFrames(), total - done));
        waitForSoundscape(s.soundscape.get(), frames);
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
