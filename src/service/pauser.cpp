/*
 * Waits by sleeping in short slices on the steady clock, and checks the window flag before each
 * slice.
 */
#include "service/pauser.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumi {

void SteadyPauser::pause(int milliseconds, const SharedFlag* windowOpen) {
    using Clock = std::chrono::steady_clock;
    // A negative duration is clamped to zero, so the loop never runs and pause returns at once.
    const auto until = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    // Short slices keep Close responsive without a busy wait.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        if (windowOpen && !*windowOpen) {
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - now));
    }
}

} // namespace lumi
