// libFuzzer target for the reader: any bytes are refused with a place or
// read into a program whose every moment is finite and in range.

#include "program/ProgramParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkVoices(const program::Program& program, double seconds) {
    for (const voices::Voice& voice : program.voicesAt(seconds)) {
        check(std::isfinite(voice.carrierHz) && std::isfinite(voice.beatHz));
        check(std::isfinite(voice.amplitude) && voice.amplitude >= 0.0);
    }
    const program::Sound sound = program.soundAt(seconds);
    for (const program::VoiceSetting& setting : sound.voices)
        check(std::isfinite(setting.carrierHz) && std::isfinite(setting.loudness));
}

void play(const program::ParseResult& result) {
    if (!result.program) {
        check(!result.error.message.empty() && result.error.line >= 0);
        return;
    }
    const program::Program& program = *result.program;
    const double span = program::plotSpanSeconds(program);
    check(std::isfinite(span) && span >= 0.0);
    for (int i = 0; i <= 64; ++i) checkVoices(program, span * i / 64.0);
    checkVoices(program, -1.0);
    checkVoices(program, std::nan(""));
    (void)program.refusalAt(44100.0);
    (void)program::beatPlot(program, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    play(program::parseProgram(text, "fuzz.sbg"));
    // The words after -p on their own, as the renderer's --generate takes them.
    if (size < 256) play(program::generate(text));
    return 0;
}
