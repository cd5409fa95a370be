// From text to a Program: the lines, then the timeline, then the voices'
// tracks; the first fault found stops it, with its place.

#include "program/ProgramParser.h"

#include "program/SequenceFile.h"
#include "program/Timeline.h"
#include "program/VoiceTracks.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace program {

std::string ParseError::text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

namespace {

ParseResult refused(std::string_view fileName, int line, std::string message) {
    return {std::nullopt, {std::string(fileName), line, std::move(message)}};
}

std::string tooLarge() { return "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB; no program is that long"; }

}  // namespace

ParseResult parseProgram(std::string_view text, std::string_view fileName) {
    if (text.size() > kMaxFileBytes) return refused(fileName, 0, tooLarge());
    detail::SequenceFile file;
    detail::Timeline timeline;
    detail::Failure failure;
    if (!detail::readSequenceFile(text, file, failure) ||
        !detail::buildTimeline(file, kMaxExpandedLines, timeline, failure))
        return refused(fileName, failure.line, std::move(failure.message));
    return {detail::assembleProgram(file, timeline), {std::string(fileName), 0, {}}};
}

ParseResult loadProgramFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refused(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return refused(path, 0, "cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return refused(path, 0, tooLarge());
    return parseProgram(text, path);
}

}  // namespace program
