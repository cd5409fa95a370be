#pragma once
// The renderer started as a child in a scratch directory.

#include "tests/support/ChildProcess.h"
#include "tests/support/RowName.h"
#include "tests/cli/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::ChildResult;
using testing_support::RowName;

class RenderInScratchDir : public ScratchDir {
protected:
    // The renderer's command line with these arguments.
    static std::vector<std::string> renderer(const std::vector<std::string>& args) {
        std::vector<std::string> argv{BINAURAL_RENDER};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // The same, run by a shell that first sets a limit (ulimit's arguments,
    // e.g. "-t 1", or none) and keeps any death from leaving a core file. The
    // shell execs the renderer, which so keeps the child's process id; the
    // arguments reach it untouched.
    static std::vector<std::string> limitedRenderer(const std::string& limit, const std::vector<std::string>& args) {
        const std::string script =
            "ulimit -c 0 && " + (limit.empty() ? "" : "ulimit " + limit + " && ") + "exec \"$0\" \"$@\"";
        std::vector<std::string> argv{"/bin/sh", "-c", script, BINAURAL_RENDER};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static ChildResult render(const std::vector<std::string>& args, const ChildOptions& options = {}) {
        return testing_support::runChild(renderer(args), options);
    }
};
