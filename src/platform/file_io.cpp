/*
 * File helpers built on raw descriptors: bounded whole-file reads, complete writes, and atomic
 * replacement through a temporary in the same folder. WriteFileAtomically names its temporary
 * ".<name>.<pid>.XXXXXX", writes and fsyncs it, then renames it over the target. Before that it
 * can sweep older temporaries through RemoveStaleTemporaries, which maps each name back to its
 * writer's pid. RemoveStaleFiles then deletes those whose writer is gone, or, for names without a
 * pid, those unchanged for an hour. Only regular files owned by the effective user are removed.
 */
#include "platform/file_io.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

// A temporary that has not changed for this long belongs to no write still going on.
constexpr std::time_t kStaleAfterSeconds = 3600;

// The six characters mkostemp puts in place of XXXXXX.
bool IsTempSuffix(std::string_view s) {
    // Exactly six ASCII letters or digits, the characters mkostemp substitutes: "a1B2c3" passes,
    // while "a1B2c" and "a1B2c-" do not.
    if (s.size() != 6) {
        return false;
    }
    for (char c : s) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

std::optional<pid_t> ParsePid(std::string_view digits) {
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Rejects empty text, trailing characters, and ids of zero or below; kill with such an id
    // would probe a process group rather than one process.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    // "/tmp/x" gives {"/tmp", "x"}, "/x" gives {"/", "x"}, and a bare "x" gives {".", "x"}.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

bool ProcessIsGone(pid_t pid) {
    // Only ESRCH counts as gone; EPERM means the process exists but is someone else's, so its
    // files stay.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleFiles(const std::string& folder,
                      const std::function<std::optional<pid_t>(std::string_view name)>& writerOf) {
    UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        return;
    }
    // The DIR takes ownership of the descriptor it is given, so it gets a duplicate; dirFd stays
    // usable for fstatat and unlinkat, and closedir closes only the duplicate.
    DIR* dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The callback picks the candidates: nothing skips the entry, 0 means no known writer, and
        // a positive pid names the writer.
        const auto writer = writerOf(name);
        if (!writer) {
            continue;
        }
        struct stat st {};
        // Not following links and requiring S_ISREG keeps links and special files out; the owner
        // check leaves other users' files alone.
        if (::fstatat(dirFd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        const bool stale =
            *writer > 0 ? ProcessIsGone(*writer) : now - st.st_mtime > kStaleAfterSeconds;
        if (stale) {
            ::unlinkat(dirFd.get(), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

void RemoveStaleTemporaries(const std::string& path) {
    const auto [folder, name] = SplitPath(path);
    // For "/data/conf.ini" the prefix is ".conf.ini.", which matches ".conf.ini.1234.Ab3dE9"
    // (writer 1234) as well as ".conf.ini.Ab3dE9" (no writer id).
    const std::string prefix = "." + name + ".";
    RemoveStaleFiles(folder, [&prefix](std::string_view entry) -> std::optional<pid_t> {
        if (entry.substr(0, prefix.size()) != prefix) {
            return std::nullopt;
        }
        entry.remove_prefix(prefix.size());
        if (IsTempSuffix(entry)) {
            return 0; // named before temporaries carried their writer's id
        }
        const auto dot = entry.find('.');
        if (dot == std::string_view::npos || !IsTempSuffix(entry.substr(dot + 1))) {
            return std::nullopt;
        }
        // The part between the prefix and the suffix must be a valid pid, or the entry is skipped.
        return ParsePid(entry.substr(0, dot));
    });
}

bool WriteAllBytes(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write that returns 0 sets no errno, so EIO gives the caller a reason.
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    // Non-blocking open: a FIFO in place of a file must not stall the reader; it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat st {};
    // Only regular files are read; a FIFO, device or directory yields nothing.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return ReadToEnd(fd.get(), maxBytes);
}

std::optional<std::string> ReadToEnd(int fd, std::size_t maxBytes) {
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // Going past maxBytes fails the whole read rather than truncating: with maxBytes 65536, a
        // 65537-byte file returns nothing.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            return std::nullopt;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symlinks, so a link to a regular file counts, but a directory does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const AtomicWriteOptions& options) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The pid in the name lets a later sweep tell whether the writer still runs: "conf.ini"
    // written by process 1234 gets ".conf.ini.1234.XXXXXX".
    std::string temp = folder + "/." + name + "." + std::to_string(::getpid()) + ".XXXXXX";
    // Runs before mkostemp, so this call's own temporary does not yet exist to be swept.
    if (options.removeStale) {
        RemoveStaleTemporaries(path);
    }

    mode_t mode = options.newFileMode;
    struct stat st {};
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing) {
        // Refuses to replace a directory, device or any other non-regular target.
        if (!S_ISREG(st.st_mode)) {
            return false;
        }
        // A replaced file keeps its permission bits, setuid, setgid and sticky included;
        // newFileMode applies only to files that did not exist.
        mode = st.st_mode & 07777;
    }

    // mkostemp replaces XXXXXX in temp and creates the file with mode 0600; fchmod below sets the
    // intended mode.
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    if (replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // A privileged writer keeps the file with its owner; anyone else cannot, and need not.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
    }
    // fsync makes the contents durable before the new name can point at them. close is checked
    // because it can report a deferred write error, and release() stops UniqueFd from closing the
    // descriptor a second time.
    const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAllBytes(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    // beforeRename gets a last chance to veto; on any failure the temporary is unlinked and the
    // target is left untouched.
    if (!written || (options.beforeRename && !options.beforeRename()) ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace lumi
