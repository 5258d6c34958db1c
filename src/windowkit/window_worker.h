#pragma once

#include "windowkit/gui_thread_call.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumi {

// The worker thread of a progress window. The worker reaches the window only through call(), a
// blocking call on the window's thread; once the window has closed those calls do nothing, so the
// worker runs to its end without a window to serve it.
class WindowWorker {
public:
    explicit WindowWorker(QObject& window) : window_(window) {}
    ~WindowWorker();
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // Runs work on a new thread. When it has returned, onFinished runs on the window's thread
    // (queued, so the worker never waits for it), unless the window has closed by then.
    void start(std::function<void()> work, std::function<void()> onFinished);

    // Worker thread: runs fn on the window's thread and returns when it has run.
    template <class Fn> void call(Fn&& fn) {
        if (closed_.load()) {
            return;
        }
        CallOnWindowThread(window_, [&]() {
            if (!closed_.load()) {
                fn();
            }
        });
    }

    // Window thread: the window has closed; from now on the worker's calls do nothing.
    void close() { closed_.store(true); }
    bool closed() const { return closed_.load(); }

    // Window thread: waits until the work has returned and joins the thread. A call the worker
    // made before it saw the window closed is still answered meanwhile, so the worker cannot hang
    // on it.
    void finish();

    std::thread* thread() { return &thread_; }

private:
    QObject& window_;
    std::thread thread_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable returned_;
    bool done_ = false;
};

} // namespace lumi
