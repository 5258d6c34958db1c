/*
 * Manages the per-user folder of sent fax documents kept for sending again. KeepDocument stores
 * each one as "<id>.tif" by hard link or by a private copy made in CopyFile; DocumentHash gives
 * the SHA-256 of a file's content; RemoveOldKeptDocuments prunes the folder by modification time.
 * SentKeepDays and DefaultSentFolder supply how long documents are kept and where.
 */
#include "journal/kept_documents.h"

#include "platform/known_folders.h"
#include "platform/profile.h"
#include "platform/unique_fd.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Accepts one or more decimal digits followed by ".tif": "12.tif" passes, while ".tif", "a1.tif"
// and "12.tiff" do not. Pruning relies on this to leave every other file in the folder alone.
bool IsKeptName(std::string_view name) {
    constexpr std::string_view kSuffix = ".tif";
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    for (char c : name.substr(0, name.size() - kSuffix.size())) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Copies into a new file made 0600; the partial file goes when the copy fails (a full disk).
bool CopyFile(const std::string& from, const std::string& to, std::string* cause) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        *cause = from + ": " + ErrnoText(errno);
        return false;
    }
    // O_EXCL fails when anything, a planted symbolic link included, already sits at the target,
    // and O_NOFOLLOW refuses a link, so the copy is never written through one; KeepDocument
    // unlinks an old file first.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        *cause = to + ": " + ErrnoText(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A read interrupted by a signal is retried rather than treated as an error.
            if (errno == EINTR) {
                continue;
            }
            *cause = from + ": " + ErrnoText(errno);
            ::unlink(to.c_str());
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            // A write that stores nothing is reported as ENOSPC, the full disk it most likely
            // means, and the partial copy is removed.
            if (w <= 0) {
                *cause = to + ": " + ErrnoText(w < 0 ? errno : ENOSPC);
                ::unlink(to.c_str());
                return false;
            }
            done += w;
        }
    }
    // fchmod gives the copy exactly 0600 whatever the umask took from the mode at creation, and
    // fsync puts it on disk before success is reported.
    if (::fchmod(out.get(), 0600) != 0 || ::fsync(out.get()) != 0) {
        *cause = to + ": " + ErrnoText(errno);
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

} // namespace

int SentKeepDays(std::u16string_view settingsPath) {
    const int days =
        ProfileGetInt(settingsPath, u"OPTIONS", kSentKeepDaysKey, kDefaultSentKeepDays);
    // A negative setting counts as 0, which keeps no documents.
    return days < 0 ? 0 : days;
}

std::string DefaultSentFolder() {
    const auto folder = UserDataFolder(false);
    return folder ? *folder + "/sent" : std::string();
}

std::optional<std::string> DocumentHash(const std::string& path) {
    // libsodium must be initialised before its hash functions are used; a failed initialisation
    // reports nothing, just like an unreadable file.
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        crypto_hash_sha256_update(&state, buffer, static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    // 32 digest bytes become 64 hex characters plus the terminating NUL.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

KeptDocument KeepDocument(const std::string& document, const std::string& folder, std::int64_t id,
                          bool mayLink) {
    KeptDocument kept;
    if (folder.empty()) {
        kept.cause = "there is no home folder to keep it in";
        return kept;
    }
    // chmod also runs when the folder already existed, so a folder left open to others is closed
    // again.
    if (!MakeFolders(folder, 0700) || ::chmod(folder.c_str(), 0700) != 0) {
        kept.cause = folder + ": " + ErrnoText(errno);
        return kept;
    }
    const std::string target = folder + "/" + std::to_string(id) + ".tif";
    // A file of an earlier journal that had the same id is no document of this send.
    ::unlink(target.c_str());
    struct stat st {};
    // A hard link shares the document's inode, so it is made only for a regular file owned by this
    // user with no group or other permission bits, which keeps the kept document private. When any
    // check fails, or link itself fails (for example across file systems), the content is copied
    // instead.
    if (mayLink && ::stat(document.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        ::link(document.c_str(), target.c_str()) == 0) {
        kept.path = target;
        return kept;
    }
    if (CopyFile(document, target, &kept.cause)) {
        kept.path = target;
    }
    return kept;
}

void RemoveOldKeptDocuments(const std::string& folder, int keepDays, std::int64_t now) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // With keepDays 30 the limit is now minus 2592000 seconds, and files modified before it are
    // removed; keepDays 0 removes every matching file whatever its age.
    const std::int64_t limit = now - static_cast<std::int64_t>(keepDays) * 86400;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsKeptName(entry->d_name)) {
            continue;
        }
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW examines the entry itself, so a symbolic link named like a kept
        // document is neither followed nor removed, and only regular files of this user are
        // removed.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (keepDays == 0 || st.st_mtime < limit)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace lumi
