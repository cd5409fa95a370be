// The deadline worker with real threads: calls the test holds out until it
// lets them go, so that "late" never depends on how fast the machine is.

#include "platform/audio/DeadlineWorker.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Ample for a call that returns at once, even under a sanitizer on a busy
// machine; only a fault makes a test wait this long.
constexpr auto kAmple = 10s;
// For a call the test holds: it is late whatever the deadline.
constexpr auto kShort = 20ms;

// A call that answers once the test lets it go.
DeadlineWorker::Call heldUntil(std::shared_future<void> released, OSStatus answer) {
    return [released, answer] {
        released.wait();
        return answer;
    };
}

// Runs calls until the worker takes one, as a caller does once a late call
// has returned; the answer of the one taken.
OSStatus runOnceFree(DeadlineWorker& worker, OSStatus answer) {
    OSStatus status;
    while ((status = worker.run([answer] { return answer; }, kAmple)) == kAudioStatusBusy)
        std::this_thread::yield();
    return status;
}

}  // namespace

TEST(DeadlineWorker, RunsEachCallOnItsOwnThreadAfterTheStartHook) {
    std::thread::id hookThread, callThread;
    bool hookRanFirst = false;
    DeadlineWorker worker([&] { hookThread = std::this_thread::get_id(); });
    const auto call = [&] {
        hookRanFirst = hookThread != std::thread::id();
        callThread = std::this_thread::get_id();
        return kAudioStatusBadDevice;
    };
    EXPECT_EQ(worker.run(call, kAmple), kAudioStatusBadDevice);
    EXPECT_TRUE(hookRanFirst);
    EXPECT_EQ(callThread, hookThread);
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_EQ(worker.run([] { return kAudioStatusOK; }, kAmple), kAudioStatusOK);
}

// The late call answers timed out; every call after it is turned away
// unrun until it returns, and then the worker serves again with fresh answers
// (not the late call's).
TEST(DeadlineWorker, AnOverrunAnswersTimedOutAndLaterCallsBusyUntilItReturns) {
    DeadlineWorker worker;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    EXPECT_EQ(worker.run(heldUntil(released, kAudioStatusOK), kShort), kAudioStatusTimedOut);

    bool ranWhileBusy = false;
    const auto turnedAway = [&] {
        ranWhileBusy = true;
        return kAudioStatusOK;
    };
    EXPECT_EQ(worker.run(turnedAway, kAmple), kAudioStatusBusy);
    EXPECT_EQ(worker.run(turnedAway, kAmple), kAudioStatusBusy);

    release.set_value();
    EXPECT_EQ(runOnceFree(worker, kAudioStatusBadDevice), kAudioStatusBadDevice);
    EXPECT_FALSE(ranWhileBusy);
}

// Tearing the worker down must not wait for a call stuck in a sound system,
// nor free what that call still uses.
TEST(DeadlineWorker, DestructionWhileACallIsOutReturnsAndLeavesTheCallItsState) {
    struct State {
        std::promise<void> gone;
        ~State() { gone.set_value(); }
    };
    auto state = std::make_shared<State>();
    std::future<void> stateGone = state->gone.get_future();
    const std::weak_ptr<State> watched = state;

    std::promise<void> release, entered, tornDown;
    const std::shared_future<void> released = release.get_future().share();
    std::future<void> callEntered = entered.get_future(), workerGone = tornDown.get_future();
    auto worker = std::make_unique<DeadlineWorker>();
    auto stuck = [state = std::move(state), released, &entered] {
        entered.set_value();
        released.wait();
        return kAudioStatusOK;
    };
    EXPECT_EQ(worker->run(std::move(stuck), kShort), kAudioStatusTimedOut);
    callEntered.wait();  // out in the call, not merely posted

    // Torn down on a thread of its own, so that a destructor that waits for
    // the call fails the test instead of hanging it.
    std::thread teardown([&] {
        worker.reset();
        tornDown.set_value();
    });
    EXPECT_EQ(workerGone.wait_for(kAmple), std::future_status::ready) << "destruction waited for the call";
    EXPECT_FALSE(watched.expired()) << "the call's state went with the worker";
    release.set_value();
    teardown.join();
    EXPECT_EQ(stateGone.wait_for(kAmple), std::future_status::ready)
        << "the call's state outlived the call";
}
