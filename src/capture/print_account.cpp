/*
 * Maps a job's user name to an account through the password database, refusing names below the
 * first person uid and nobody, and switches the process to such an account for good, reading every
 * id back to confirm the switch.
 */
#include "capture/print_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace lumi::capture {

std::optional<PrintAccount> FindPrintAccount(std::string_view userName) {
    if (userName.empty()) {
        return std::nullopt;
    }
    const std::string name(userName);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Any lookup failure counts as no account, including a record too large for the 16 KiB buffer.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    if (found->pw_uid < kFirstPersonUid || found->pw_uid == kNobodyUid) {
        return std::nullopt;
    }
    return PrintAccount{found->pw_name, found->pw_uid, found->pw_gid};
}

bool DropToAccount(const PrintAccount& account) {
    if (::initgroups(account.name.c_str(), account.gid) != 0 ||
        ::setresgid(account.gid, account.gid, account.gid) != 0 ||
        ::setresuid(account.uid, account.uid, account.uid) != 0) {
        return false;
    }
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    // Reading all three ids back catches a set call that reported success without changing each of
    // them.
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) {
        return false;
    }
    if (ruid != account.uid || euid != account.uid || suid != account.uid || rgid != account.gid ||
        egid != account.gid || sgid != account.gid) {
        return false;
    }
    // With every id dropped, going back to root must fail.
    return ::setuid(0) != 0 && ::seteuid(0) != 0;
}

} // namespace lumi::capture
