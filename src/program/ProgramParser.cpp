// From text to a Program: the lines, then the timeline (or the -i set, or
// the -p formula), then each position's track; the first fault found stops
// it, with its place.

#include "program/ProgramParser.h"

#include "program/Generated.h"
#include "program/SequenceFile.h"
#include "program/Timeline.h"
#include "program/VoiceTracks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace program {

std::string ParseError::text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

namespace {

ParseResult refused(std::string_view fileName, int line, std::string message) {
    return {std::nullopt, {std::string(fileName), line, std::move(message)}};
}

// The shift by 20 turns bytes into whole MiB, so a limit of 1 << 20 reads as 1; a limit that is
// not a whole number of MiB would be shown rounded down.
std::string tooLarge() { return "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB; no program is that long"; }

// Beside the sequence file where it is there, otherwise as written.
std::string soundscapeBeside(std::string_view fileName, const std::string& written) {
    if (written.empty()) return {};
    const std::filesystem::path path(written);
    if (path.is_absolute()) return written;
    const std::filesystem::path beside = std::filesystem::path(fileName).parent_path() / path;
    std::error_code error;
    // A sequence file named without a folder has nothing to put in front, so the path stays as
    // written. The error_code overload reports a failed lookup as false instead of throwing. For
    // seq/night and rain.wav the result is seq/rain.wav if that exists, else rain.wav.
    if (!std::filesystem::path(fileName).parent_path().empty() && std::filesystem::exists(beside, error))
        return beside.string();
    return written;
}

void noteEar(HighestEar& highest, const detail::ToneSet& set) {
    for (const detail::SetVoice& voice : set.voices) {
        const double hertz = detail::highestEarHz(voice);
        // Strictly greater, so among equal peaks the first one noted keeps its line and word for
        // the refusal message.
        if (hertz > highest.hertz) highest = {hertz, set.line, voice.word};
    }
}

ProgramParts commonParts(const detail::SequenceFile& file, std::string_view fileName) {
    ProgramParts parts;
    parts.descriptions = file.descriptions;
    parts.bank = file.bank;
    parts.soundscapePath = soundscapeBeside(fileName, file.options.soundscape);
    parts.fileName = fileName;
    // Every set in the file counts here, whether or not the timeline plays it.
    for (const detail::ToneSet& set : file.sets) parts.hasMixLevels = parts.hasMixLevels || set.hasMix;
    // This flag is the inverse of hasMixLevels; whoever changes one afterwards has to set the
    // other again, as generatedProgram does.
    parts.bank.soundscapeAtUnity = !parts.hasMixLevels;
    return parts;
}

ParseResult generatedProgram(const detail::SequenceFile& file, std::string_view fileName) {
    auto generated = std::make_shared<GeneratedProgram>();
    std::string message;
    if (!readGenerated(file.options.generator, file, *generated, message))
        return refused(fileName, file.options.generatorLine, std::move(message));
    ProgramParts parts = commonParts(file, fileName);
    parts.periods = {{0.0, "-p " + file.options.generator.front(), file.options.generatorLine}};
    // A length given in the options takes precedence over the one the formula works out.
    parts.lengthSeconds = file.options.lengthSeconds ? static_cast<double>(*file.options.lengthSeconds)
                                                     : generated->lengthSeconds();
    voices::VoiceSet first{};
    generated->voicesAt(0.0, first);
    // A formula's voices do not come from the file's sets, so the value from commonParts is
    // replaced by what the formula plays at time 0.
    parts.hasMixLevels = std::any_of(first.begin(), first.end(), [](auto& v) { return v.kind == voices::Kind::mix; });
    parts.bank.soundscapeAtUnity = !parts.hasMixLevels;
    std::string words = "-p";
    for (const std::string& word : file.options.generator) words += " " + word;
    parts.highestEar = {generated->highestEarHz(), file.options.generatorLine, std::move(words)};
    // Moved last, because the voices, the length and the highest ear above are still read through
    // this pointer.
    parts.generated = std::move(generated);
    return {Program(std::move(parts)), {std::string(fileName), 0, {}}};
}

// -i: one set from the start, for as long as the program plays.
bool immediateTimeline(detail::SequenceFile& file, detail::Timeline& timeline, detail::Failure& failure) {
    // These views borrow the strings in file.options.immediate, which must stay unchanged while
    // the set is read.
    std::vector<std::string_view> words(file.options.immediate.begin(), file.options.immediate.end());
    detail::ToneSet set;
    set.name = "-i";
    set.line = file.options.immediateLine;
    if (!detail::readToneSet(words, file, true, set, failure.message)) {
        failure.line = set.line;
        return false;
    }
    // The set joins the file's own list because timeline entries refer to sets by index; the entry
    // below takes the last index, which is this one.
    file.sets.push_back(std::move(set));
    timeline = {};
    detail::Entry entry;
    entry.set = file.sets.size() - 1;
    entry.line = file.options.immediateLine;
    timeline.entries.push_back(entry);
    if (file.options.lengthSeconds) timeline.lengthSeconds = file.options.lengthSeconds;
    return true;
}

}  // namespace

ParseResult parseProgram(std::string_view text, std::string_view fileName) {
    // Checked here as well as in loadProgramFile, since text can also arrive directly or through
    // generate.
    if (text.size() > kMaxFileBytes) return refused(fileName, 0, tooLarge());
    detail::SequenceFile file;
    detail::Timeline timeline;
    detail::Failure failure;
    if (!detail::readSequenceFile(text, file, failure)) return refused(fileName, failure.line, std::move(failure.message));
    // A generator comes first: when one is given, neither the immediate set nor the time lines are
    // used.
    if (!file.options.generator.empty()) return generatedProgram(file, fileName);
    const bool built = file.options.immediate.empty() ? detail::buildTimeline(file, kMaxExpandedLines, timeline, failure)
                                                      : immediateTimeline(file, timeline, failure);
    if (!built) return refused(fileName, failure.line, std::move(failure.message));
    ProgramParts parts = commonParts(file, fileName);
    parts.tracks = detail::assembleTracks(file, timeline);
    parts.periods = detail::periodsOf(file, timeline);
    if (timeline.lengthSeconds) parts.lengthSeconds = static_cast<double>(*timeline.lengthSeconds);
    // Only sets that the timeline plays are measured, so a very high tone in an unused set does
    // not get the program refused.
    for (const detail::Entry& entry : timeline.entries) noteEar(parts.highestEar, file.sets[entry.set]);
    return {Program(std::move(parts)), {std::string(fileName), 0, {}}};
}

ParseResult generate(std::string_view text, std::string_view name) {
    // The text becomes the options line of a one-line sequence file: drop 00ds+ is parsed as -p
    // drop 00ds+, by the same rules and with the same refusals as a file.
    std::string line = "-p ";
    line += text;
    return parseProgram(line, name);
}

ParseResult loadProgramFile(const std::string& path) {
    // The size test keeps the subtraction from wrapping round for names shorter than five
    // characters.
    if (path.size() >= 5 && path.substr(path.size() - 5) == ".sbgf")
        return refused(path, 0, "curve files (.sbgf) are newer syntax that is not supported");
    // A FIFO or a device would block the open, or never end: only a regular file is read.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return refused(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return refused(path, 0, "not a regular file");
    // The path may name something else by now than it did at stat. With O_NONBLOCK, opening a FIFO
    // for reading returns at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
    // Asked of the open descriptor, so the answer holds for the very file that is read below.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refused(path, 0, "not a regular file");
    }
    // One byte more than the limit is enough to tell a file that is too large without reading the
    // rest: 1048576 bytes pass, while 1048577 fill the buffer and are refused.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal that interrupts the read is no failure; the same stretch is asked for again. A
        // short read just goes round the loop from the new offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return refused(path, 0, "cannot be read");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the zero bytes that were never read into, which would otherwise reach the parser as
    // text.
    text.resize(got);
    if (text.size() > kMaxFileBytes) return refused(path, 0, tooLarge());
    return parseProgram(text, path);
}

}  // namespace program
