#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi::capture {

// The account a print job is rendered for.
struct PrintAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

inline constexpr uid_t kFirstPersonUid = 1000;
inline constexpr uid_t kNobodyUid = 65534;

// The account of a job's user name: only a person's account (uid >= 1000, not nobody) may
// receive print jobs; system accounts, nobody and unknown names get nothing.
std::optional<PrintAccount> FindPrintAccount(std::string_view userName);

// Drops the process to the account for good: supplementary groups, gid and uid (real,
// effective and saved), then checks that they stuck and that root cannot be regained.
bool DropToAccount(const PrintAccount& account);

} // namespace lumi::capture
