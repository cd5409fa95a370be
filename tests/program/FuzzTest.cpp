// Random bytes and mutated valid files, from a fixed seed: the parser never
// crashes or runs away, a refusal always names a line of the text, and
// whatever it accepts plays within the window's ranges at any time.

#include "program/BuiltInPrograms.h"
#include "common/ControlRanges.h"
#include "program/ProgramParser.h"
#include "fuzz/DocumentChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Makes texts from a seeded generator and sends each down one of two paths: a refused text has its
// error checked, an accepted one is evaluated at ordinary and absurd times and plotted. A last
// test hands the same kind of mutated text to the document checks instead. Each test runs one
// generator through all its inputs, and playing an accepted program draws from it too, so an input
// depends on everything before it and cannot be reproduced by its index alone.
constexpr std::uint32_t kSeed = 0x5eed2024;
constexpr int kRandomInputs = 1500;
constexpr int kMutatedInputs = 2500;

const char* const kSeedFiles[] = {
    "-SE\na: pink/30 200+10/20 300-4/15\nb: pink/20 180+6/25\noff: -\n"
    "NOW == a ->\n+00:05 == b\n+00:06 <> a\n+00:07 off\n",
    "-S -L 00:30\n## blocks\nx: 200+4/30\ny: -\n"
    "blk: {\n+00:00 x\n+00:00:30 y\n}\ntwo: {\n+00:00 blk\n+00:01 blk\n}\nNOW two\n+00:02 two\n",
    "-S\nday: pink/40 400/20\nnight: 100-2/20\n23:00 day\n23:30+00:00:10 =- night ->\n01:00 day\n",
    "-SE -F 20000 -w triangle -I s=0:d=0.35 -c 80=1,40=2 -m r.ogg\nwave03: 0 0.2 1 0.2 0\n"
    "a: pink/20 white/5 brown/10 wave03:square:150-4/10 300@8/10 bell+500/20 - mix/30 mixbeat:3/40\n"
    "b: spin:300+0.5/20 bspin:-200+1/10 wspin:100-2/10 mix/50 mixspin:500+0.2/20 0/0\n"
    "NOW a\n+00:00:30 == b ->\n+00:01 <> a\n+00:02 b\n",
    "-m r.ogg -A d=0.3:E=0.7\n-p drop t2,1,1 00ds+^/20 pink/20\n",
    "-p slide t2 200M10/20 brown/10\n",
    "-i 200M10/20 300+4/30 spin:100+1/20\n",
};

// Bits of the syntax, so mutations reach past the first check.
const char* const kPieces[] = {"NOW", "+00:", "00:10", "+00:00:30", "{", "}", "->", "==", "<>", "=", "pink/",
                               "/", ":", "\n", "-SE", "-L ", "#", "##", " ", "+", "-", "200", "40", ".5",
                               "blk", "a", "b: {\n", "\n}\n", "@", "99:59:59", "23:59", "\n+00:00 two\n",
                               "bell+", "spin:", "mix/", "mixpulse:", "wave03:", "square:", "M", "-p drop ", "t1,1,1",
                               "-i ", "-N", "-c 40=4"};

constexpr std::string_view kAlphabet = "0123456789:+-/=<>{}# \nNOWpinkabx.";

// Gives a number from 0 to n - 1. For n = 0 it returns 0 without drawing, which keeps the modulo
// from dividing by zero when a text is empty.
std::size_t below(std::mt19937& rng, std::size_t n) { return n == 0 ? 0 : rng() % n; }

std::string randomText(std::mt19937& rng) {
    std::string text(below(rng, 300), ' ');
    // About half the bytes come from the syntax's own characters and the rest are any value from 0
    // to 255, so NULs and bytes above 127 turn up too.
    for (char& c : text)
        c = rng() % 2 ? kAlphabet[below(rng, kAlphabet.size())] : static_cast<char>(rng() & 0xff);
    return text;
}

void mutateOnce(std::string& text, std::mt19937& rng) {
    // The position may equal the size, so insertions can also append; the cases that index the
    // text have to guard against that value.
    const std::size_t at = below(rng, text.size() + 1);
    switch (rng() % 5) {
    case 0:
        if (at < text.size()) text[at] = static_cast<char>(rng() & 0xff);
        break;
    case 1: text.insert(at, kPieces[below(rng, std::size(kPieces))]); break;
    // Erases 0 to 9 bytes; erase stops at the end of the text by itself, and a position equal to
    // the size is allowed.
    case 2: text.erase(at, below(rng, 10)); break;
    case 3: {  // a line again, somewhere else
        // Searching from at - 1 makes a position just after a line break belong to the line that
        // starts there. In "ab\ncd\n" with at = 4 the break found is at 2, so the line runs from 3
        // up to the break at 5 and "cd\n" is copied. With no break before it the line starts at 0,
        // and with none after it substr takes the rest.
        const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = text.substr(from, text.find('\n', from) - from) + "\n";
        text.insert(below(rng, text.size() + 1), line);
        break;
    }
    default:
        // The modulo turns a position at the very end into 0, and the size check keeps it from
        // being taken of zero.
        if (text.size() > 1) std::swap(text[at % text.size()], text[below(rng, text.size())]);
    }
}

std::string mutatedText(std::mt19937& rng) {
    std::vector<std::string> seeds(std::begin(kSeedFiles), std::end(kSeedFiles));
    for (const auto& p : program::builtInPrograms()) seeds.emplace_back(p.text);
    std::string text = seeds[below(rng, seeds.size())];
    // One to four mutations, few enough that many texts stay close to valid and get past the
    // parser.
    for (std::size_t n = 1 + below(rng, 4); n > 0; --n) mutateOnce(text, rng);
    return text;
}

// The assertions return from this function only, so a caller that loops has to ask whether one
// failed.
void expectPlayable(const program::Sound& sound, double t) {
    for (const program::VoiceSetting& v : sound.voices) {
        ASSERT_TRUE(controls::kCarrierHz.contains(v.carrierHz)) << v.carrierHz << " at " << t;
        ASSERT_TRUE(controls::kOffsetHz.contains(v.offsetHz)) << v.offsetHz << " at " << t;
        ASSERT_TRUE(controls::kLoudnessTenths.contains(v.loudness)) << v.loudness << " at " << t;
    }
    ASSERT_TRUE(controls::kNoiseTenths.contains(sound.noise)) << sound.noise << " at " << t;
}

void expectPlayableThroughout(const program::Program& program, std::mt19937& rng) {
    const double span = program::plotSpanSeconds(program);
    ASSERT_TRUE(std::isfinite(span) && span >= 0) << span;
    // Besides both ends of the span, these are a time before the start, one far past the end, and
    // NaN, which compares false with everything and can slip through range checks.
    std::vector<double> times{0.0, span, -1.0, 1e12, std::nan("")};
    for (int i = 0; i < 8; ++i) times.push_back(span * std::uniform_real_distribution<double>(0, 1)(rng));
    for (double t : times) {
        expectPlayable(program.soundAt(t), t);
        // Stops at the first bad time, so that one fault is not reported again for the remaining
        // ones.
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (const program::BeatPoint& point : program::beatPlot(program, 16))
        for (const auto& beat : point.beatHz) {
            // A point may have no beat for a voice; only those present are held to the range.
            if (beat) {
                ASSERT_TRUE(controls::kOffsetHz.contains(*beat)) << *beat;
            }
        }
}

void expectSensibleRefusal(const program::ParseError& error, const std::string& text) {
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    ASSERT_GE(error.line, 0);
    ASSERT_LE(error.line, lines);
    ASSERT_FALSE(error.message.empty());
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the file name given to the parser.
    ASSERT_EQ(error.text().rfind("fuzz.sbg", 0), 0u);
}

// Gathers over a whole test what a single input cannot show: whether enough texts were accepted
// for playback to be exercised, and the longest single parse.
struct Tally {
    int accepted = 0;
    double slowestSeconds = 0;
};

void parseAndPlay(const std::string& text, std::mt19937& rng, Tally& tally) {
    const auto start = std::chrono::steady_clock::now();
    const program::ParseResult result = program::parseProgram(text, "fuzz.sbg");
    // The clock is read before any playback, so the time limit applies to the parser alone.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    tally.slowestSeconds = std::max(tally.slowestSeconds, took.count());
    if (!result.program) return expectSensibleRefusal(result.error, text);
    ++tally.accepted;
    expectPlayableThroughout(*result.program, rng);
}

}  // namespace

TEST(Fuzz, RandomBytesAreRefusedOrPlayable) {
    std::mt19937 rng(kSeed);
    Tally tally;
    for (int i = 0; i < kRandomInputs; ++i) {
        const std::string text = randomText(rng);
        ASSERT_NO_FATAL_FAILURE(parseAndPlay(text, rng, tally)) << "input " << i;
    }
    // The limit is for one parse, not the whole run, and is wide enough that a slow machine passes
    // while a runaway parse does not.
    EXPECT_LT(tally.slowestSeconds, 10.0);
}

TEST(Fuzz, MutatedFilesAreRefusedOrPlayable) {
    std::mt19937 rng(kSeed + 1);
    Tally tally;
    for (int i = 0; i < kMutatedInputs; ++i) {
        const std::string text = mutatedText(rng);
        // The text is printed along with its index, since the failing input can then be tried
        // without replaying the generator.
        ASSERT_NO_FATAL_FAILURE(parseAndPlay(text, rng, tally)) << "input " << i << ":\n" << text;
    }
    // Enough mutations survive that evaluation itself is fuzzed too.
    EXPECT_GT(tally.accepted, kMutatedInputs / 20);
    EXPECT_LT(tally.slowestSeconds, 10.0);
}

// The editor's document over the same mutated files, with edits chosen at random.
TEST(Fuzz, TheDocumentKeepsEveryTextAndJudgesItAsTheReaderDoes) {
    std::mt19937 rng(kSeed + 2);
    for (int i = 0; i < kMutatedInputs; ++i) {
        const std::string text = mutatedText(rng);
        // Up to 29 random bytes that steer the edits; the string may be empty.
        std::string choices(below(rng, 30), ' ');
        for (char& c : choices) c = static_cast<char>(rng() & 0xff);
        // The check returns a description of what went wrong, or an empty string when everything
        // held.
        const std::string fault = fuzzing::documentHolds(text, choices);
        ASSERT_EQ(fault, "") << "input " << i << ":\n" << text;
    }
}
