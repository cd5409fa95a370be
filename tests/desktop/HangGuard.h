#pragma once
// Ends the test process with a failure if what it guards is still running
// after a generous limit: a hang becomes a failure that says where, rather
// than a run that never ends. It measures nothing.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace testing_support {

class HangGuard {
public:
    HangGuard(std::chrono::seconds limit, std::string what) : what_(std::move(what)), thread_([this, limit] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "hang: %s did not return within %lld s\n", what_.c_str(),
                         static_cast<long long>(limit.count()));
            _exit(1);
        }
    }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace testing_support
