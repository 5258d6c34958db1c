#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace lumi {

// The longest pause between two readings of one send.
inline constexpr std::int64_t kLongestFollowUpPauseMs = 10 * 60 * 1000;
// A send is followed for this long after it started; then nobody asks for it any more.
inline constexpr std::int64_t kFollowUpSeconds = 7 * 24 * 60 * 60;

// The pause that follows pauseMs: twice as long, at most kLongestFollowUpPauseMs, never shorter
// than baseMs.
std::int64_t NextFollowUpPause(std::int64_t pauseMs, std::int64_t baseMs);

// Whether a send that started at startedSeconds (Unix seconds) is still followed at nowMs.
bool StillFollowed(std::int64_t startedSeconds, std::int64_t nowMs);

// When each followed send is read next. A send met for the first time is due at once; after each
// reading it waits a pause that starts at the base (the pause between the status readings of the
// Fax sending window) and doubles up to kLongestFollowUpPauseMs. Times are milliseconds of one
// clock.
class FollowUpSchedule {
public:
    explicit FollowUpSchedule(std::int64_t basePauseMs);

    // A new base (the settings changed); pauses already reached are kept.
    void setBase(std::int64_t basePauseMs);
    std::int64_t base() const { return base_; }

    bool due(std::int64_t sendId, std::int64_t nowMs) const;
    // A reading of sendId was taken (or tried) at nowMs. slowDown: the service asked to be asked
    // less often, which doubles the pause once more.
    void read(std::int64_t sendId, std::int64_t nowMs, bool slowDown = false);
    // The pause sendId waits after its last reading; 0 before its first.
    std::int64_t pauseOf(std::int64_t sendId) const;
    // A send that has ended is no longer followed.
    void forget(std::int64_t sendId) { entries_.erase(sendId); }
    // Sends no longer followed are dropped.
    void keepOnly(const std::vector<std::int64_t>& sendIds);
    // The earliest time a known send is due; nothing when none is known.
    std::optional<std::int64_t> nextDue() const;

private:
    struct Entry {
        std::int64_t next = 0;
        std::int64_t pause = 0;
    };
    std::int64_t base_;
    std::map<std::int64_t, Entry> entries_;
};

} // namespace lumi
