#include "windowkit/window_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>

namespace lumi {

WindowWorker::~WindowWorker() {
    finish();
}

void WindowWorker::start(std::function<void()> work, std::function<void()> onFinished) {
    thread_ = std::thread([this, work = std::move(work), onFinished = std::move(onFinished)]() {
        work();
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        returned_.notify_all();
        PostToWindowThread(window_, [this, onFinished]() {
            if (!closed_.load() && onFinished) {
                onFinished();
            }
        });
    });
}

void WindowWorker::finish() {
    close();
    if (!thread_.joinable()) {
        return;
    }
    for (;;) {
        // Answers a blocking call already on its way (it does nothing now that the window is
        // closed), then waits a little for the worker to return.
        QCoreApplication::sendPostedEvents(&window_, QEvent::MetaCall);
        std::unique_lock lock(mutex_);
        if (returned_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            break;
        }
    }
    thread_.join();
}

} // namespace lumi
