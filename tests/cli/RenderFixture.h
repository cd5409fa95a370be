#pragma once
// A scratch directory per test and the renderer started in it as a child.

#include "ChildProcess.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::ChildResult;
using testing_support::RowName;

class RenderInScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "binaural-render-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The renderer's command line with these arguments.
    static std::vector<std::string> renderer(const std::vector<std::string>& args) {
        std::vector<std::string> argv{BINAURAL_RENDER};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static ChildResult render(const std::vector<std::string>& args, const ChildOptions& options = {}) {
        return testing_support::runChild(renderer(args), options);
    }

    // Every name in the directory, hidden ones included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path dir;
};
