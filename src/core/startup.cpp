#include "core/startup.h"

#include "core/dialog_texts.h"
#include "core/settings_store.h"
#include "platform/desktop_identity.h"
#include "platform/module_folder.h"
#include "platform/unicode.h"

#include <unistd.h>

namespace lumi {

void NameLogoAfterLanguage(FaxSession& session, LanguageTable& table) {
    session.logoPath = LogoPathForLanguage(session.logoPath, GetLanguageCode(table));
}

void RunStartUpSteps(AppContext& context, FaxSession& session, std::u16string_view modulePath,
                     LanguageTable& table) {
    // Before any user folder is resolved: the settings and the language file are the desktop
    // user's even when the print system started us as root.
    ImpersonateDesktopUser();
    LoadSettings(modulePath, &context, kSettingsFileName, ReadOptions, &session, table);
    if (!context.moduleFolder.empty()) {
        [[maybe_unused]] const int changed = ::chdir(Utf16ToUtf8(context.moduleFolder).c_str());
    }
    session.sourceImagesSeen = 0;
    session.sourceImageCount = 0;
    session.attempts = 2;
    NameLogoAfterLanguage(session, table);
    session.tiffcpPath = FindProgram(context.moduleFolder, "tiffcp");
}

SettingsWriteResult RunExitSettingsStep(AppContext& context) {
    return WriteSettingsBack(context);
}

SettingsWriteResult ChangeSettings(AppContext& context, const std::function<bool()>& change,
                                   LanguageTable& table) {
    bool sealed = true;
    bool changed = false;
    SettingsWriteResult result = UpdateSettings(context.configPath, [&](ProfileDocument& doc) {
        ReadSettingsFrom(doc, context);
        if (context.faxSession) {
            NameLogoAfterLanguage(*context.faxSession, table);
        }
        changed = change();
        if (changed) {
            sealed = PutSettings(doc, context);
        }
    });
    result.passwordUnsealed = !sealed;
    return result;
}

} // namespace lumi
