// Reading a program from disk: the file's name in every message, and a bound
// on what is read.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own directory, removed afterwards with all it holds. The process id in the
// name keeps test processes running side by side from deleting each other's files; tests within
// one process run in turn and can reuse the name.
class LoadFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("program-load-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before the path is returned and a caller can pass the result straight to
    // loadProgramFile.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

}  // namespace

TEST_F(LoadFile, ReadsAProgram) {
    const auto result = program::loadProgramFile(write("calm.sbg", "## Calm\na: 200+10/20\nNOW a\n"));
    ASSERT_TRUE(result.program) << result.error.text();
    EXPECT_EQ(result.program->descriptions().front(), "Calm");
}

TEST_F(LoadFile, NamesTheFileInARefusal) {
    const std::string path = write("bad.sbg", "a: 200+10/20\nNOW b\n");
    const auto result = program::loadProgramFile(path);
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.text(), path + ":2: unknown set or block 'b'");
}

TEST_F(LoadFile, RefusesAMissingFile) {
    const std::string path = (dir_ / "missing.sbg").string();
    const auto result = program::loadProgramFile(path);
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.text(), path + ": cannot be opened: No such file or directory");
}

TEST_F(LoadFile, RefusesAFileOverTheBoundButNotAtIt) {
    // The text ends in an open comment, so the x's that pad it to exactly kMaxFileBytes only
    // lengthen that comment and leave a valid program. One more x is the sole difference between
    // the accepted file and the refused one.
    const std::string comment = "a: 200/10\nNOW a\n#";
    const std::string atBound = comment + std::string(program::kMaxFileBytes - comment.size(), 'x');
    EXPECT_TRUE(program::loadProgramFile(write("at.sbg", atBound)).program);
    const auto over = program::loadProgramFile(write("over.sbg", atBound + "x"));
    ASSERT_FALSE(over.program);
    EXPECT_EQ(over.error.line, 0);
    EXPECT_NE(over.error.message.find("larger than 1 MiB"), std::string::npos);
}

// A FIFO would block the open for ever, waiting for a writer.
TEST_F(LoadFile, RefusesWhatIsNotARegularFile) {
    const std::string fifo = (dir_ / "pipe.sbg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir_.string()}) {
        const auto result = program::loadProgramFile(path);
        ASSERT_FALSE(result.program);
        EXPECT_EQ(result.error.text(), path + ": not a regular file");
    }
}

TEST_F(LoadFile, BoundsWhatDescriptionsHold) {
    std::string text = "a: 200/10\nNOW a\n";
    // 262000 lines of 3 bytes and the 70000-character one come to about 856 kB, under the file
    // bound, so only the limit on descriptions is at work.
    for (int i = 0; i < 262000; ++i) text += "##\n";
    text += "## " + std::string(70000, 'x') + "\n";
    const auto result = program::loadProgramFile(write("many.sbg", text));
    ASSERT_TRUE(result.program) << result.error.text();
    std::size_t bytes = 0;
    // The extra 1 charges each line for its end, so that empty descriptions count too.
    for (const std::string& line : result.program->descriptions()) bytes += line.size() + 1;
    EXPECT_LE(bytes, 64u * 1024);
    EXPECT_GT(bytes, 60u * 1024);
}

TEST_F(LoadFile, FindsTheSoundscapeBesideTheFile) {
    write("river.ogg", "");
    const auto beside = program::loadProgramFile(write("calm.sbg", "-m river.ogg#2\na: mix/80\nNOW a\n"));
    ASSERT_TRUE(beside.program) << beside.error.text();
    EXPECT_EQ(beside.program->soundscapePath(), (dir_ / "river.ogg").string());
    // No such file exists beside this program, and the path comes back as written.
    const auto elsewhere = program::loadProgramFile(write("far.sbg", "-m sounds/rain.ogg\na: mix/80\nNOW a\n"));
    ASSERT_TRUE(elsewhere.program) << elsewhere.error.text();
    EXPECT_EQ(elsewhere.program->soundscapePath(), "sounds/rain.ogg");
}

TEST_F(LoadFile, RefusesCurveFiles) {
    const std::string path = write("x.sbgf", "curve\n");
    const auto result = program::loadProgramFile(path);
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.text(), path + ": curve files (.sbgf) are newer syntax that is not supported");
}
