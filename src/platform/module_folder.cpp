/*
 * Finds the folder that holds a program file and looks up executables by name, first in a given
 * folder and then along PATH. It converts between the UTF-16 paths its callers use and the UTF-8
 * paths the system calls take.
 */
#include "platform/module_folder.h"

#include "platform/unicode.h"

#include <cstdlib>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::u16string ModuleFolder(std::u16string_view modulePath) {
    std::string path;
    if (modulePath.empty()) {
        char buf[PATH_MAX];
        // readlink does not end its text with a NUL, so the returned length n bounds the path; one
        // byte of the buffer is left unused.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) {
            return {};
        }
        path.assign(buf, static_cast<std::size_t>(n));
    } else {
        path = Utf16ToUtf8(modulePath);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/usr/bin/lumi" gives "/usr/bin/"; a path without any '/' gives empty.
    return Utf8ToUtf16(path.substr(0, slash + 1));
}

std::u16string FindProgram(std::u16string_view folder, std::string_view name) {
    std::string local = Utf16ToUtf8(folder);
    if (!local.empty() && local.back() != '/') {
        local += '/';
    }
    local += name;
    // With an empty folder the bare name is not tried, so only PATH is searched.
    if (!folder.empty() && IsExecutableFile(local)) {
        return Utf8ToUtf16(local);
    }
    const char* env = std::getenv("PATH");
    const std::string_view paths = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // "<=" lets the last entry be visited, including the empty one after a trailing ':', which is
    // skipped like relative entries.
    while (start <= paths.size()) {
        auto end = paths.find(':', start);
        if (end == std::string_view::npos) {
            end = paths.size();
        }
        const std::string_view dir = paths.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + std::string(name);
            if (IsExecutableFile(candidate)) {
                return Utf8ToUtf16(candidate);
            }
        }
        start = end + 1;
    }
    return {};
}

} // namespace lumi
