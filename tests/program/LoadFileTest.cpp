// Reading a program from disk: the file's name in every message, and a bound
// on what is read.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class LoadFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("program-load-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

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
    const std::string comment = "a: 200/10\nNOW a\n#";
    const std::string atBound = comment + std::string(program::kMaxFileBytes - comment.size(), 'x');
    EXPECT_TRUE(program::loadProgramFile(write("at.sbg", atBound)).program);
    const auto over = program::loadProgramFile(write("over.sbg", atBound + "x"));
    ASSERT_FALSE(over.program);
    EXPECT_EQ(over.error.line, 0);
    EXPECT_NE(over.error.message.find("larger than 1 MiB"), std::string::npos);
}
