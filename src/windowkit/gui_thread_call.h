#pragma once

#include "windowkit/thread_handoff.h"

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
        QMetaObject::invokeMethod(&window, MarkedCall([&fn]() { fn(); }),
                                  Qt::BlockingQueuedConnection);
        handoff::TakeOver(); // what fn did on the window's thread
    }
}

// Queues fn to run on the thread of `window` once its loop runs, and returns at once: a worker
// tells its window something without waiting for it.
template <class Fn> void PostToWindowThread(QObject& window, Fn&& fn) {
    QMetaObject::invokeMethod(&window, MarkedCall(std::forward<Fn>(fn)), Qt::QueuedConnection);
}

} // namespace lumi
