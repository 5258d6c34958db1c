/*
 * Runs the program's windowless start-up and exit steps around the settings store. RunStartUpSteps
 * switches to the desktop user, loads settings and language through LoadSettings with ReadOptions,
 * moves into the program folder and prepares the session's counters, logo and tiffcp path.
 * ChangeSettings and RunExitSettingsStep write the settings back through UpdateSettings and
 * WriteSettingsBack. AbsoluteFromStartFolder resolves against whatever directory is current, so it
 * gives the start folder only before RunStartUpSteps changes it.
 */
#include "core/startup.h"

#include "core/dialog_texts.h"
#include "core/settings_store.h"
#include "platform/desktop_identity.h"
#include "platform/module_folder.h"
#include "platform/unicode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

std::string AbsoluteFromStartFolder(const std::string& path) {
    // Absolute paths and the empty path come back unchanged; a relative one is resolved against
    // the current directory, and if that fails it is returned as given.
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::optional<std::string> WhyFileCannotBeOpened(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the descriptor serves only
    // for fstat and is closed at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    struct stat st {};
    // A folder opens read-only without error, so it is caught here and reported with the EISDIR
    // message.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) {
        return std::string(std::strerror(EISDIR));
    }
    return std::nullopt;
}

void NameLogoAfterLanguage(FaxSession& session, LanguageTable& table) {
    session.logoPath = LogoPathForLanguage(session.logoPath, GetLanguageCode(table));
}

SettingsPreset RunStartUpSteps(AppContext& context, FaxSession& session,
                               std::u16string_view modulePath, LanguageTable& table) {
    // Before any user folder is resolved: the settings and the language file are the desktop
    // user's even when the print system started us as root.
    ImpersonateDesktopUser();
    SettingsPreset preset;
    // The return value is not used; what became of the office preset comes back through preset.
    LoadSettings(modulePath, &context, kSettingsFileName, ReadOptions, &session, table, &preset);
    if (!context.moduleFolder.empty()) {
        // A failed chdir is ignored, leaving the program in the folder it was started in.
        [[maybe_unused]] const int changed = ::chdir(Utf16ToUtf8(context.moduleFolder).c_str());
    }
    session.sourceImagesSeen = 0;
    session.sourceImageCount = 0;
    session.attempts = 2;
    NameLogoAfterLanguage(session, table);
    session.tiffcpPath = FindProgram(context.moduleFolder, "tiffcp");
    return preset;
}

std::string SettingsPresetProblemText(const SettingsPreset& preset) {
    if (preset.problem.empty()) {
        return {};
    }
    return "the preset settings " + preset.path + " were not used: " + preset.problem +
           "; the settings start from the defaults";
}

SettingsWriteResult RunExitSettingsStep(AppContext& context) {
    return WriteSettingsBack(context);
}

SettingsWriteResult ChangeSettings(AppContext& context, const std::function<bool()>& change,
                                   LanguageTable& table) {
    // sealed starts true so that when change returns false and PutSettings never runs,
    // passwordUnsealed stays false.
    bool sealed = true;
    bool changed = false;
    SettingsWriteResult result = UpdateSettings(context.configPath, [&](ProfileDocument& doc) {
        // The records are first refreshed from the file as it is under the lock, so change works
        // on what other processes wrote; the logo is renamed because the language read may differ.
        ReadSettingsFrom(doc, context);
        if (context.faxSession) {
            NameLogoAfterLanguage(*context.faxSession, table);
        }
        changed = change();
        if (changed) {
            // Only when change returns true are the settings put into doc; otherwise doc keeps the
            // content as read.
            sealed = PutSettings(doc, context);
        }
    });
    result.passwordUnsealed = !sealed;
    return result;
}

} // namespace lumi
