// Lets ctest run a whole engine suite on the libm reference path: with
// BINAURAL_TEST_SINE_PATH=scalar the path is switched before the first test.
// A test-side switch, so the product itself reads no environment.

#include "tests/engine/EngineFixture.h"
#include "engine/SinePath.h"

#include <cstdlib>
#include <cstring>

bool scalarPathForced() {
    const char* path = std::getenv("BINAURAL_TEST_SINE_PATH");
    return path && std::strcmp(path, "scalar") == 0;
}

namespace {

class ScalarPath : public ::testing::Environment {
public:
    void SetUp() override {
        if (scalarPathForced()) setSinePath(SinePath::scalar);
    }
};

// Registered before main; gtest calls SetUp once all static initialisers ran.
[[maybe_unused]] ::testing::Environment* const scalarPath =
    ::testing::AddGlobalTestEnvironment(new ScalarPath);

}  // namespace
