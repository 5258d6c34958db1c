/*
 * Builds the names of a conversion's files from a work base of profile folder and process id. It
 * also recognises this process's own final document by name alone, and resolves the real folder of
 * a path.
 */
#include "conversion/conversion_files.h"

#include "platform/unicode.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace lumi {

std::string WorkBasePath(const std::string& profileFolder, pid_t pid) {
    std::string base = profileFolder;
    // Trailing slashes are dropped, and a bare "/" is emptied so that the root gives "/tosend-42",
    // not "//tosend-42". Likewise "/home/u/" gives "/home/u/tosend-42".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        base.clear();
    }
    return base + "/tosend-" + std::to_string(pid);
}

std::string PageStripName(const std::string& imagePath, std::uint32_t k) {
    return imagePath + "_" + std::to_string(k);
}

std::string PageTiffName(const std::string& imagePath, std::uint32_t k) {
    return PageStripName(imagePath, k) + ".tif";
}

std::string EntryDocumentName(const std::string& workBase, std::int64_t entry) {
    return workBase + "_res_" + std::to_string(entry) + ".tif";
}

std::string FinalDocumentName(const std::string& workBase, std::int64_t total) {
    return workBase + "_res__" + std::to_string(total) + ".tif";
}

bool IsOwnFinalDocument(std::u16string_view path) {
    const std::string text = Utf16ToUtf8(path);
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string name = text.substr(slash + 1);
    // The name must be this stem, at least one digit, then ".tif". "tosend-42_res__7.tif" passes,
    // "tosend-42_res__.tif" fails, and an entry document "tosend-42_res_7.tif" fails on the stem.
    const std::string stem = "tosend-" + std::to_string(::getpid()) + "_res__";
    if (name.compare(0, stem.size(), stem) != 0 || name.size() <= stem.size() + 4 ||
        name.compare(name.size() - 4, 4, ".tif") != 0) {
        return false;
    }
    for (std::size_t i = stem.size(); i < name.size() - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

std::string RealFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and "..", so two paths into one folder compare equal;
    // failure gives an empty string.
    if (!::realpath(folder.empty() ? "/" : folder.c_str(), resolved)) {
        return {};
    }
    return resolved;
}

} // namespace lumi
