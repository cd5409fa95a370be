#pragma once
// Runs calls one at a time on a thread of its own and waits for each at most
// a deadline, so that the caller can give up on one that does not come back
// (a sound server that hangs keeps its client library waiting without end).
//
// A call that runs over its deadline answers kAudioStatusTimedOut and goes on
// to its end; until it returns, every later call answers kAudioStatusBusy
// without running. Destroying the worker while a call is still out leaves the
// thread to it: the call and what it captured stay alive until it returns,
// and the thread ends then, or with the process.
//
// Main thread only: run() and the destructor are not for concurrent use.

#include "hal/AudioHardware.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class DeadlineWorker {
public:
    using Call = std::function<OSStatus()>;

    // onStart runs first on the worker's thread, before any call: what the
    // thread should be like (its scheduling, say) for what its calls create.
    // Without a thread (the system refused one) every run answers
    // kAudioStatusUnspecified.
    explicit DeadlineWorker(std::function<void()> onStart = {});
    ~DeadlineWorker();

    DeadlineWorker(const DeadlineWorker&) = delete;
    DeadlineWorker& operator=(const DeadlineWorker&) = delete;

    // Runs call on the worker's thread and answers its status, or
    // kAudioStatusTimedOut once deadline has passed without one, or
    // kAudioStatusBusy while an earlier call that ran over is still out.
    OSStatus run(Call call, std::chrono::milliseconds deadline);

private:
    struct Queue;

    static void serve(std::shared_ptr<Queue> queue, std::function<void()> onStart);

    std::shared_ptr<Queue> queue_;  // shared with the thread, which may outlive us
    std::thread thread_;
};
