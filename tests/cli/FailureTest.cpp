// The renderer refusing bad input and failing to write: the right exit
// status, a message naming what is wrong, and never a file (whole or partial)
// under the target name.

#include "RenderFixture.h"
#include "SoundFile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

struct BadCase {
    std::string name;
    std::vector<std::string> args;  // the file name is added last
    std::string message;            // a part of what standard error must say
    std::string file = "out.wav";
};

const BadCase kBadCases[] = {
    {"UnknownOption", {"-l", "1", "--volume", "3"}, "--volume"},
    {"NoLength", {}, "--length is required"},
    {"FreqBelowRange", {"-l", "1", "--freq", "19.9"}, "--freq: '19.9' is not a number from 20 to 1500 Hz"},
    {"FreqAboveRange", {"-l", "1", "--freq", "1501"}, "--freq: '1501' is not a number from 20 to 1500 Hz"},
    {"FreqTwoNotANumber", {"-l", "1", "--freq-two", "abc"}, "--freq-two: 'abc' is not a number from 20 to 1500 Hz"},
    {"FreqNaN", {"-l", "1", "--freq", "nan"}, "--freq: 'nan' is not a number from 20 to 1500 Hz"},
    {"OffsetBelowRange", {"-l", "1", "--offset", "-40.5"}, "--offset: '-40.5' is not a number from -40 to 40 Hz"},
    {"OffsetTwoInfinite", {"-l", "1", "--offset-two", "inf"}, "--offset-two: 'inf' is not a number from -40 to 40 Hz"},
    {"LoudnessAboveRange", {"-l", "1", "--loudness", "4.1"}, "--loudness: '4.1' is not a number from 0 to 4 tenths"},
    {"LoudnessTwoNegative", {"-l", "1", "--loudness-two", "-1"}, "--loudness-two: '-1' is not a number from 0 to 4 tenths"},
    {"NoiseAboveRange", {"-l", "1", "--noise", "11"}, "--noise: '11' is not a number from 0 to 10 tenths"},
    // Each control's range alone keeps the sum within full scale.
    {"LoudEnoughToClip",
     {"-l", "1", "--loudness", "4", "--loudness-two", "5", "--noise", "0.5"},
     "--loudness-two: '5' is not a number from 0 to 4 tenths"},
    {"LengthZero", {"-l", "0"}, "--length: '0' is not SECONDS, M:SS or H:MM:SS, from 1 second to 24:00:00"},
    {"LengthOverADay", {"-l", "24:00:01"}, "--length: '24:00:01' is not SECONDS"},
    {"LengthBadSeconds", {"-l", "1:60"}, "--length: '1:60' is not SECONDS"},
    {"LengthFraction", {"-l", "1.5"}, "--length: '1.5' is not SECONDS"},
    {"WavTooLongForFloat", {"-l", "3:06:25"}, "--length: a WAV file of these samples at 48000 Hz holds at most 3:06:24"},
    {"RateNotOffered", {"-l", "1", "-r", "22050"}, "--rate: '22050' is not 44100 or 48000"},
    {"SamplesNotOffered", {"-l", "1", "--samples", "8"}, "--samples: '8' is not float, 24 or 16"},
    {"FlacCannotHoldFloat", {"-l", "1", "--samples", "float"}, "--samples: FLAC holds integer samples only", "out.flac"},
    {"NotASoundFileName", {"-l", "1"}, "FILE: ", "out.mp3"},
    {"OnlyAnExtension", {"-l", "1"}, "must be a file name ending in .wav or .flac", ".wav"},
};

}  // namespace

class BadCommandLine : public RenderInScratchDir, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithExitTwoAndNothingWritten) {
    const BadCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back(path(c.file));
    const ChildResult run = render(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine, ::testing::ValuesIn(kBadCases), RowName{});

using ExistingFile = RenderInScratchDir;

TEST_F(ExistingFile, IsKeptWithoutForceAndReplacedWithIt) {
    { std::ofstream(path("keep.wav")) << "precious"; }
    const ChildResult refused = render({"-l", "1", path("keep.wav")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists; add --force to replace it"), std::string::npos) << refused.err;
    std::ifstream kept(path("keep.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");

    const ChildResult forced = render({"-l", "1", "--force", path("keep.wav")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readSoundFile(path("keep.wav")).frames, 48000);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.wav"});
}

TEST_F(ExistingFile, ADanglingLinkCountsAsExisting) {
    ASSERT_EQ(symlink("nowhere", path("link.wav").c_str()), 0);
    EXPECT_EQ(render({"-l", "1", path("link.wav")}).exitCode, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"link.wav"});
}

namespace {

struct UnwritableCase {
    std::string name;
    std::string target;  // inside the scratch directory
    std::string message;
};

const UnwritableCase kUnwritableCases[] = {
    {"MissingFolder", "no/such/folder/out.wav", "No such file or directory"},
    {"FolderIsAFile", "plain/out.wav", "Not a directory"},
    {"TargetIsAFolder", "folder.wav", "is a directory"},
};

}  // namespace

class UnwritablePath : public RenderInScratchDir, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritablePath, FailsWithExitOneAndLeavesNothing) {
    { std::ofstream(path("plain")) << "a file"; }
    ASSERT_EQ(mkdir(path("folder.wav").c_str(), 0755), 0);
    const ChildResult run = render({"-l", "1", "--force", path(GetParam().target)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.wav", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(path("folder.wav")));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritablePath, ::testing::ValuesIn(kUnwritableCases), RowName{});

// As root every folder is writable, so a read-only one is tested only for others.
TEST_F(RenderInScratchDir, ReadOnlyFolderFailsWithExitOne) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(mkdir(path("locked").c_str(), 0555), 0);
    const ChildResult run = render({"-l", "1", path("locked/out.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(path("locked")));
}

namespace {

struct FullDiskCase {
    std::string name;
    std::vector<std::string> args;
    long long limit;  // bytes the disk takes
};

const FullDiskCase kFullDiskCases[] = {
    {"WavFloatMidStream", {"-l", "10", "d.wav"}, 200000},
    {"Wav16MidStream", {"-l", "10", "--samples", "16", "d.wav"}, 500000},
    {"FlacMidStream", {"-l", "10", "d.flac"}, 200000},
    {"NoRoomForTheHeader", {"-l", "1", "d.wav"}, 20},
};

}  // namespace

class FullDisk : public RenderInScratchDir, public ::testing::WithParamInterface<FullDiskCase> {};

// A file-size limit with SIGXFSZ ignored makes writes past it fail with
// EFBIG, as a full disk fails them with ENOSPC.
TEST_P(FullDisk, EndsWithExitOneAMessageAndNoFile) {
    std::vector<std::string> args = GetParam().args;
    args.back() = path(args.back());
    ChildOptions options;
    options.fileSizeLimit = GetParam().limit;
    const ChildResult run = render(args, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kFullDiskCases), RowName{});

namespace {

struct SignalCase {
    std::string name;
    int signal;
};

const SignalCase kSignalCases[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};

}  // namespace

class Interrupted : public RenderInScratchDir, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, RemovesTheHalfWrittenFileAndDiesOfTheSignal) {
    ChildProcess running(renderer({"-l", "24:00:00", path("long.flac")}));
    // Wait for the temporary file to appear, so the signal lands mid-render.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (entries().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].rfind(".long.flac.", 0), 0u) << entries()[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(running.signal(GetParam().signal));
    const ChildResult run = running.wait();
    EXPECT_EQ(run.signal, GetParam().signal);
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignalCases), RowName{});

namespace {

struct NameCase {
    std::string name;
    std::string file;
};

const NameCase kNameCases[] = {
    {"Spaces", "my sleep sound.wav"},
    {"ShellSyntax", "$(touch pwned); `touch pwned2` | > x.flac"},
    {"Quotes", "it's \"quoted\".wav"},
    {"LeadingDash", "-rf.wav"},
    {"Newline", "two\nlines.wav"},
    {"NotUtf8", "\xff\xfe\x80.flac"},
    {"Glob", "*?[a].wav"},
    {"LongName", std::string(245, 'n') + ".wav"},
};

}  // namespace

class OddName : public RenderInScratchDir, public ::testing::WithParamInterface<NameCase> {};

// The name is only ever a name: the file appears under exactly it, and
// nothing else happens.
TEST_P(OddName, IsWrittenUnderExactlyThatName) {
    const ChildResult run = render({"-l", "1", "--", path(GetParam().file)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(entries(), std::vector<std::string>{GetParam().file});
    EXPECT_EQ(readSoundFile(path(GetParam().file)).frames, 48000);
}

INSTANTIATE_TEST_SUITE_P(Names, OddName, ::testing::ValuesIn(kNameCases), RowName{});
