// The pieces of the renderer that need no child process: the length
// syntax, messages made printable, the output file's two ways of keeping the
// sound until it is complete, and the dither of integer samples.

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "cli/Printable.h"
#include "tests/support/RowName.h"
#include "tests/cli/ScratchDir.h"
#include "platform/audio/file/TpdfQuantizer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

TEST(Length, AcceptsSecondsMinutesAndHours) {
    // Each colon multiplies what stands before it by 60, so "1:30" is 60 + 30 = 90. The leading
    // field may exceed 59, as "60:00" shows, and may carry zeros.
    const std::pair<const char*, std::uint32_t> good[] = {
        {"1", 1}, {"90", 90}, {"0:05", 5}, {"1:30", 90}, {"60:00", 3600}, {"1:00:00", 3600}, {"24:00:00", 86400},
        {"007", 7},
    };
    for (const auto& [text, seconds] : good) EXPECT_EQ(parseLength(text), seconds) << text;
    // A field after a colon needs two digits below 60, hence "1:5" and "1:60" fail. Blanks and
    // signs are refused, and so is a plain number as large as 99999999.
    for (const char* text : {"", ":", "1:", ":30", "1:5", "1:60", "1:00:60", "1::00", "1:00:00:00", "a", "-1", "1.5",
                             " 1", "1 ", "99999999", "+5"})
        EXPECT_EQ(parseLength(text), std::nullopt) << text;
}

TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsPrintableText) {
    // The explicit length 14 carries the string past its embedded nul. The bytes c0 af are an
    // overlong form of "/" (0x2f), and ed a0 80 would decode to the surrogate U+D800; neither is
    // valid UTF-8, so each byte is escaped by itself.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.wav", "plain name.wav"},
        {"two\nlines\ttab\rreturn", "two\\nlines\\ttab\\rreturn"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0bell\a del\x7f", 14), "nul\\x00bell\\x07 del\\x7f"},
        // é, € and a musical note
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"c1 \xc2\x9b csi", "c1 \\xc2\\x9b csi"},        // U+009B, a terminal's control too
        {"lone \xff and \xc3", "lone \\xff and \\xc3"},  // no UTF-8; cut short at the end
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(printable(raw), shown) << shown;
}

namespace {

struct StagingCase {
    std::string name;
    OutputFile::Staging staging;
};

const StagingCase kStagings[] = {
    {"Unnamed", OutputFile::Staging::unnamedWherePossible},
    {"HiddenName", OutputFile::Staging::hiddenName},
};

}  // namespace

class Staged : public ScratchDir, public ::testing::WithParamInterface<StagingCase> {
protected:
    // False for the Unnamed row too where unnamed files can't be made, so that row then expects
    // the hidden name.
    bool unnamedStaging() const {
        return GetParam().staging == OutputFile::Staging::unnamedWherePossible && makesUnnamedFiles();
    }

    // A failed ASSERT in here returns from this helper only; the calling test goes on with the
    // failure recorded.
    static void write(const OutputFile& file, const std::string& text) {
        ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    mode_t mode(const std::string& name) const {
        struct stat file {};
        EXPECT_EQ(stat(path(name).c_str(), &file), 0) << name;
        return file.st_mode & 07777;
    }
};

// Unnamed, nothing is in the folder until commit; a hidden name stands in
// where the file system has no unnamed files.
TEST_P(Staged, AppearsWholeOnlyAtCommit) {
    OutputFile file;
    ASSERT_TRUE(file.create(path("out.wav"), false, GetParam().staging)) << file.error();
    EXPECT_EQ(file.unnamed(), unnamedStaging());
    write(file, "the sound");
    if (unnamedStaging()) {
        EXPECT_TRUE(entries().empty()) << entries()[0];
    } else {
        ASSERT_EQ(entries().size(), 1u);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(entries()[0].rfind(".out.wav.", 0), 0u) << entries()[0];
    }
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(read("out.wav"), "the sound");
}

TEST_P(Staged, AbandonedLeavesNothing) {
    {
        OutputFile file;
        ASSERT_TRUE(file.create(path("out.wav"), false, GetParam().staging));
        write(file, "half");
        file.abandon();
        EXPECT_TRUE(entries().empty());
        // The second file is never abandoned by hand: its destructor at the end of the block has
        // to clean up, which is why the last check stands outside.
        OutputFile dropped;
        ASSERT_TRUE(dropped.create(path("out.wav"), false, GetParam().staging));
        write(dropped, "half");
    }
    EXPECT_TRUE(entries().empty());
}

TEST_P(Staged, ReplacingKeepsThePermissionBitsAndANewFileGetsTheUmasks) {
    { std::ofstream(path("old.wav")) << "old"; }
    ASSERT_EQ(chmod(path("old.wav").c_str(), 0604), 0);
    // The mask tells the two rules apart: a new file gets 0666 & ~027 = 0640, while 0604 under the
    // same mask would shrink to 0600, so finding 0604 shows that the old bits were kept.
    const mode_t before = umask(027);
    OutputFile replacing, fresh;
    const bool created = replacing.create(path("old.wav"), true, GetParam().staging) &&
                         fresh.create(path("new.wav"), false, GetParam().staging);
    if (created) {
        write(replacing, "new");
        write(fresh, "fresh");
    }
    const bool committed = created && replacing.commit() && fresh.commit();
    // The umask belongs to the whole process, so it is restored before an ASSERT can leave the
    // test.
    umask(before);
    ASSERT_TRUE(committed) << replacing.error() << fresh.error();
    EXPECT_EQ(read("old.wav"), "new");
    EXPECT_EQ(mode("old.wav"), 0604u);
    EXPECT_EQ(mode("new.wav"), 0640u);
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.wav", "old.wav"}));
}

TEST_P(Staged, AFileThatAppearedMeanwhileIsKeptWithoutReplace) {
    OutputFile file;
    ASSERT_TRUE(file.create(path("out.wav"), false, GetParam().staging));
    write(file, "ours");
    { std::ofstream(path("out.wav")) << "theirs"; }
    // The other file arrived after create(), so only a check made at commit can notice it. The
    // entries below show that the refused commit also removed our staged file.
    EXPECT_FALSE(file.commit());
    EXPECT_NE(file.error().find("it appeared meanwhile; add --force to replace it"), std::string::npos) << file.error();
    EXPECT_EQ(read("out.wav"), "theirs");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
}

// The regular file replaced when asked for became a FIFO during the render:
// the FIFO stays, and nothing of ours is left.
TEST_P(Staged, WithReplaceWhatIsNoLongerARegularFileIsKept) {
    { std::ofstream(path("out.wav")) << "old"; }
    OutputFile file;
    ASSERT_TRUE(file.create(path("out.wav"), true, GetParam().staging)) << file.error();
    write(file, "ours");
    // The swap comes after create(), which saw a regular file, so the refusal has to come from
    // commit(). The result is examined with lstat because opening a FIFO to read would wait for a
    // writer.
    ASSERT_EQ(unlink(path("out.wav").c_str()), 0);
    ASSERT_EQ(mkfifo(path("out.wav").c_str(), 0644), 0);
    EXPECT_FALSE(file.commit());
    EXPECT_NE(file.error().find("is a FIFO; --force replaces only a regular file"), std::string::npos) << file.error();
    struct stat fifo {};
    EXPECT_TRUE(lstat(path("out.wav").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode));
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
}

INSTANTIATE_TEST_SUITE_P(Stagings, Staged, ::testing::ValuesIn(kStagings), testing_support::RowName{});

namespace {

// One way to die: die gets signal as its argument, and signal is also what the parent expects to
// find in the wait status.
struct DeathCase {
    std::string name;
    int signal;
    void (*die)(int signal);
};

void sendItself(int signal) { raise(signal); }
void abortItself(int) { std::abort(); }

// Deep enough to run out of stack; never returns.
int deeper(volatile int* depth) {
    // Each call takes at least 4 KiB, so a stack of 8 MiB lasts for about 2000 calls. Being
    // volatile, the array can't be optimised away, and adding frame[0] after the recursive call
    // keeps it from becoming a loop.
    volatile char frame[4096];
    *depth = *depth + 1;
    frame[0] = static_cast<char>(*depth);
    // Gives the recursion a formal way out; the count rises from 0, and the stack ends long before
    // it could turn negative.
    if (*depth < 0) return 0;
    return deeper(depth) + frame[0];
}
void overflowTheStack(int) {
    volatile int depth = 0;
    deeper(&depth);
}

// SIGABRT and SIGSEGV appear both sent and arising in the process. In the stack overflow row a
// handler can run only on an alternate signal stack, as the normal one has no room left.
const DeathCase kDeaths[] = {
    {"Segv", SIGSEGV, sendItself},
    {"Abrt", SIGABRT, sendItself},
    {"Bus", SIGBUS, sendItself},
    {"Fpe", SIGFPE, sendItself},
    {"Ill", SIGILL, sendItself},
    {"Trap", SIGTRAP, sendItself},
    {"Sys", SIGSYS, sendItself},
    {"StackFault", SIGSTKFLT, sendItself},
    {"Io", SIGIO, sendItself},
    {"Power", SIGPWR, sendItself},
    {"Term", SIGTERM, sendItself},
    {"RealTimeFirst", SIGRTMIN, sendItself},
    {"RealTimeLast", SIGRTMAX, sendItself},
    {"Abort", SIGABRT, abortItself},
    {"StackOverflow", SIGSEGV, overflowTheStack},
};

}  // namespace

class HiddenNameOnDeath : public ScratchDir, public ::testing::WithParamInterface<DeathCase> {};

// A hidden stand-in goes with any signal that can be caught, each the way it
// comes: sent, from abort(), or from running out of stack.
TEST_P(HiddenNameOnDeath, IsRemovedAndTheProcessDiesOfTheSignal) {
    const DeathCase& c = GetParam();
    const std::string target = path("out.wav");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Several of these signals dump core by default; a limit of 0 prevents the core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        OutputFile file;
        // The child leaves by _exit, which skips destructors and exit handlers, so it can't tear
        // down the fixture it shares with the parent. The codes tell the parent which step failed:
        // 2 for creating, 3 for writing, 4 for surviving the signal.
        if (!file.create(target, false, OutputFile::Staging::hiddenName) || file.unnamed()) _exit(2);
        if (::write(file.fd(), "half", 4) != 4) _exit(3);
        c.die(c.signal);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exiting normally after the clean-up isn't enough: the parent must see a death by the signal
    // itself.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_TRUE(entries().empty()) << entries()[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, HiddenNameOnDeath, ::testing::ValuesIn(kDeaths), testing_support::RowName{});

// The exact statistics of triangular dither over rounding: the error has
// mean 0 and variance 1/12 + 1/6 = 1/4 step² whatever the input, so even a
// level of a quarter step survives on average, which plain rounding erases.
TEST(TpdfDither, ErrorIsUnbiasedWithAQuarterStepVarianceAtAnyLevel) {
    const int count = 200000;
    // At level 0 the dither rounds to +1 and to -1 an eighth of the time each, so the variance is
    // 1/4. At 0.25 the shares are 0.28125 and 0.03125, whose difference is again 0.25.
    for (double steps : {0.0, 0.25, 0.5, -3.75, 1000.4}) {
        TpdfQuantizer quantizer(16);
        double sum = 0, squares = 0;
        for (int i = 0; i < count; ++i) {
            const std::int32_t q = quantizer.quantize(static_cast<float>(steps / 32768));
            const double error = q - steps;
            // Rounding adds at most half a step and the dither less than one.
            ASSERT_LT(std::fabs(error), 1.5) << steps;
            sum += error;
            squares += error * error;
        }
        const double mean = sum / count;
        // The mean of 200000 errors with variance 1/4 has a standard error of about 0.0011, so
        // 0.005 leaves more than four of them.
        EXPECT_NEAR(mean, 0.0, 0.005) << steps;
        EXPECT_NEAR(squares / count - mean * mean, 0.25, 0.005) << steps;
    }
}

TEST(TpdfDither, FullScaleStaysInRangeAndNaNIsSilence) {
    for (int bits : {16, 24}) {
        TpdfQuantizer quantizer(bits);
        // For 16 bits top is 32767, yet 1.0 scales to 32768, one step too far, and dither can push
        // -1.0 below -32768; both ends need clamping. The repeats let the dither fall either way.
        // NaN must give exactly 0, without dither.
        const std::int32_t top = (1 << (bits - 1)) - 1;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_LE(quantizer.quantize(1.0f), top);
            ASSERT_GE(quantizer.quantize(1.0f), top - 1);
            ASSERT_GE(quantizer.quantize(-1.0f), -top - 1);
            ASSERT_EQ(quantizer.quantize(std::nanf("")), 0);
        }
    }
}

TEST(TpdfDither, LeftJustifiesForLibsndfile) {
    // Equality holds only if two quantizers of the same width draw the same dither sequence, so
    // each twin must be called once per sample, in step. A 24-bit value moves up 8 bits in its
    // 32-bit word (times 256), a 16-bit value 16 bits (times 65536).
    TpdfQuantizer twin24(24), quantizer24(24);
    for (float s : {0.5f, -0.25f, 0.001f}) EXPECT_EQ(quantizer24.quantizeLeftJustified(s), twin24.quantize(s) * 256);
    TpdfQuantizer twin16(16), quantizer16(16);
    for (float s : {0.5f, -0.25f, 0.001f}) EXPECT_EQ(quantizer16.quantizeLeftJustified(s), twin16.quantize(s) * 65536);
}
