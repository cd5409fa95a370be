// Every program we ship or test with, through the editor's document: read
// and saved untouched it is the same bytes; with every set, time line and
// option rewritten from its own fields it still sounds the same, block for
// block. And the acceptance test of the editor as a whole: wind-down built
// from nothing by edits alone sounds as the built-in does.

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "program/SequenceDocument.h"
#include "tests/program/SameSound.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using program::SequenceDocument;
using voices::Kind;

struct SourceFile {
    std::string name;
    std::string text;
};

std::vector<SourceFile> sourceFiles() {
    std::vector<SourceFile> files;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        files.push_back({std::string(builtIn.name), std::string(builtIn.text)});
    for (SourceFile& file : files) std::replace(file.name.begin(), file.name.end(), '-', '_');
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(BINAURAL_FUZZ_CORPUS))
        if (entry.path().extension() == ".sbg") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.push_back({"corpus_" + path.stem().string(), text.str()});
    }
    return files;
}

// Long enough for every file here, end fades included.
constexpr double kLongestCompared = 2 * 3600.0;

// Each set, time line, the options and any -p line, written again from what was read of them.
void rewriteEverything(SequenceDocument& document) {
    for (std::size_t i = 0; i < document.sets().size(); ++i)
        ASSERT_TRUE(document.setVoices(i, document.sets()[i].voices)) << document.sets()[i].name;
    for (std::size_t i = 0; i < document.steps().size(); ++i)
        ASSERT_TRUE(document.setStep({-1, i}, document.steps()[i].fields)) << "line " << document.steps()[i].line;
    for (std::size_t b = 0; b < document.blocks().size(); ++b)
        for (std::size_t i = 0; i < document.blocks()[b].steps.size(); ++i)
            ASSERT_TRUE(document.setStep({static_cast<int>(b), i}, document.blocks()[b].steps[i].fields));
    // The same options again change nothing, so they go round by way of one more.
    const program::DocumentOptions options = document.options();
    program::DocumentOptions quiet = options;
    quiet.other.insert(quiet.other.begin(), "-Q");
    ASSERT_TRUE(document.setOptions(quiet));
    ASSERT_TRUE(document.setOptions(options));
    EXPECT_EQ(document.options(), options);
    if (document.generated()) {
        ASSERT_TRUE(document.setGenerated(*document.generated()));
    }
}

class RoundTrip : public ::testing::TestWithParam<SourceFile> {};

TEST_P(RoundTrip, UntouchedIsTheSameBytes) {
    const SequenceDocument document = SequenceDocument::fromText(GetParam().text);
    EXPECT_EQ(document.text(), GetParam().text);
    EXPECT_TRUE(document.writeBackNotes().empty());
}

TEST_P(RoundTrip, EveryLineRewrittenSoundsTheSame) {
    const std::string& original = GetParam().text;
    const program::ParseResult before = program::parseProgram(original, "test.sbg");
    SequenceDocument document = SequenceDocument::fromText(original);
    if (!before.program) {
        // A file the player refuses is named at the same line by the document.
        const auto faults = document.check();
        ASSERT_FALSE(faults.empty());
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](auto& f) { return f.line == before.error.line; }))
            << before.error.text();
        return;
    }
    EXPECT_TRUE(document.check().empty()) << document.check().front().message;
    rewriteEverything(document);
    if (HasFatalFailure()) return;
    const program::ParseResult after = program::parseProgram(document.text(), "test.sbg");
    ASSERT_TRUE(after.program) << after.error.text() << "\n" << document.text();
    EXPECT_TRUE(sound::sameSetsThroughout(*before.program, *after.program, kLongestCompared)) << document.text();
    EXPECT_TRUE(sound::sameSamplesAroundChanges(*before.program, *after.program));
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(sourceFiles()), testing_support::RowName{});

program::VoiceFields tone(double carrier, double beat, double amplitude) {
    return {Kind::tone, std::nullopt, voices::kNoTable, carrier, beat, amplitude};
}
program::VoiceFields pink(double amplitude) { return {Kind::pink, std::nullopt, voices::kNoTable, 0, 0, amplitude}; }

std::string_view builtIn(std::string_view name) {
    for (const program::BuiltInProgram& p : program::builtInPrograms())
        if (p.name == name) return p.text;
    return {};
}

TEST(Editing, WindDownBuiltFromNothingByEditsSoundsAsTheBuiltIn) {
    SequenceDocument document;
    program::DocumentOptions options;
    options.fromFirstLine = options.endAtLastLine = true;
    ASSERT_TRUE(document.setOptions(options));
    ASSERT_TRUE(document.addSet("alpha", {pink(14), tone(200, 10, 25)}));
    ASSERT_TRUE(document.addSet("theta", {pink(14), tone(180, 6, 25)}));
    ASSERT_TRUE(document.addSet("delta", {pink(12)}));
    ASSERT_TRUE(document.addVoice(2, 1, tone(150, 2, 20)));
    ASSERT_TRUE(document.addSet("off", {{}}));
    const program::StepFields steps[] = {
        {"NOW", "alpha"},
        {"+00:02", "alpha", '=', '=', true, true},
        {"+00:10", "theta", '=', '=', true, true},
        {"+00:20", "delta", '=', '=', true, false},
        {"+00:25", "delta", '-', '-', false, true},
        {"+00:30", "off"},
    };
    for (const program::StepFields& step : steps) ASSERT_TRUE(document.addStep({-1, document.steps().size()}, step));

    EXPECT_EQ(document.text(),
              "-SE\n"
              "alpha: pink/14 200+10/25\ntheta: pink/14 180+6/25\ndelta: pink/12 150+2/20\noff: -\n"
              "NOW alpha\n+00:02 == alpha ->\n+00:10 == theta ->\n+00:20 == delta\n+00:25 delta ->\n+00:30 off\n");
    EXPECT_TRUE(document.check().empty());
    const program::ParseResult built = program::parseProgram(document.text(), "built.sbg");
    const program::ParseResult shipped = program::parseProgram(builtIn("wind-down"), "wind-down.sbg");
    ASSERT_TRUE(built.program && shipped.program);
    EXPECT_TRUE(sound::sameSetsThroughout(*built.program, *shipped.program, kLongestCompared));
    EXPECT_TRUE(sound::sameSamplesAroundChanges(*built.program, *shipped.program));
}

}  // namespace
