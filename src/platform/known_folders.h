#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumi {

// The user a thread acts for. A thread acts for the process's own user unless it was given
// another identity (desktop identity); the folders below always resolve for the thread's user.
struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string home;
};

// Gives the calling thread another user's folders, or (nullopt) its process's own again.
void SetThreadIdentity(std::optional<UserIdentity> identity);
// The identity the calling thread was given, if any.
const std::optional<UserIdentity>& ThreadIdentity();

// Folders of the thread's user, as UTF-8 paths without a trailing '/'. Nothing when they cannot be
// had. With an identity of its own the thread ignores the process's environment ($HOME, $XDG_*),
// which describes the process's user.
std::optional<std::string> ProfileFolder();
// $XDG_CONFIG_HOME/lumidesk (default ~/.config/lumidesk); created with mode 0700 when create is
// set.
std::optional<std::string> ApplicationDataFolder(bool create);
// The system's configuration folders of this program, most important first: "<dir>/lumidesk" for
// each absolute entry of $XDG_CONFIG_DIRS, or /etc/xdg/lumidesk when it names none. A thread with
// an identity of its own takes the default: the variable is the process's.
std::vector<std::string> SystemConfigFolders();
// $XDG_DATA_HOME/lumidesk (default ~/.local/share/lumidesk); created with mode 0700 when create is
// set.
std::optional<std::string> UserDataFolder(bool create);
// The XDG documents folder (user-dirs.dirs), else ~/Documents when it exists, else the home folder.
std::optional<std::string> DocumentsFolder();
// A folder only this user can use, ending with '/': $XDG_RUNTIME_DIR when set, else
// /tmp/lumidesk-<uid>/, created 0700; refused when it exists and is not a folder of this user's
// with no access for others.
std::optional<std::string> TempFolder();

// TempFolder, or why there is none, in words that name the folder and the cause.
struct TempFolderResult {
    std::optional<std::string> path;
    std::string problem;
};
TempFolderResult FindTempFolder();

// The home folder of a user from the user database; nothing when there is no entry with an
// absolute home.
std::optional<std::string> HomeOfUser(uid_t uid);

// Creates path and its missing parents with the given mode; true when path is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

} // namespace lumi
