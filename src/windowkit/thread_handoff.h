#pragma once

// Qt carries a queued call from one thread to another through its own locks. ThreadSanitizer
// cannot see those when Qt itself is not built with it, and would take everything the two threads
// share through the call for a race: MarkedCall tells it the order that Qt's hand-over gives.
// Outside ThreadSanitizer builds the marks are empty.
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMI_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(LUMI_THREAD_SANITIZER)
#define LUMI_THREAD_SANITIZER 1
#endif

#ifdef LUMI_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace lumi {

namespace handoff {

// One mark for every queued call of the process: at most one worker runs at a time, so ordering
// all of them together hides nothing.
inline char gOrder;

// Everything this thread did so far happens before what another thread does after TakeOver.
inline void HandOver() {
#ifdef LUMI_THREAD_SANITIZER
    __tsan_release(&gOrder);
#endif
}

inline void TakeOver() {
#ifdef LUMI_THREAD_SANITIZER
    __tsan_acquire(&gOrder);
#endif
}

} // namespace handoff

// A function object for QMetaObject::invokeMethod across threads. Qt takes it in on the calling
// thread (a copy or move, which hands over everything written so far, the call's own storage
// included); the window's thread takes over before it runs fn and hands back after; whichever
// thread lets the call go takes over before its storage is freed.
template <class Fn> class MarkedCall {
public:
    explicit MarkedCall(Fn fn) : fn_(std::move(fn)) {}
    MarkedCall(const MarkedCall& other) : fn_(other.fn_) { handoff::HandOver(); }
    MarkedCall(MarkedCall&& other) noexcept : fn_(std::move(other.fn_)) { handoff::HandOver(); }
    MarkedCall& operator=(const MarkedCall&) = delete;
    MarkedCall& operator=(MarkedCall&&) = delete;
    ~MarkedCall() { handoff::TakeOver(); }

    void operator()() {
        handoff::TakeOver();
        fn_();
        handoff::HandOver();
    }

private:
    Fn fn_;
};

} // namespace lumi
