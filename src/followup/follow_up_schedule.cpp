/*
 * Keeps one entry per followed send in a map keyed by send id, holding when it is next due and the
 * pause it last waited. read() grows the pause through NextFollowUpPause and sets the next due
 * time from it; due() and nextDue() only consult the entries, and forget and keepOnly drop them. A
 * send with no entry counts as due.
 */
#include "followup/follow_up_schedule.h"

#include <algorithm>

namespace lumi {

std::int64_t NextFollowUpPause(std::int64_t pauseMs, std::int64_t baseMs) {
    // The base is clamped to 1 … kLongestFollowUpPauseMs, so a zero or negative setting still
    // yields a positive pause. With base 11000 the pauses run 11000, 22000, 44000, 88000, 176000,
    // 352000, then 600000, since 352000 is already at least half the longest pause.
    const std::int64_t base = std::clamp<std::int64_t>(baseMs, 1, kLongestFollowUpPauseMs);
    if (pauseMs < base) {
        return base;
    }
    return pauseMs >= kLongestFollowUpPauseMs / 2 ? kLongestFollowUpPauseMs : pauseMs * 2;
}

bool StillFollowed(std::int64_t startedSeconds, std::int64_t nowMs) {
    // Integer division drops the milliseconds, so the send is followed while fewer than
    // kFollowUpSeconds whole seconds have passed since it started.
    return nowMs / 1000 - startedSeconds < kFollowUpSeconds;
}

FollowUpSchedule::FollowUpSchedule(std::int64_t basePauseMs) : base_(basePauseMs) {}

void FollowUpSchedule::setBase(std::int64_t basePauseMs) {
    base_ = basePauseMs;
}

bool FollowUpSchedule::due(std::int64_t sendId, std::int64_t nowMs) const {
    const auto it = entries_.find(sendId);
    return it == entries_.end() || it->second.next <= nowMs;
}

void FollowUpSchedule::read(std::int64_t sendId, std::int64_t nowMs, bool slowDown) {
    Entry& entry = entries_[sendId];
    // The first pause is the base itself; each later one doubles the one before.
    entry.pause =
        entry.pause == 0 ? NextFollowUpPause(0, base_) : NextFollowUpPause(entry.pause, base_);
    if (slowDown) {
        entry.pause = NextFollowUpPause(entry.pause, base_);
    }
    entry.next = nowMs + entry.pause;
}

std::int64_t FollowUpSchedule::pauseOf(std::int64_t sendId) const {
    const auto it = entries_.find(sendId);
    return it == entries_.end() ? 0 : it->second.pause;
}

void FollowUpSchedule::keepOnly(const std::vector<std::int64_t>& sendIds) {
    // A linear search of the list for each entry; any entry whose id is missing from sendIds is
    // erased.
    std::erase_if(entries_, [&sendIds](const auto& entry) {
        return std::find(sendIds.begin(), sendIds.end(), entry.first) == sendIds.end();
    });
}

std::optional<std::int64_t> FollowUpSchedule::nextDue() const {
    std::optional<std::int64_t> earliest;
    for (const auto& [id, entry] : entries_) {
        if (!earliest || entry.next < *earliest) {
            earliest = entry.next;
        }
    }
    return earliest;
}

} // namespace lumi
