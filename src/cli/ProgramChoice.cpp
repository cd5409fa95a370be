/*
 * Turns a program's name or path into a parsed program, and lists the programs that can be named.
 * A choice is settled by the first match: a path, then a program in the user's folder, then a
 * built-in. The match yields a parse result, which is passed on as either the program or its error
 * text. The list parses the programs afresh on each call, and one that fails to parse still gets a
 * line, showing its error.
 */
#include "cli/ProgramChoice.h"

#include "cli/Printable.h"

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "program/UserPrograms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The suffix must be given in lower case, since only the text's characters are lowered before
// comparing.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char s, char t) { return s == std::tolower(static_cast<unsigned char>(t)); });
}

const program::BuiltInProgram* builtInNamed(std::string_view name) {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == name) return &builtIn;
    return nullptr;
}

std::string builtInNames() {
    std::string names;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        names += (names.empty() ? "" : ", ") + std::string(builtIn.name);
    return names;
}

std::string clock(double seconds) {
    // Rounded up, so a fraction counts as a full second: 3661.2 becomes 3662 and prints as
    // 1:01:02.
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The file's "##" lines read as one.
std::string oneLine(const program::Program& program) {
    std::string line;
    for (const std::string& description : program.descriptions()) {
        if (!line.empty()) line += ' ';
        line += description;
    }
    return line;
}

}  // namespace

bool namesAFile(std::string_view value) {
    return value.find('/') != std::string_view::npos || endsWithIgnoringCase(value, ".sbg");
}

ChosenProgram chooseProgram(const std::string& value) {
    program::ParseResult parsed;
    if (namesAFile(value)) {
        parsed = program::loadProgramFile(value);
    } else if (const auto mine = program::UserPrograms(program::userProgramsFolder()).find(value)) {
        // A user's program that fails to load ends the search with its error; a built-in of the
        // same name is not tried instead.
        parsed = program::loadProgramFile(mine->path);
    } else if (const program::BuiltInProgram* builtIn = builtInNamed(value)) {
        parsed = program::parseProgram(builtIn->text, builtIn->name);
    } else {
        return {std::nullopt, "'" + value + "' is not a built-in program (" + builtInNames() +
                                  ") or one of yours; a file's name has a '/' in it or ends in .sbg, as ./" + value};
    }
    if (!parsed.program) return {std::nullopt, parsed.error.text()};
    return {std::move(parsed.program), {}};
}

std::string programList() {
    struct Entry {
        std::string label;
        program::ParseResult parsed;
    };
    // Everything is parsed before any line is built, because the name column's width depends on
    // the longest label.
    std::vector<Entry> entries;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        entries.push_back({std::string(builtIn.name), program::parseProgram(builtIn.text, builtIn.name)});
    for (const program::UserProgram& mine : program::UserPrograms(program::userProgramsFolder()).list())
        entries.push_back({mine.name + " (mine)", program::loadProgramFile(mine.path)});
    std::size_t widest = 0;
    for (const Entry& entry : entries) widest = std::max(widest, entry.label.size());
    std::string list;
    for (const Entry& entry : entries) {
        std::string line = entry.label;
        // Pads to two spaces past the longest label: with a widest of 12, the next column starts
        // after 14 bytes.
        line.resize(widest + 2, ' ');
        if (!entry.parsed.program) {
            line += entry.parsed.error.text();  // a broken program says so, and the rest are listed
        } else {
            const auto length = entry.parsed.program->lengthSeconds();
            line += (length ? clock(*length) : std::string("no end")) + "  " + oneLine(*entry.parsed.program);
        }
        // The newline is added after escaping, as printable would turn it into a visible \n.
        list += printable(line) + "\n";  // the person's files may hold anything a terminal acts on
    }
    return list;
}
