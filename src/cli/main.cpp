// binaural-render: the window's sound, written to a WAV or FLAC file.

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "cli/Printable.h"
#include "cli/Renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

void printClock(std::uint64_t seconds) {
    std::fprintf(stderr, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                 static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
}

// One line, rewritten in place at each whole percent; only for a person
// watching a terminal, never into a log or a pipe.
RenderProgress terminalProgress(std::uint32_t sampleRate) {
    if (!isatty(STDERR_FILENO)) return {};
    return [sampleRate, shown = -1](std::uint64_t done, std::uint64_t total) mutable {
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rrendering %3d%%  ", percent);
        printClock(done / sampleRate);
        std::fputs(" of ", stderr);
        printClock(total / sampleRate);
        if (done == total) std::fputc('\n', stderr);
    };
}

// libsndfile words a failed system call "System error : <strerror>.";
// the user reads what it means instead.
std::string writingFailure(std::string reason) {
    constexpr std::string_view kSystemError = "System error : ";
    if (reason.rfind(kSystemError, 0) == 0) {
        reason.erase(0, kSystemError.size());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
    }
    for (const int error : {ENOSPC, EDQUOT})
        if (reason == std::strerror(error)) return reasonInWords(error);
    return reason;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "binaural-render: %s\n", printable(message).c_str());
    return kExitWriteFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.settings) return parsed.exitCode;
    const RenderSettings& settings = *parsed.settings;

    OutputFile file;
    if (!file.create(settings.path, settings.force)) return fail(file.error());
    std::string error;
    if (!renderToFile(settings, file.fd(), terminalProgress(settings.sampleRate), &error)) {
        file.abandon();
        return fail("writing '" + settings.path + "' failed: " + writingFailure(error));
    }
    if (!file.commit()) return fail(file.error());
    return kExitSuccess;
}
