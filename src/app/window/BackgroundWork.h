#pragma once
// Work that may wait on the file system (reading a program, opening a sound
// file) on a thread of its own, its result handed to a call on the window's
// thread. Once the owner is gone, results still to come are dropped: the
// thread ends on its own, whatever it waits for.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

class BackgroundWork {
public:
    BackgroundWork() : receiver_(std::make_unique<QObject>()), inbox_(std::make_shared<Inbox>()) {
        inbox_->receiver = receiver_.get();
    }
    ~BackgroundWork() {
        std::lock_guard lock(inbox_->mutex);
        inbox_->receiver = nullptr;
    }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // `done` runs on the owner's thread, from its event loop.
    template <class Result>
    void run(std::function<Result()> work, std::function<void(Result&)> done) {
        auto task = [inbox = inbox_, work = std::move(work), done = std::move(done)] {
            auto result = std::make_shared<Result>(work());
            std::lock_guard lock(inbox->mutex);
            if (inbox->receiver)
                QMetaObject::invokeMethod(inbox->receiver, [done, result] { done(*result); }, Qt::QueuedConnection);
        };
        try {
            std::thread(task).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the work is done here rather than not at all.
            task();
        }
    }

private:
    struct Inbox {
        std::mutex mutex;
        QObject* receiver = nullptr;  // null once the owner is gone
    };
    std::unique_ptr<QObject> receiver_;  // its pending calls go with it
    std::shared_ptr<Inbox> inbox_;
};
