#include "platform/audio/DeadlineWorker.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

// The one call in hand and how far the thread has got with the calls posted.
struct DeadlineWorker::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    Call call;
    bool pending = false, busy = false, quit = false;
    std::uint64_t posted = 0, finished = 0;
    OSStatus result = kAudioStatusOK;
};

DeadlineWorker::DeadlineWorker(std::function<void()> onStart) : queue_(std::make_shared<Queue>()) {
    try {
        thread_ = std::thread(serve, queue_, std::move(onStart));
    } catch (const std::system_error&) {
        // No thread: every call answers kAudioStatusUnspecified.
    }
}

DeadlineWorker::~DeadlineWorker() {
    bool idle;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->quit = true;
        idle = !queue_->busy && !queue_->pending;
    }
    queue_->changed.notify_all();
    if (!thread_.joinable()) return;
    // A call still out is left to its end; the thread keeps what it uses
    // alive and ends after it, or with the process.
    if (idle)
        thread_.join();
    else
        thread_.detach();
}

OSStatus DeadlineWorker::run(Call call, std::chrono::milliseconds deadline) {
    if (!thread_.joinable()) return kAudioStatusUnspecified;
    std::unique_lock lock(queue_->mutex);
    if (queue_->busy || queue_->pending) return kAudioStatusBusy;
    queue_->call = std::move(call);
    queue_->pending = true;
    const std::uint64_t ticket = ++queue_->posted;
    queue_->changed.notify_all();
    if (!queue_->changed.wait_for(lock, deadline, [&] { return queue_->finished >= ticket; }))
        return kAudioStatusTimedOut;
    return queue_->result;
}

void DeadlineWorker::serve(std::shared_ptr<Queue> queue, std::function<void()> onStart) {
    if (onStart) onStart();
    onStart = nullptr;
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->changed.wait(lock, [&] { return queue->pending || queue->quit; });
        if (!queue->pending) return;
        Call call = std::move(queue->call);
        queue->pending = false;
        queue->busy = true;
        lock.unlock();
        const OSStatus result = call();
        call = nullptr;  // what it holds goes on this thread, outside the lock
        lock.lock();
        queue->result = result;
        queue->busy = false;
        ++queue->finished;
        queue->changed.notify_all();
    }
}
