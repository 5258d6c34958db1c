#pragma once

#include "platform/known_folders.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi {

// Lumidesk may run as root (started by the print system) while its files belong to the user at
// the desktop. A thread that needs the user's folders takes on the identity of the desktop shell
// of our login session: the shell's real uid, gid and supplementary groups become the thread's
// file-system identity, and its home the thread's folders (see known_folders.h).
//
// "Our login session" is the audit session (/proc/<pid>/sessionid) of this process. Processes
// started outside any audit session carry the unset id 4294967295; equal ids, the unset one
// included, are one session. A kernel without audit sessions (no sessionid files at all) has a
// single session for everyone.

// The desktop shell: a process whose name (base name of its executable, or its comm when the
// executable cannot be read) is one of gnome-shell, plasmashell, xfce4-session, xfdesktop,
// cinnamon, mate-session, lxqt-session, lxsession, budgie-wm, compared without regard to the case
// of A to Z.
bool IsDesktopShellName(std::string_view name);

// The identity of process pid when it is a live desktop shell of our session and its user has a
// passwd entry; nothing otherwise (also when any of its /proc files cannot be read). procRoot is
// where the process table is mounted.
std::optional<UserIdentity> FindExplorerToken(pid_t pid, const std::string& procRoot = "/proc");

// The identity of the first desktop shell of our session in the process table, in the order of
// the table; nothing when there is none.
std::optional<UserIdentity> FindDesktopUser(const std::string& procRoot = "/proc");

// Lets the calling thread act as the desktop user of our session. Silent: when the process is not
// privileged (it already is its user), when no shell is found, or when the identity cannot be
// taken on, the thread keeps the identity it had. Only the calling thread changes.
void ImpersonateDesktopUser(const std::string& procRoot = "/proc");

// Gives the calling thread the file-system identity (fsuid, fsgid, supplementary groups) and the
// folders of identity; all or nothing. False, with the thread unchanged, when the kernel refuses.
bool ImpersonateUser(const UserIdentity& identity);

// Returns the calling thread to the process's own file-system identity and folders; true when it
// acts as the process's user afterwards (false leaves the thread as it was).
//
// Linux copies a thread's credentials into the threads it starts: a thread started by an
// impersonating thread has the user's file-system identity but not the user's folders. A worker
// that is to act as the process calls this first.
bool EndImpersonation();

} // namespace lumi
