#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi::capture {

inline constexpr std::string_view kDefaultSpoolRoot = "/var/spool/lumidesk";

// The spool root a device URI names (its query, see SettingsFromDeviceUri, aside): "kestro:"
// (or no URI) is the default root, "kestro:/path" that path without a trailing '/'. Nothing for
// another scheme, a relative path, "//", or a path with anything but letters, digits, '/', '_' and
// '-' (a '.' would spoil the page counts of the job entries, and ".." would leave the root).
std::optional<std::string> SpoolRootFromDeviceUri(const char* uri);

inline constexpr int kDefaultPageLimit = 500;

// What a queue's device URI sets: its spool root and, from an optional query "?pages=N"
// (1 to 999999), the most pages a job may have.
struct DeviceSettings {
    std::string root;
    int pageLimit = kDefaultPageLimit;
};

// The settings of "kestro:[/path][?pages=N]"; nothing when the path is refused (as by
// SpoolRootFromDeviceUri) or the query is anything else.
std::optional<DeviceSettings> SettingsFromDeviceUri(const char* uri);

struct UserFolder {
    int fd = -1; // opened O_DIRECTORY, owned by the caller
    std::string path;
    std::string error;      // set when fd < 0
    bool transient = false; // the error may pass (disk full)
    bool rootWrong = false; // the spool root itself is unusable: no job can be taken
};

// Opens "<root>/<uid>", creating it (and the root) when missing. A root made here gets mode
// 0755 set explicitly (and, when asRoot, the owner root:root), whatever the umask. When asRoot,
// a new folder is handed to uid:gid. The folder is accepted only as a real folder (not a
// symlink) owned by uid with mode 0700; the root only as a real folder, and when asRoot only
// one of root's with mode 0755, so that every user's agent can reach its own folder and nobody
// else can write there.
UserFolder OpenUserFolder(const std::string& root, uid_t uid, gid_t gid, bool asRoot);

// Makes the spool root what the backend accepts: a folder of root:root with mode 0755, created
// when missing (its parent must exist). Owner and mode are put right only on a real folder; a
// symlink or anything but a folder is refused and never followed. Nothing when the root is right
// now, else why it cannot be.
std::optional<std::string> RepairSpoolRoot(const std::string& root);

} // namespace lumi::capture
