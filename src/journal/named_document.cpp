/*
 * Gives the service a document under a file name that carries its page count. The constructor
 * first clears the folders that sends killed earlier left in the temporary folder, then makes a
 * fresh private folder named after this process and puts a symbolic link
 * "document_res__<pages>.tif" in it. The destructor removes that folder. On any failure path stays
 * empty and problem says why.
 */
#include "journal/named_document.h"

#include "platform/file_io.h"
#include "platform/known_folders.h"
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "send-";

// Folders "send-<pid>-XXXXXX" of this user's sends that were killed before they could clean up; a
// folder of a send still running, or of another user, stays.
void RemoveFoldersOfEndedSends(const std::string& temp) {
    std::error_code error;
    for (fs::directory_iterator it(temp, error), last; !error && it != last; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(kFolderPrefix.size());
        const auto dash = rest.find('-');
        // Only names of the form "send-<pid>-" followed by exactly six characters, the part
        // mkdtemp fills in, are considered: "send-4242-a1B2c3" is, "send-4242-abc" is not.
        if (dash == std::string_view::npos || rest.size() - dash - 1 != 6) {
            continue;
        }
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
        struct stat st {};
        // from_chars must consume the whole pid part, so "send-12x-abcdef" is skipped. lstat keeps
        // a symbolic link named like a folder from counting as one, and the folder must belong to
        // this user and its process must be gone.
        if (ec != std::errc() || end != rest.data() + dash || pid <= 0 ||
            ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid() || !ProcessIsGone(pid)) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

} // namespace

NamedDocument::NamedDocument(const std::string& document, int pages) {
    const auto temp = FindTempFolder();
    if (!temp.path) {
        problem_ = temp.problem;
        return;
    }
    RemoveFoldersOfEndedSends(*temp.path);
    // Named after this process, so that a later send can tell it was left by a dead one.
    std::string pattern =
        *temp.path + std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700, so the link inside
    // it is private to this user.
    if (!::mkdtemp(pattern.data())) {
        problem_ = "cannot make a folder in " + *temp.path + ": " + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    const std::string link = folder_ + "/document_res__" + std::to_string(pages) + ".tif";
    // The link points at the document itself, so the document has to stay where it is for as long
    // as the object lives.
    if (::symlink(document.c_str(), link.c_str()) == 0) {
        path_ = link;
    } else {
        problem_ = "cannot link the document in " + folder_ + ": " + std::strerror(errno);
    }
}

NamedDocument::~NamedDocument() {
    // folder_ is empty when mkdtemp failed, so nothing is removed then; when the link failed, the
    // empty folder still goes.
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

} // namespace lumi
