// The renderer refusing bad input and failing to write: the right exit
// status, a message naming what is wrong, and never a file (whole or partial)
// under the target name.

#include "tests/cli/RenderFixture.h"
#include "tests/cli/SoundFile.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

struct BadCase {
    std::string name;
    std::vector<std::string> args;  // the file name is added last
    std::string message;            // a part of what standard error must say
    std::string file = "out.wav";
};

// Every message starts with the program's name, then what is at fault.
const BadCase kBadCases[] = {
    {"NoArguments", {}, "Writes the binaural-beat sound", ""},  // the usage, on standard error
    {"UnknownOption", {"-l", "1", "--volume", "3"},
     "binaural-render: The following argument"},
    {"NoLength", {}, "binaural-render: --length is required"},
    {"FreqBelowRange", {"-l", "1", "--freq", "19.9"},
     "binaural-render: --freq: '19.9' is not a number from 20 to 1500 Hz"},
    {"FreqAboveRange", {"-l", "1", "--freq", "1501"},
     "binaural-render: --freq: '1501' is not a number from 20 to 1500 Hz"},
    {"FreqTwoNotANumber", {"-l", "1", "--freq-two", "abc"},
     "binaural-render: --freq-two: 'abc' is not a number from 20 to 1500 Hz"},
    {"FreqNaN", {"-l", "1", "--freq", "nan"}, "binaural-render: --freq: 'nan' is not a number from 20 to 1500 Hz"},
    {"OffsetBelowRange", {"-l", "1", "--offset", "-40.5"},
     "binaural-render: --offset: '-40.5' is not a number from -40 to 40 Hz"},
    {"OffsetTwoInfinite", {"-l", "1", "--offset-two", "inf"},
     "binaural-render: --offset-two: 'inf' is not a number from -40 to 40 Hz"},
    {"LoudnessAboveRange", {"-l", "1", "--loudness", "4.1"},
     "binaural-render: --loudness: '4.1' is not a number from 0 to 4\n"},
    {"LoudnessTwoNegative", {"-l", "1", "--loudness-two", "-1"},
     "binaural-render: --loudness-two: '-1' is not a number from 0 to 4\n"},
    {"NoiseAboveRange", {"-l", "1", "--noise", "11"}, "binaural-render: --noise: '11' is not a number from 0 to 10\n"},
    // Each control's range alone keeps the sum within full scale.
    {"LoudEnoughToClip",
     {"-l", "1", "--loudness", "4", "--loudness-two", "5", "--noise", "0.5"},
     "binaural-render: --loudness-two: '5' is not a number from 0 to 4\n"},
    {"LengthZero", {"-l", "0"},
     "binaural-render: --length: '0' is not SECONDS, M:SS or H:MM:SS, from 1 second to 24:00:00"},
    {"LengthOverADay", {"-l", "24:00:01"}, "binaural-render: --length: '24:00:01' is not SECONDS"},
    {"LengthBadSeconds", {"-l", "1:60"}, "binaural-render: --length: '1:60' is not SECONDS"},
    {"LengthFraction", {"-l", "1.5"}, "binaural-render: --length: '1.5' is not SECONDS"},
    {"WavTooLongForFloat", {"-l", "3:06:25"},
     "binaural-render: --length: a WAV file of these samples at 48000 Hz holds at most 3:06:24"},
    {"RateNotOffered", {"-l", "1", "-r", "22050"}, "binaural-render: --rate: '22050' is not 44100 or 48000"},
    {"SamplesNotOffered", {"-l", "1", "--samples", "8"}, "binaural-render: --samples: '8' is not float, 24 or 16"},
    {"FlacCannotHoldFloat", {"-l", "1", "--samples", "float"},
     "binaural-render: --samples: FLAC holds integer samples only", "out.flac"},
    {"NotASoundFileName", {"-l", "1"}, "binaural-render: FILE: ", "out.mp3"},
    {"OnlyAnExtension", {"-l", "1"}, "binaural-render: FILE: '", ".wav"},
    {"ProgramAndAControl", {"--program", "focus", "--noise", "2"},
     "binaural-render: --noise: a program sets the controls itself"},
    {"NotABuiltInProgram", {"-p", "focus-long"},
     "binaural-render: --program: 'focus-long' is not a built-in program (wind-down, focus, power-nap, meditation) "
     "or one of yours; "
     "a file's name has a '/' in it or ends in .sbg, as ./focus-long"},
    {"ProgramEmpty", {"-p", ""}, "binaural-render: --program: '' is not a built-in program"},
    {"ProgramFileMissing", {"-p", "missing.sbg"},
     "binaural-render: --program: missing.sbg: cannot be opened: No such file or directory"},
    {"ProgramWithoutFile", {"-p", "focus"}, "binaural-render: FILE is required", ""},
    // An option given again is named in the renderer's words.
    {"FreqTwice", {"-l", "1", "--freq", "100", "--freq", "200"}, "binaural-render: --freq given twice\n"},
    {"LengthThreeTimes", {"-l", "1", "-l", "2", "--length", "3"}, "binaural-render: --length given 3 times\n"},
    {"ProgramTwice", {"-p", "focus", "-p", "meditation"}, "binaural-render: --program given twice\n"},
};

}  // namespace

class BadCommandLine : public RenderInScratchDir, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithExitTwoAndNothingWritten) {
    const BadCase& c = GetParam();
    std::vector<std::string> args = c.args;
    if (!c.file.empty()) args.push_back(path(c.file));
    const ChildResult run = render(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine, ::testing::ValuesIn(kBadCases), RowName{});

namespace {

struct ProgramRefusal {
    std::string name;
    std::string text;  // the sequence file
    int line;          // where the parser says the fault is; 0 for the whole program
    std::string says;
};

const ProgramRefusal kProgramRefusals[] = {
    {"UnsupportedOption", "-SE\n-q 4\na: 200/10\nNOW a\n+00:01 a\n", 2, "-q 4 runs time faster than the sound"},
    {"UnsupportedTone", "-SE\na: 200+4/20 custom01:300/10\nNOW a\n+00:01 a\n", 2,
     "'custom01:300/10' is newer syntax that is not supported"},
    {"UnknownSet", "-SE\na: 200/10\nNOW x\n+00:01 a\n", 3, "unknown set or block 'x'"},
    {"NoEnd", "a: 200+4/20\nNOW a\n", 0, "has no end (no -E or -L in it); give the length to render with -l/--length"},
    {"LongerThanADay", "-SE\na: 200/10\nNOW a\n+25:00 a\n", 0,
     "lasts 25:00:00, more than the 24:00:00 a file may hold; give -l/--length to render its start"},
};

}  // namespace

class RefusedProgram : public RenderInScratchDir, public ::testing::WithParamInterface<ProgramRefusal> {};

// The parser's message with the file and line, exit 2, and no sound file.
TEST_P(RefusedProgram, ExitsTwoWithTheFileAndLineAndWritesNothing) {
    const ProgramRefusal& c = GetParam();
    { std::ofstream(path("session.sbg")) << c.text; }
    const ChildResult run = render({"--program", path("session.sbg"), path("out.wav")});
    EXPECT_EQ(run.exitCode, 2);
    const std::string where = c.line > 0 ? path("session.sbg") + ":" + std::to_string(c.line) + ": " : "";
    EXPECT_NE(run.err.find("--program: " + where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"session.sbg"});
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedProgram, ::testing::ValuesIn(kProgramRefusals), RowName{});

namespace {

struct EscapeCase {
    std::string name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    int exitCode;
    std::string shown;  // what standard error must say instead of the raw bytes
};

const EscapeCase kEscapeCases[] = {
    {"UnknownOption", {"-l", "1", "--\x1b[2J", "@/a.wav"}, 2, "--\\x1b[2J"},
    {"OptionValue", {"-l", "1", "--freq", "1\a\x1b]0;title\a", "@/a.wav"}, 2,
     "'1\\x07\\x1b]0;title\\x07' is not a number"},
    {"FileName", {"-l", "1", "@/a\x1b[31m\tb.mp3"}, 2, "a\\x1b[31m\\tb.mp3' must be a file name"},
    {"BuiltInName", {"-p", "calm\ndown", "@/a.wav"}, 2, "'calm\\ndown' is not a built-in program"},
    {"ProgramPath", {"-p", "@/no\rsuch.sbg", "@/a.wav"}, 2, "no\\rsuch.sbg: cannot be opened"},
    {"C1ControlAndBrokenUtf8", {"-l", "1", "@/\xc2\x9b\xff\xc3\xa9.mp3"}, 2, "\\xc2\\x9b\\xff\xc3\xa9.mp3"},
    {"ExistingFile", {"-l", "1", "@/kept\x1b[5m.wav"}, 1, "kept\\x1b[5m.wav' exists"},
};

}  // namespace

class ControlCharacters : public RenderInScratchDir, public ::testing::WithParamInterface<EscapeCase> {};

// What the user typed is quoted with its control characters escaped, so it
// cannot act on the terminal; printable UTF-8 (the é) stays as it is.
TEST_P(ControlCharacters, AreShownEscapedInMessages) {
    const EscapeCase& c = GetParam();
    { std::ofstream(path("kept\x1b[5m.wav")) << "kept"; }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg[0] == '@' ? dir.string() + arg.substr(1) : arg);
    const ChildResult run = render(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    for (char byte : run.err) {
        const auto b = static_cast<unsigned char>(byte);
        ASSERT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && b != 0x9B && b != 0xFF)) << int(b) << " in " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlCharacters, ::testing::ValuesIn(kEscapeCases), RowName{});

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

namespace {

struct ModeCase {
    std::string name;
    mode_t existing;  // 0: no file there before
    mode_t umask;
    mode_t written;
};

const ModeCase kModeCases[] = {
    {"PrivateStaysPrivate", 0600, 022, 0600},
    {"GroupReadable", 0640, 077, 0640},
    {"Executable", 0755, 022, 0755},
    {"NewFileByUmask", 0, 022, 0644},
    {"NewFileByStricterUmask", 0, 027, 0640},
};

}  // namespace

class ReplacedMode : public RenderInScratchDir, public ::testing::WithParamInterface<ModeCase> {};

// --force keeps the permission bits of the file it replaces; a new file gets
// what the umask leaves of 0666.
TEST_P(ReplacedMode, KeepsTheReplacedFilesBitsAndGivesANewOneTheUmasks) {
    const ModeCase& c = GetParam();
    if (c.existing != 0) {
        { std::ofstream(path("m.wav")) << "old"; }
        ASSERT_EQ(chmod(path("m.wav").c_str(), c.existing), 0);
    }
    const mode_t before = umask(c.umask);  // the child inherits it
    const ChildResult run = render({"-l", "1", "--force", path("m.wav")});
    umask(before);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat written {};
    ASSERT_EQ(stat(path("m.wav").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, c.written);
    EXPECT_EQ(readSoundFile(path("m.wav")).frames, 48000);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedMode, ::testing::ValuesIn(kModeCases), RowName{});

TEST_F(ExistingFile, ADanglingLinkCountsAsExisting) {
    ASSERT_EQ(symlink("nowhere", path("link.wav").c_str()), 0);
    EXPECT_EQ(render({"-l", "1", path("link.wav")}).exitCode, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"link.wav"});
}

namespace {

enum class Odd { fifo, linkToAFile, danglingLink, socket, device };

struct OddTargetCase {
    std::string name;
    Odd odd;
    std::string message;
};

const OddTargetCase kOddTargets[] = {
    {"Fifo", Odd::fifo, "odd.wav' is a FIFO; --force replaces only a regular file"},
    {"LinkToAFile", Odd::linkToAFile, "odd.wav' is a symbolic link; give the file it names"},
    {"DanglingLink", Odd::danglingLink, "odd.wav' is a symbolic link"},
    {"Socket", Odd::socket, "odd.wav' is a socket"},
    {"Device", Odd::device, "odd.wav' is a device"},
};

// Puts the odd thing at `path`; false if this system will not make it.
bool makeOdd(Odd odd, const std::string& path, const std::string& linkedFile) {
    switch (odd) {
        case Odd::fifo: return mkfifo(path.c_str(), 0644) == 0;
        case Odd::linkToAFile: return symlink(linkedFile.c_str(), path.c_str()) == 0;
        case Odd::danglingLink: return symlink("nowhere", path.c_str()) == 0;
        case Odd::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (fd >= 0) close(fd);
            return bound;
        }
        case Odd::device: return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // as /dev/null
    }
    return false;
}

mode_t typeAt(const std::string& path) {
    struct stat entry {};
    return lstat(path.c_str(), &entry) == 0 ? entry.st_mode & S_IFMT : 0;
}

}  // namespace

class OddTarget : public RenderInScratchDir, public ::testing::WithParamInterface<OddTargetCase> {};

// --force replaces a regular file and nothing else: the odd thing stays as
// it was, a linked file is untouched, and a FIFO is never opened.
TEST_P(OddTarget, IsRefusedEvenWithForce) {
    { std::ofstream(path("real.wav")) << "precious"; }
    if (!makeOdd(GetParam().odd, path("odd.wav"), "real.wav")) GTEST_SKIP() << "cannot make one here";
    const mode_t type = typeAt(path("odd.wav"));
    const ChildResult run = render({"-l", "1", "--force", path("odd.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("binaural-render: '", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(typeAt(path("odd.wav")), type);
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"odd.wav", "real.wav"}));
    std::ifstream kept(path("real.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddTarget, ::testing::ValuesIn(kOddTargets), RowName{});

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

struct SmallDiskCase {
    std::string name;
    std::vector<std::string> args;  // the file, in the scratch folder, last
    long long bytes;                // what the disk holds
};

const SmallDiskCase kSmallDiskCases[] = {
    {"WavFloat", {"-l", "10", "d.wav"}, 256 * 1024},
    {"Wav16", {"-l", "10", "--samples", "16", "d.wav"}, 256 * 1024},
    {"Flac", {"-l", "10", "d.flac"}, 256 * 1024},
    {"OnePage", {"-l", "10", "d.wav"}, 4096},
};

}  // namespace

class SmallDisk : public RenderInScratchDir, public ::testing::WithParamInterface<SmallDiskCase> {
protected:
    // `command` in a mount namespace of its own, where the scratch folder is a
    // tmpfs of `bytes`; after it, the names in the folder on standard output.
    ChildResult onSmallDisk(long long bytes, const std::vector<std::string>& command) {
#ifdef UNSHARE_PATH
        const std::string script = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                                   " tmpfs \"$1\" || exit 97; dir=$1; shift; \"$@\"; status=$?; ls -A \"$dir\"; "
                                   "exit $status";
        std::vector<std::string> argv{UNSHARE_PATH, "-rm", "/bin/sh", "-c", script, "sh", dir.string()};
        argv.insert(argv.end(), command.begin(), command.end());
        return testing_support::runChild(argv);
#else
        (void)bytes, (void)command;
        return {};
#endif
    }
};

// A real ENOSPC: the renderer says so in its own words, and leaves nothing.
TEST_P(SmallDisk, IsFullWithExitOneAndLeavesNothing) {
    if (onSmallDisk(4096, {"/bin/true"}).exitCode != 0) GTEST_SKIP() << "no mount namespace of our own here";
    std::vector<std::string> args = GetParam().args;
    args.back() = path(args.back());
    const ChildResult run = onSmallDisk(GetParam().bytes, renderer(args));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "binaural-render: writing '" + args.back() + "' failed: the disk is full\n");
    EXPECT_EQ(run.out, "") << "left in the folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallDisk, ::testing::ValuesIn(kSmallDiskCases), RowName{});

namespace {

struct OpenFile {
    std::string name;  // where /proc says it is
    long long bytes = -1;
};

// The file the process has open in `folder`, named or not.
OpenFile openFileIn(pid_t pid, const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string name = std::filesystem::read_symlink(fd.path(), error).string();
        if (error || name.rfind(folder.string() + "/", 0) != 0) continue;
        struct stat file {};
        if (stat(fd.path().c_str(), &file) == 0) return {name, file.st_size};
    }
    return {};
}

struct SignalCase {
    std::string name;
    int signal;
    std::string limit;  // ulimit's arguments: the system sends the signal itself
};

// Every signal that ends a process by default, each the way it comes: sent
// by someone, or by the system at a limit.
const SignalCase kSignalCases[] = {
    {"Interrupt", SIGINT, ""},          {"Terminate", SIGTERM, ""}, {"HangUp", SIGHUP, ""},
    {"Quit", SIGQUIT, ""},              {"Alarm", SIGALRM, ""},     {"User1", SIGUSR1, ""},
    {"BrokenPipe", SIGPIPE, ""},        {"CpuLimit", SIGXCPU, ""},  {"FileSizeLimit", SIGXFSZ, ""},
    {"Kill", SIGKILL, ""},
    {"UlimitFileSize", SIGXFSZ, "-f 2048"}, {"UlimitCpuTime", SIGXCPU, "-S -t 1"},
};

}  // namespace

class Interrupted : public RenderInScratchDir, public ::testing::WithParamInterface<SignalCase> {};

// Mid-render the sound is on disk yet nothing is in the folder; whatever
// ends the process, nothing is left there after.
TEST_P(Interrupted, LeavesNothingInTheFolderAndDiesOfTheSignal) {
    const SignalCase& c = GetParam();
    // A hidden stand-in is removed on every signal but SIGKILL.
    const bool unnamed = makesUnnamedFiles();
    if (!unnamed && c.signal == SIGKILL) GTEST_SKIP() << dir << ": no unnamed files on this file system";
    ChildProcess running(limitedRenderer(c.limit, {"-l", "24:00:00", path("long.flac")}));
    if (c.limit.empty()) {
        // Wait for a megabyte of sound, so the signal lands mid-render.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        OpenFile file;
        while ((file = openFileIn(running.pid(), dir)).bytes < (1 << 20) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(file.bytes, 1 << 20) << "the renderer wrote no sound";
        if (unnamed) {
            EXPECT_TRUE(entries().empty()) << entries()[0];
            EXPECT_NE(file.name.find("(deleted)"), std::string::npos) << file.name;
        }
        ASSERT_TRUE(running.signal(c.signal));
    }
    const ChildResult run = running.wait();
    EXPECT_EQ(run.signal, c.signal) << run.err;
    EXPECT_TRUE(entries().empty()) << entries()[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignalCases), RowName{});

namespace {

struct LongNameCase {
    std::string name;
    std::string target;  // inside the scratch directory
    std::string message;
};

std::string deepPath() {
    std::string path;
    while (path.size() < 4100) path += std::string(200, 'd') + "/";
    return path + "x.flac";
}

const LongNameCase kLongNameCases[] = {
    {"FileName", std::string(251, 'n') + ".flac",
     "the file name is 256 bytes long; its folder's file system takes at most 255"},
    {"FolderName", std::string(256, 'f') + "/x.flac", "a name in the path is longer than its file system takes"},
    {"WholePath", deepPath(), "bytes long; the system takes at most 4095"},
};

}  // namespace

class LongName : public RenderInScratchDir, public ::testing::WithParamInterface<LongNameCase> {};

// Refused at once: a day of sound takes far more than the second of
// processor time the renderer is given, so it must not render first.
TEST_P(LongName, IsRefusedBeforeRendering) {
    ChildProcess running(limitedRenderer("-t 1", {"-l", "24:00:00", "--force", path(GetParam().target)}));
    const ChildResult run = running.wait();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LongName, ::testing::ValuesIn(kLongNameCases), RowName{});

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
