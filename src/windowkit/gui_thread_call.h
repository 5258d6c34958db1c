#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace lumi {

// Runs fn on the thread of `window` and returns when it has run: directly when called there,
// otherwise as a blocking queued call, so that a worker's change to a window is done when the
// worker goes on. The window's thread must be handling events (its dialog loop) meanwhile.
template <class Fn> void CallOnWindowThread(QObject& window, Fn&& fn) {
    if (QThread::currentThread() == window.thread()) {
        std::forward<Fn>(fn)();
    } else {
        QMetaObject::invokeMethod(&window, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
}

} // namespace lumi
