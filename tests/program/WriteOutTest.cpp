// A -p program written out as tone sets and time lines plays as the formula
// did: stepped programs and slides to rounding, block for block and with
// each tone unbroken through its steps; curved slides within a small bound.

#include "program/ProgramParser.h"
#include "program/SequenceDocument.h"
#include "tests/program/SameSound.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using program::SequenceDocument;

// Checks that replacing a -p formula with written-out tone sets and time lines keeps the sound.
// Each row's text is written out through SequenceDocument, then the original and the new text are
// parsed and their voices compared position by position over the whole length. Rows marked exact
// also have their samples compared around each period's start. A separate test covers edits that
// trigger the write-out, and refusals, which must leave the document as it was.
struct WriteOutCase {
    const char* name;
    const char* text;
    bool exact;       // the note says it plays as it was
    double hertz;     // the most a carrier or beat may be off
    double amplitude; // the most an amplitude may be off
};

class WriteOut : public ::testing::TestWithParam<WriteOutCase> {};

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // Unequal lengths start at 1.0, far above the 1e-5 the caller allows, so a truncated rendering
    // can't pass on its shared part.
    double largest = a.size() == b.size() ? 0.0 : 1.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(a[i] - b[i])));
    return largest;
}

TEST_P(WriteOut, PlaysAsTheFormulaDid) {
    const WriteOutCase& c = GetParam();
    SequenceDocument document = SequenceDocument::fromText(c.text);
    ASSERT_TRUE(document.generated());
    const program::EditResult result = document.writeOutGenerated();
    ASSERT_TRUE(result) << result.error;
    EXPECT_FALSE(document.generated());
    ASSERT_EQ(document.notes().size(), 1u);
    // Compared both ways: an exact row must carry the promise, and a curved one must not make it.
    EXPECT_EQ(document.notes()[0].find("play it as it was") != std::string::npos, c.exact) << document.notes()[0];
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // list.
    EXPECT_TRUE(document.check().empty()) << document.check().front().message << "\n" << document.text();

    // Parsed from the row's text, because the document now holds the written-out lines.
    const program::ParseResult formula = program::parseProgram(c.text, "formula.sbg");
    const program::ParseResult lines = program::parseProgram(document.text(), "lines.sbg");
    ASSERT_TRUE(formula.program && lines.program) << lines.error.text();
    ASSERT_EQ(formula.program->lengthSeconds(), lines.program->lengthSeconds());
    const double length = *formula.program->lengthSeconds();
    for (double t = 0.0; t <= length; t += sound::kBlock / sound::kRate) {
        const voices::VoiceSet x = formula.program->voicesAt(t), y = lines.program->voicesAt(t);
        for (std::size_t p = 0; p < x.size(); ++p) {
            // Kind, carrier and beat mean nothing where both sides are silent. If only one side is
            // silent, the checks go on and the amplitude bound applies.
            const bool silent = x[p].amplitude == 0.0 && y[p].amplitude == 0.0;
            ASSERT_TRUE(silent || x[p].kind == y[p].kind) << "position " << p + 1 << " at " << t << " s";
            if (silent) continue;
            ASSERT_NEAR(x[p].carrierHz, y[p].carrierHz, c.hertz) << "position " << p + 1 << " at " << t << " s";
            ASSERT_NEAR(x[p].beatHz, y[p].beatHz, c.hertz) << "position " << p + 1 << " at " << t << " s";
            ASSERT_NEAR(x[p].amplitude, y[p].amplitude, c.amplitude) << "position " << p + 1 << " at " << t << " s";
        }
    }
    // Curved rows stop here: a small frequency error adds up in phase, so samples drift apart even
    // within the bound. At 0.02 Hz off, a tone slips a whole cycle in 50 s.
    if (!c.exact) return;
    // A tone that started afresh at a step would be far off here.
    for (const program::Period& period : lines.program->periods())
        EXPECT_LT(largestDifference(sound::samples(*formula.program, period.startSeconds - 0.5, 1.0),
                                    sound::samples(*lines.program, period.startSeconds - 0.5, 1.0)),
                  1e-5)
            << "around " << period.startSeconds << " s";
}

const WriteOutCase kWriteOuts[] = {
    {"stepped_drop_with_hold", "-p drop t9,3,0 00d+/20\n", true, 1e-9, 1e-12},
    {"short_steps_sigmoid_with_mix", "-p sigmoid t4,0,0 00dk:l=1.5:h=0.5/20 mix/50\n", true, 1e-9, 1e-12},
    {"monaural_with_wake", "-p drop t3,0,2 00dkM^/30\n", true, 1e-9, 1e-12},
    {"isochronic_past_full_scale", "-w square\n-p drop t2,1,1 00dk@/100 pink/50\n", true, 1e-9, 1e-12},
    {"slide", "-F 5000\n-p slide t2 200+10/20 brown/10\n", true, 1e-9, 1e-12},
    {"sliding_drop", "-p drop t2,1,1 00ds+^/20 pink/20\n", false, 0.02, 1e-12},
    {"modulated_soundscape", "-m r.ogg -A d=0.3:E=0.7\n-p drop t2,1,1 00ds+^/20 pink/20\n", false, 0.02, 0.01},
};

INSTANTIATE_TEST_SUITE_P(Generated, WriteOut, ::testing::ValuesIn(kWriteOuts), testing_support::RowName{});

TEST(WriteOutOnEdit, TheFirstStepEditWritesTheProgramOutAndSaysSo) {
    SequenceDocument document = SequenceDocument::fromText("## nine minutes down\n-p drop t9,3,0 00d+/20\n");
    // The edit names drop2, a tone set that the formula's own text doesn't spell out, so it can
    // succeed only once the program is written out.
    ASSERT_TRUE(document.setStep({-1, 1}, {"+00:04", "drop2", '=', '=', true}));
    EXPECT_FALSE(document.generated());
    ASSERT_EQ(document.notes().size(), 1u);
    EXPECT_EQ(document.steps()[1].fields.time, "+00:04");
    // The user's comment line must survive the write-out as the first line.
    EXPECT_EQ(document.lineText(1), "## nine minutes down");
    EXPECT_TRUE(document.check().empty());
    // Without a -p line there is nothing to write out, and the call reports failure.
    EXPECT_FALSE(SequenceDocument::fromText("a: -\nNOW a\n").writeOutGenerated());
    SequenceDocument appended = SequenceDocument::fromText("-p drop t9,3,0 00d+/20\n");
    ASSERT_TRUE(appended.addStep({-1, 0}, {"+00:20", "off"}));
    EXPECT_EQ(appended.steps().back().fields.time, "+00:20");
    SequenceDocument refused = SequenceDocument::fromText("-p drop t9,3,0 00d+/20\n");
    // The refusal must also undo or avoid the write-out: both the text and the notes are checked
    // for traces of it.
    EXPECT_FALSE(refused.setStep({-1, 1}, {"+00:04", "gamma"}));
    EXPECT_EQ(refused.text(), "-p drop t9,3,0 00d+/20\n") << "a refused edit leaves the formula as it was";
    EXPECT_TRUE(refused.notes().empty());
    // 40000 minutes is nearly 28 days. The write-out must refuse with an error and leave the
    // formula in place.
    SequenceDocument month = SequenceDocument::fromText("-p drop t40000,0,0 00ds/20\n");
    EXPECT_NE(month.writeOutGenerated().error.find("too long"), std::string::npos);
    EXPECT_TRUE(month.generated());
}

}  // namespace
