// The person's own programs in their folder: where it is, what is listed of
// it and what is passed over, names refused, a save that never leaves half a
// file, and removal.

#include "program/ProgramParser.h"
#include "program/UserPrograms.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using program::UserProgram;
using program::UserPrograms;
using testing_support::RowName;

namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The environment variable as the test found it, put back after.
class KeptVariable {
public:
    explicit KeptVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~KeptVariable() {
        if (value_)
            ::setenv(name_, value_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

struct FolderCase {
    const char* name;
    const char* dataHome;  // nullptr: unset
    const char* home;
    const char* folder;
};

const FolderCase kFolderCases[] = {
    {"DataHome", "/data", "/home/a", "/data/binaural-beats/programs"},
    {"DataHomeWithSlash", "/data/", "/home/a", "/data/binaural-beats/programs"},
    {"DataHomeUnset", nullptr, "/home/a", "/home/a/.local/share/binaural-beats/programs"},
    {"DataHomeEmpty", "", "/home/a", "/home/a/.local/share/binaural-beats/programs"},
    {"DataHomeRelative", "data", "/home/a", "/home/a/.local/share/binaural-beats/programs"},
    {"NoHomeEither", nullptr, nullptr, ""},
    {"RelativeHome", "", "home", ""},
};

class Folder : public ::testing::TestWithParam<FolderCase> {};

}  // namespace

TEST_P(Folder, FollowsTheXdgRules) {
    KeptVariable dataHome("XDG_DATA_HOME");
    KeptVariable home("HOME");
    dataHome.set(GetParam().dataHome);
    home.set(GetParam().home);
    EXPECT_EQ(program::userProgramsFolder(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Environment, Folder, ::testing::ValuesIn(kFolderCases), RowName{});

namespace {

// A store in a fresh folder, a level below a temporary one so a save has a
// folder to make.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "user-programs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "binaural-beats" / "programs";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_);
    }

    UserPrograms store() const { return UserPrograms(folder_.string()); }
    std::filesystem::path put(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / file, std::ios::binary) << text;
        return folder_ / file;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> listed;
        for (const UserProgram& program : store().list()) listed.push_back(program.name);
        return listed;
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        std::ranges::sort(found);
        return found;
    }

    std::filesystem::path root_;
    std::filesystem::path folder_;
};

const char kCalm[] = "# set up\n  ##   Calm down slowly  \n## second line\na: 200+4/20\nNOW a\n";

}  // namespace

TEST_F(Store, AMissingFolderHoldsNoPrograms) {
    EXPECT_TRUE(store().list().empty());
    EXPECT_FALSE(store().find("calm"));
    EXPECT_TRUE(UserPrograms("").list().empty());
}

// Sorted by name, each with its file and the first "##" line that says
// anything; a file without one has no description.
TEST_F(Store, ListsEachProgramWithItsFirstDescriptionLine) {
    put("wind-down.sbg", "a: 200/10\nNOW a\n");
    put("calm.sbg", kCalm);
    put("Deep sleep.sbg", "a: 100/10 ##   \nb: 10/1 ## Deep\nNOW a\n");
    const std::vector<UserProgram> listed = store().list();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "Deep sleep");
    EXPECT_EQ(listed[0].description, "Deep");
    EXPECT_EQ(listed[1].name, "calm");
    EXPECT_EQ(listed[1].path, (folder_ / "calm.sbg").string());
    EXPECT_EQ(listed[1].description, "Calm down slowly");
    EXPECT_EQ(listed[2].name, "wind-down");
    EXPECT_EQ(listed[2].description, "");

    const std::optional<UserProgram> found = store().find("calm");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, listed[1].path);
    EXPECT_EQ(found->description, listed[1].description);
}

// Only what could be played by name is listed: anything but a readable
// regular .sbg file within the reader's bound, and a name a save would
// refuse, is passed over, and cannot be found either.
TEST_F(Store, PassesOverWhatIsNotAProgramFile) {
    put("kept.sbg", kCalm);
    put("notes.txt", kCalm);
    put(".hidden.sbg", kCalm);
    put(".sbg", kCalm);
    put("big.sbg", std::string(program::kMaxFileBytes + 1, '#'));
    put("at-bound.sbg", std::string(program::kMaxFileBytes, '#'));
    put("tab\tname.sbg", kCalm);
    std::filesystem::create_directory(folder_ / "folder.sbg");
    ASSERT_EQ(::mkfifo((folder_ / "pipe.sbg").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling.sbg");
    std::filesystem::create_symlink(folder_ / "kept.sbg", folder_ / "linked.sbg");
    // The superuser reads whatever the mode says.
    const bool modesBind = ::geteuid() != 0;
    if (modesBind) ::chmod(put("locked.sbg", kCalm).c_str(), 0);

    EXPECT_EQ(names(), (std::vector<std::string>{"at-bound", "kept", "linked"}));
    for (const char* name : {"big", "folder", "pipe", "dangling", "hidden", ".hidden", "notes"})
        EXPECT_FALSE(store().find(name)) << name;
    if (modesBind) {
        EXPECT_FALSE(store().find("locked"));
    }
}

namespace {

struct NameCase {
    const char* name;
    std::string value;
    const char* says;
};

const NameCase kBadNames[] = {
    {"Empty", "", "empty"},
    {"Slash", "night/deep", "'/'"},
    {"OnlySlash", "/", "'/'"},
    {"LeadingDot", ".calm", "'.'"},
    {"DotDot", "..", "'.'"},
    {"Newline", "calm\ndown", "control"},
    {"Delete", "calm\x7f", "control"},
    {"TooLong", std::string(program::kMaxProgramNameBytes + 1, 'x'), "at most 200 bytes"},
};

class BadName : public Store, public ::testing::WithParamInterface<NameCase> {};

}  // namespace

// Refused with the reason, before anything is made on disk; removing by it
// is refused the same way.
TEST_P(BadName, IsRefusedAndNothingIsWritten) {
    std::string error;
    EXPECT_FALSE(store().save(GetParam().value, kCalm, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error, program::nameProblem(GetParam().value));
    EXPECT_FALSE(std::filesystem::exists(folder_));
    error.clear();
    EXPECT_FALSE(store().remove(GetParam().value, error));
    EXPECT_EQ(error, program::nameProblem(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(Names, BadName, ::testing::ValuesIn(kBadNames), RowName{});

TEST_F(Store, ANameAtTheBoundIsTaken) {
    const std::string longest(program::kMaxProgramNameBytes, 'x');
    EXPECT_EQ(program::nameProblem(longest), "");
    std::string error;
    ASSERT_TRUE(store().save(longest, kCalm, error)) << error;
    EXPECT_EQ(names(), std::vector<std::string>{longest});
}

// The folder is made, private to its owner; the program reads back whole,
// listed and playable, and a second save replaces it, leaving nothing else.
TEST_F(Store, SavesIntoAFolderItMakesAndReplaces) {
    std::string error;
    ASSERT_TRUE(store().save("calm", kCalm, error)) << error;
    EXPECT_EQ(std::filesystem::status(folder_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(fileText(folder_ / "calm.sbg"), kCalm);
    ASSERT_TRUE(store().find("calm"));
    EXPECT_TRUE(program::loadProgramFile(store().find("calm")->path).program);

    ASSERT_TRUE(store().save("calm", "## Again\na: 300/10\nNOW a\n", error)) << error;
    EXPECT_EQ(store().find("calm")->description, "Again");
    EXPECT_EQ(entries(), std::vector<std::string>{"calm.sbg"});
}

TEST_F(Store, RefusesATextOverTheReadersBound) {
    std::string error;
    EXPECT_FALSE(store().save("big", std::string(program::kMaxFileBytes + 1, '#'), error));
    EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "big.sbg"));
}

// A save cut short part way through its writing (here by a limit on the
// size of any file, as a full disk would) leaves the old program whole and
// no temporary behind; the child process keeps the limit to itself.
TEST_F(Store, ASaveCutShortLeavesTheOldProgramWhole) {
    put("calm.sbg", kCalm);
    const std::string longer = "## Longer\n" + std::string(64 * 1024, '#') + "\na: 200/10\nNOW a\n";
    const auto saveUnderALimit = [&] {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        std::string error;
        const bool saved = store().save("calm", longer, error);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(saved ? 0 : 3);
    };
    EXPECT_EXIT(saveUnderALimit(), ::testing::ExitedWithCode(3), "cannot save .*calm.sbg: File too large");
    EXPECT_EQ(fileText(folder_ / "calm.sbg"), kCalm);
    EXPECT_EQ(entries(), std::vector<std::string>{"calm.sbg"});
}

// The rename cannot replace a folder: the save fails, and the temporary goes.
TEST_F(Store, ASaveThatCannotTakeTheNameLeavesNothingBehind) {
    std::filesystem::create_directories(folder_ / "calm.sbg" / "inside");
    std::string error;
    EXPECT_FALSE(store().save("calm", kCalm, error));
    EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"calm.sbg"});
}

TEST_F(Store, RemovesAProgramAndSaysWhenThereIsNone) {
    put("calm.sbg", kCalm);
    put("focus.sbg", kCalm);
    std::string error;
    ASSERT_TRUE(store().remove("calm", error)) << error;
    EXPECT_EQ(names(), std::vector<std::string>{"focus"});
    EXPECT_FALSE(store().remove("calm", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}
