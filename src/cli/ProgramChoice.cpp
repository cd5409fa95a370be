#include "cli/ProgramChoice.h"

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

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
    } else if (const program::BuiltInProgram* builtIn = builtInNamed(value)) {
        parsed = program::parseProgram(builtIn->text, builtIn->name);
    } else {
        return {std::nullopt, "'" + value + "' is not a built-in program (" + builtInNames() +
                                  "); a file's name has a '/' in it or ends in .sbg, as ./" + value};
    }
    if (!parsed.program) return {std::nullopt, parsed.error.text()};
    return {std::move(parsed.program), {}};
}

std::string builtInProgramList() {
    std::size_t widest = 0;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        widest = std::max(widest, builtIn.name.size());
    std::string list;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms()) {
        const program::ParseResult parsed = program::parseProgram(builtIn.text, builtIn.name);
        std::string line(builtIn.name);
        line.resize(widest + 2, ' ');
        if (!parsed.program) {
            list += line + parsed.error.text() + "\n";  // a build that ships a broken program says so
            continue;
        }
        const auto length = parsed.program->lengthSeconds();
        line += (length ? clock(*length) : std::string("no end")) + "  " + oneLine(*parsed.program);
        list += line + "\n";
    }
    return list;
}
