/*
 * Serialises read-modify-write updates of a file among threads and processes by taking an flock on
 * a ".<name>.lock" file beside the real target before reading. WriteTargetOf first resolves a
 * symbolic link to the file it leads to, refusing links that cannot be written through. The lock,
 * the read and the atomic replacement therefore all act on the same file.
 */
#include "platform/locked_update.h"

#include "platform/file_io.h"
#include "platform/file_lock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // "file" gives ".", "/file" gives "/", and "/a/b" gives "/a".
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LockPathOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For example, "/a/b.ini" is locked through "/a/.b.ini.lock".
    return FolderOf(path) + "/." + name + ".lock";
}

std::string ErrorText(int error, const char* fallback) {
    // Callers clear errno before each step, so 0 means the step failed without setting it and the
    // fallback words are used.
    return error != 0 ? std::strerror(error) : fallback;
}

} // namespace

std::optional<std::string> WriteTargetOf(const std::string& path, std::string& cause) {
    struct stat st {};
    // A path that cannot be lstat'ed (such as a file not made yet) or that is not a link is
    // written directly.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        cause = "it is a symbolic link to a file that does not exist";
        return std::nullopt;
    }
    const std::string target = resolved;
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cause = "it is a symbolic link to " + target + ", which is not a regular file";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        cause = "it is a symbolic link to " + target + ", a file of another user";
        return std::nullopt;
    }
    // The new content is renamed into the target's folder: someone else who may change that
    // folder could swap the file under us.
    const std::string folder = FolderOf(target);
    // Root-owned folders also pass, as long as neither the group nor others may write to them.
    if (::stat(folder.c_str(), &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        cause = "it is a symbolic link into " + folder + ", a folder that others may change";
        return std::nullopt;
    }
    return target;
}

FileUpdateResult UpdateFileLocked(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::optional<std::string>& current)>&
        change) {
    FileUpdateResult result;
    const auto target = WriteTargetOf(path, result.cause);
    if (!target) {
        return result;
    }
    errno = 0;
    // The lock is on the resolved target, so updates through a link and through the file itself
    // share one lock; it is held until this function returns.
    const auto lock = FileLock::Acquire(LockPathOf(*target));
    if (!lock) {
        result.cause = ErrorText(errno, "its lock could not be taken");
        return result;
    }
    std::optional<std::string> current;
    struct stat st {};
    // A missing file leaves current empty, so change sees nothing and may create the file.
    if (::lstat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            result.cause = "not a regular file";
            return result;
        }
        errno = 0;
        current = ReadWholeFile(*target);
        if (!current) {
            // Never replace a file we could not read whole.
            result.cause = "it could not be read (" + ErrorText(errno, "too large") + ")";
            return result;
        }
    }
    const auto next = change(current);
    // change declining to write still counts as success, because the file already holds what is
    // wanted.
    if (!next) {
        result.written = true;
        return result;
    }
    AtomicWriteOptions options;
    options.removeStale = true;
    errno = 0;
    if (!WriteFileAtomically(*target, *next, options)) {
        result.cause = ErrorText(errno, "the file could not be written");
        return result;
    }
    result.written = true;
    return result;
}

} // namespace lumi
