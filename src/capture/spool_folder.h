#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi::capture {

inline constexpr std::string_view kDefaultSpoolRoot = "/var/spool/lumidesk";

// The spool root a device URI names: "kestro:" (or no URI) is the default root, "kestro:/path"
// that path without a trailing '/'. Nothing for another scheme, a relative path, "//", or a path
// with anything but letters, digits, '/', '_' and '-' (a '.' would spoil the page counts of the
// job entries, and ".." would leave the root).
std::optional<std::string> SpoolRootFromDeviceUri(const char* uri);

struct UserFolder {
    int fd = -1; // opened O_DIRECTORY, owned by the caller
    std::string path;
    std::string error;      // set when fd < 0
    bool transient = false; // the error may pass (disk full)
};

// Opens "<root>/<uid>", creating it (and the root, 0755) when missing. When asRoot, a new
// folder is handed to uid:gid. The folder is accepted only as a real folder (not a symlink)
// owned by uid with mode 0700; the root only as a real folder, and when asRoot one of root's
// that nobody else may write.
UserFolder OpenUserFolder(const std::string& root, uid_t uid, gid_t gid, bool asRoot);

} // namespace lumi::capture
