// Drafts on disk: what is saved loads back byte for byte with its origin, a
// save replaces the draft whole, the list is newest first, and the folder
// follows the XDG rules.

#include "program/Drafts.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using program::Draft;
using program::DraftStore;

// Saves, loads, lists and discards drafts through a DraftStore on a real folder, which each test
// gets fresh under /tmp and TearDown deletes with all its content. The store's calls report
// trouble in text: save and discard return an empty string on success, load gives a result that
// tests false and fills its error argument. A second, table-driven suite needs no folder and
// checks only the path worked out from the environment.
class Drafts : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/drafts-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::vector<std::string> filesIn(const std::string& folder) const {
        // Directory iteration has no fixed order, so the names are sorted before a test compares
        // them.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
};

TEST_F(Drafts, SavedDraftsLoadBackAndListNewestFirst) {
    // None of these three levels exists yet, so the first save has to create the whole path.
    const DraftStore store(root + "/made/on/save");
    const std::string text = "## odd bytes\r\n\0a: pink/10\n\n\nNOW a";  // no end of line, a NUL
    const Draft older{"older", "/home/me/sleep.sbg", std::string(text.data(), text.size() + 1), 1000};
    const Draft newer{"newer", "wind-down", "-SE\n", 2000};
    ASSERT_EQ(store.save(older), "");
    ASSERT_EQ(store.save(newer), "");

    std::string error;
    const auto loaded = store.load("older", error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->text, older.text);
    EXPECT_EQ(loaded->origin, older.origin);
    EXPECT_EQ(loaded->savedSeconds, 1000);

    const std::vector<Draft> listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "newer");
    EXPECT_EQ(listed[1].id, "older");
}

TEST_F(Drafts, ASaveReplacesTheDraftWholeAndLeavesNoTemporaryFile) {
    const DraftStore store(root);
    // The long text goes first: 100000 bytes replaced by 6 would leave a tail of x's if the old
    // file were overwritten without being cut short.
    ASSERT_EQ(store.save({"one", "new", std::string(100000, 'x'), 1}), "");
    ASSERT_EQ(store.save({"one", "new", "short\n", 2}), "");
    std::string error;
    EXPECT_EQ(store.load("one", error)->text, "short\n");
    EXPECT_EQ(filesIn(root), std::vector<std::string>{"one.draft"});
}

TEST_F(Drafts, DiscardRemovesAndOtherFilesAreNotDrafts) {
    const DraftStore store(root);
    ASSERT_EQ(store.save({DraftStore::newId(), "new", "a\n", 0}), "");
    {
        // The stray carries the .draft ending, so its name alone cannot rule it out of the list;
        // its content has to.
        std::FILE* stray = std::fopen((root + "/stray.draft").c_str(), "w");
        std::fputs("not a draft\n", stray);
        std::fclose(stray);
    }
    ASSERT_EQ(store.list().size(), 1u);
    const std::string id = store.list()[0].id;
    EXPECT_GT(store.list()[0].savedSeconds, 0) << "saved without a time takes the clock's";
    EXPECT_EQ(store.discard(id), "");
    EXPECT_EQ(store.discard(id), "") << "a draft already gone is no error";
    EXPECT_TRUE(store.list().empty());
    std::string error;
    EXPECT_FALSE(store.load("stray", error));
    EXPECT_NE(error.find("not a draft"), std::string::npos);
}

TEST_F(Drafts, RefusesIdsThatLeaveTheFolderAndOriginsOfTwoLines) {
    const DraftStore store(root);
    EXPECT_NE(store.save({"../escape", "new", "a\n", 0}), "");
    EXPECT_NE(store.save({"", "new", "a\n", 0}), "");
    EXPECT_NE(store.save({"ok", "two\nlines", "a\n", 0}), "");
    std::string error;
    EXPECT_FALSE(store.load("../../etc/passwd", error));
    EXPECT_TRUE(filesIn(root).empty());
}

// The calls come back to back, so an id taken from a clock in whole seconds would nearly always
// repeat.
TEST_F(Drafts, TwoNewIdsDiffer) { EXPECT_NE(DraftStore::newId(), DraftStore::newId()); }

struct FolderCase {
    const char* name;
    const char* xdgDataHome;  // nullptr: unset
    const char* expected;     // with HOME=/home/me
};

class DraftFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DraftFolder, FollowsXdgDataHome) {
    const char* oldHome = std::getenv("HOME");
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copies are taken because setenv and unsetenv may invalidate what getenv returned. Afterwards
    // the old pointers serve only to tell a variable that was unset from one that was empty.
    const std::string home = oldHome ? oldHome : "", data = oldData ? oldData : "";
    ::setenv("HOME", "/home/me", 1);
    if (GetParam().xdgDataHome) ::setenv("XDG_DATA_HOME", GetParam().xdgDataHome, 1);
    else ::unsetenv("XDG_DATA_HOME");
    // A failure here must not end the test, or the changed environment would leak into the tests
    // that run after it.
    EXPECT_EQ(program::defaultDraftFolder(), GetParam().expected);
    oldHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
    oldData ? ::setenv("XDG_DATA_HOME", data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

// Only an absolute XDG_DATA_HOME counts; unset, empty and relative values all fall back to
// .local/share under HOME.
const FolderCase kFolders[] = {
    {"absolute", "/data", "/data/binaural-beats/drafts"},
    {"unset", nullptr, "/home/me/.local/share/binaural-beats/drafts"},
    {"empty", "", "/home/me/.local/share/binaural-beats/drafts"},
    {"relative", "data", "/home/me/.local/share/binaural-beats/drafts"},
};

INSTANTIATE_TEST_SUITE_P(Drafts, DraftFolder, ::testing::ValuesIn(kFolders), testing_support::RowName{});

}  // namespace
