// The main thread moves parameters and the sine path while the render thread
// plays: run under ThreadSanitizer, any unsynchronised access is a failure.

#include "tests/engine/EngineFixture.h"
#include "engine/SinePath.h"

#include <atomic>
#include <cmath>
#include <thread>

class Concurrency : public EngineOnTestDevice {};

TEST_F(Concurrency, SettersWhileRendering) {
    setupWith(200, 10, 0.3, 300, 4, 0.2, 0.5);
    ASSERT_TRUE(engine.start());
    std::atomic<bool> finite{true};
    std::thread renderThread([&] {
        for (int call = 0; call < 3000; ++call) {
            const auto r = device.pump();
            for (float f : r.samples)
                if (!std::isfinite(f) || std::fabs(f) > 1.0f) finite = false;
        }
    });
    for (int i = 0; i < 200000; ++i) {
        const double x = (i % 100) / 100.0;
        engine.setFreqVal(100 + 400 * x);
        engine.setPanVal(-20 + 40 * x);
        engine.setAmpVal(0.4 * x);
        engine.setFreqValTwo(150 + 300 * x);
        engine.setPanValTwo(10 * x);
        engine.setAmpValTwo(0.3 * (1 - x));
        engine.setNoiseVal(x);
        setSinePath(i % 2 ? SinePath::avx2 : SinePath::scalar);  // refused without AVX2: stays scalar
    }
    renderThread.join();
    setSinePath(launchSinePath());
    EXPECT_TRUE(finite);
    EXPECT_TRUE(engine.stop());
}
