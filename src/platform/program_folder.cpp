/*
 * Finds a program's resource folder. It first gives the module folder a trailing '/' and returns
 * it at once when lang.ini is a regular file there. Otherwise, when the folder is a bin/ or
 * libexec/lumidesk/ folder under some prefix, it returns that prefix's share/lumidesk/ if that is
 * a folder. In every other case it returns the module folder with its '/'.
 */
#include "platform/program_folder.h"

#include "platform/unicode.h"

#include <sys/stat.h>

namespace lumi {

namespace {

constexpr std::string_view kLanguageFile = "lang.ini";
constexpr std::string_view kProgramsFolder = "bin/";
constexpr std::string_view kHelpersFolder = "libexec/lumidesk/";
constexpr std::string_view kInstalledResources = "share/lumidesk/";

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::u16string ProgramFolder(std::u16string_view moduleFolder) {
    if (moduleFolder.empty()) {
        return {};
    }
    std::string folder = Utf16ToUtf8(moduleFolder);
    if (folder.back() != '/') {
        folder += '/';
    }
    if (IsFile(folder + std::string(kLanguageFile))) {
        return Utf8ToUtf16(folder);
    }
    // "<prefix>/bin/" or "<prefix>/libexec/lumidesk/", with a prefix (possibly "/") above it.
    const auto within = [&folder](std::string_view below) {
        // The '/' before the suffix keeps "mybin/" from counting; "/bin/" itself passes with
        // prefix "/", giving "/share/lumidesk/".
        return folder.size() > below.size() && folder.ends_with(below) &&
               folder[folder.size() - below.size() - 1] == '/';
    };
    const std::size_t below = within(kProgramsFolder)  ? kProgramsFolder.size()
                              : within(kHelpersFolder) ? kHelpersFolder.size()
                                                       : 0;
    if (below > 0) {
        // Example: "/usr/bin/" keeps "/usr/", so resources is "/usr/share/lumidesk/".
        const std::string prefix = folder.substr(0, folder.size() - below);
        const std::string resources = prefix + std::string(kInstalledResources);
        if (IsFolder(resources)) {
            return Utf8ToUtf16(resources);
        }
    }
    return Utf8ToUtf16(folder);
}

} // namespace lumi
