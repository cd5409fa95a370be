// The stream's long buffer follows whether anyone can see the window: long
// while it is hidden, the usual one once it shows again.

#include "app/window/WindowBuffer.h"
#include "tests/app/SilentDriver.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the window asks of the stream; plays nothing.
class AskedDriver final : public SilentDriver {
public:
    std::vector<bool> asked;

    OSStatus preferLongBuffer(bool longBuffer) override {
        asked.push_back(longBuffer);
        return kAudioStatusOK;
    }
};

class WindowBufferTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[32] = "app_window_buffer_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    QWidget window;
    AskedDriver driver;
};

TEST_F(WindowBufferTest, LongWhileHiddenAndTheUsualOnceSeen) {
    WindowBuffer buffer(window, &driver);
    EXPECT_TRUE(buffer.askedForLong()) << "a window not shown yet is not seen";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.askedForLong(); }));

    window.hide();
    EXPECT_TRUE(buffer.askedForLong());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.askedForLong(); }));

    // Each change asked once, in order, and nothing while it held.
    EXPECT_EQ(driver.asked, (std::vector<bool>{true, false, true, false}));
}

TEST_F(WindowBufferTest, WithoutADriverNothingIsAsked) {
    WindowBuffer buffer(window, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buffer.askedForLong(); }));
}

}  // namespace
