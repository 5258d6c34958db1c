#include "core/settings_store.h"

#include "platform/ansi_codepage.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/module_folder.h"
#include "platform/profile.h"
#include "platform/program_folder.h"
#include "platform/secret_protection.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"

#include "platform/locked_update.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

constexpr std::u16string_view kSettingsSection = u"SETTINGS";
constexpr std::u16string_view kOptionsSection = u"OPTIONS";
constexpr std::u16string_view kDefaultLanguage = u"en";
constexpr std::u16string_view kDefaultLanguageFile = u"lang.ini";
// The application-data path of the settings file is composed in a field of this width.
constexpr std::size_t kAppDataPathWidth = 260;
// A protected password is longer than the password field; it is read whole, then opened.
constexpr std::size_t kProtectedPasswordWidth = 4096;
constexpr int kMinimumTimeout = 1000;

using RawValue = std::optional<std::u16string>;

int IntOf(const RawValue& raw, int def) {
    return (!raw || raw->empty()) ? def : ParseProfileInt(*raw);
}

std::u16string_view TextOf(const RawValue& raw, std::u16string_view def) {
    return raw ? std::u16string_view(*raw) : def;
}

bool IsAbsolute(std::u16string_view path) {
    return !path.empty() && path.front() == u'/';
}

std::u16string DocumentsOrEmpty() {
    const auto docs = DocumentsFolder();
    return docs ? Utf8ToUtf16(*docs) : std::u16string();
}

// Reading rule of one [OPTIONS] key: raw is the value in the file, or nothing when it is missing.
struct OptionRule {
    std::u16string_view key;
    void (*read)(FaxSession& s, const RawValue& raw);
};

constexpr OptionRule kOptionRules[] = {
    {u"SHOW_ADVANCED",
     [](FaxSession& s, const RawValue& r) {
         s.showAdvanced = IntOf(r, 0) != 0;
     }},
    {u"SAVE_PASS",
     [](FaxSession& s, const RawValue& r) {
         s.savePassword = IntOf(r, 0) != 0;
     }},
    {u"CLOSE_WND",
     [](FaxSession& s, const RawValue& r) {
         s.closeWindow = IntOf(r, 0) != 0;
     }},
    {u"TRANSITION_REPORT",
     [](FaxSession& s, const RawValue& r) {
         s.transitionReport = IntOf(r, 1) != 0;
     }},
    {u"TRANSITION_REPORT_ATTACH",
     [](FaxSession& s, const RawValue& r) {
         s.transitionReportAttach = IntOf(r, 1) != 0;
     }},
    {u"THRESHOLD",
     [](FaxSession& s, const RawValue& r) {
         const int v = IntOf(r, 1);
         s.threshold = v != 0;
         s.dithering = v == 0;
     }},
    {u"TIMEOUT",
     [](FaxSession& s, const RawValue& r) {
         // Below one second (negative values included, which would make the pause endless)
         // becomes one second.
         const int v = IntOf(r, 10000);
         s.timeout = v < kMinimumTimeout ? kMinimumTimeout : v;
     }},
    {u"USER_NAME",
     [](FaxSession& s, const RawValue& r) {
         s.userName = TextOf(r, u"");
     }},
    {u"USER_PASS",
     [](FaxSession& s, const RawValue& r) {
         // A value that does not open is the password in clear: both copies are wiped after.
         std::u16string stored(BoundedText::Cut(TextOf(r, u""), kProtectedPasswordWidth));
         auto opened = UnprotectSecret(stored);
         s.userPassword = opened ? std::u16string_view(*opened) : std::u16string_view(stored);
         if (opened) {
             WipeText(*opened);
         }
         WipeText(stored);
     }},
    {u"SERV_NAME",
     [](FaxSession& s, const RawValue& r) {
         s.serverName = TextOf(r, kDefaultServerName);
     }},
    {u"OBJ_NAME",
     [](FaxSession& s, const RawValue& r) {
         s.scriptPath = TextOf(r, kDefaultScriptPath);
     }},
    {u"LOGO",
     [](FaxSession& s, const RawValue& r) {
         s.logoPath = TextOf(r, kDefaultLogo);
     }},
    {u"SUBSCRIBE",
     [](FaxSession& s, const RawValue& r) {
         s.subscribeUrl = TextOf(r, kDefaultSubscribeUrl);
     }},
    {u"DELIMITER",
     [](FaxSession& s, const RawValue& r) {
         s.delimiter = TextOf(r, u",");
         if (EqualsIgnoreAsciiCase(s.delimiter, u"TAB")) {
             s.delimiter = u"\t";
         }
     }},
    {u"LAST_DIR_ADD_MASS_FILE",
     [](FaxSession& s, const RawValue& r) {
         s.lastMassFileDir = TextOf(r, u"");
         if (s.lastMassFileDir.empty()) {
             s.lastMassFileDir = DocumentsOrEmpty();
         }
     }},
    {u"CA_FILE",
     [](FaxSession& s, const RawValue& r) {
         s.caFile = TextOf(r, u"");
     }},
};

const OptionRule* FindRule(std::u16string_view key) {
    for (const auto& rule : kOptionRules) {
        if (EqualsIgnoreAsciiCase(rule.key, key)) {
            return &rule;
        }
    }
    return nullptr;
}

// A LOGO value that is not an absolute path is relative to the program folder.
void FinishLogoPath(const AppContext& context, FaxSession& s) {
    if (!IsAbsolute(s.logoPath)) {
        s.logoPath = context.moduleFolder.str() + s.logoPath.str();
    }
}

// A langFile value that is not an absolute path is relative to the program folder; when no file
// is there, lang.ini in the program folder is taken.
void ResolveLanguageFile(AppContext& context, std::u16string_view value) {
    context.languageFile = value;
    if (!IsAbsolute(value)) {
        context.languageFile = context.moduleFolder.str() + std::u16string(value);
    }
    if (!FileExists(Utf16ToUtf8(context.languageFile))) {
        context.languageFile = context.moduleFolder.str() + std::u16string(kDefaultLanguageFile);
    }
}

std::u16string Flag(std::int32_t v) {
    return v ? u"1" : u"0";
}

// [OPTIONS] as WriteOptions writes it, in order; USER_PASS is left to the caller.
std::vector<std::pair<std::u16string_view, std::u16string>> OptionLines(const FaxSession& s) {
    return {
        {u"SHOW_ADVANCED", Flag(s.showAdvanced)},
        {u"SAVE_PASS", Flag(s.savePassword)},
        {u"CLOSE_WND", Flag(s.closeWindow)},
        {u"TRANSITION_REPORT", Flag(s.transitionReport)},
        {u"TRANSITION_REPORT_ATTACH", Flag(s.transitionReportAttach)},
        {u"SHOW_PASS", Flag(s.showPassword)},
        {u"DITHERING", Flag(s.dithering)},
        {u"THRESHOLD", Flag(s.threshold)},
        {u"TIMEOUT", ToDecimal(s.timeout)},
        {u"USER_NAME", s.userName.str()},
        {u"USER_PASS", {}},
        {u"SERV_NAME", s.serverName.str()},
        {u"OBJ_NAME", s.scriptPath.str()},
        {u"SUBSCRIBE", s.subscribeUrl.str()},
        {u"LOGO", s.logoPath.str()},
        {u"DELIMITER", (!s.delimiter.empty() && s.delimiter.view()[0] == u'\t')
                           ? std::u16string(u"TAB")
                           : s.delimiter.str()},
        {u"LAST_DIR_ADD_MASS_FILE", s.lastMassFileDir.str()},
        {u"CA_FILE", s.caFile.str()},
    };
}

// The password as stored: sealed when it is to be saved, empty otherwise. A password that cannot
// be sealed is not saved at all rather than saved in clear (nothing is returned then).
std::optional<std::u16string> StoredPassword(const FaxSession& s) {
    if (!s.savePassword || s.userPassword.empty()) {
        return std::u16string();
    }
    return ProtectSecret(s.userPassword);
}

void PutSettingsSection(ProfileDocument& doc, const AppContext& context) {
    doc.set(kSettingsSection, u"lang", context.languageCode.view());
    doc.set(kSettingsSection, u"langFile", context.languageFile.view());
}

void PutOptionsSection(ProfileDocument& doc, const FaxSession& s, std::u16string_view password) {
    for (const auto& [key, value] : OptionLines(s)) {
        doc.set(kOptionsSection, key, key == u"USER_PASS" ? password : std::u16string_view(value));
    }
}

} // namespace

bool EnsureUnicodeFile(std::u16string_view path) {
    const auto isMarked = [](const std::string& bytes) {
        return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
               static_cast<unsigned char>(bytes[1]) == 0xFE;
    };
    // The usual case needs no lock and writes nothing.
    if (const auto bytes = ReadWholeFile(Utf16ToUtf8(path)); bytes && isMarked(*bytes)) {
        return true;
    }
    bool wasUnicode = false;
    UpdateFileLocked(
        Utf16ToUtf8(path),
        [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
            if (!bytes) {
                return std::string("\xFF\xFE");
            }
            if (isMarked(*bytes)) {
                wasUnicode = true;
                return std::nullopt;
            }
            // A UTF-8 mark says what the bytes are, whatever the locale's character set.
            const bool utf8 = bytes->size() >= 3 && bytes->compare(0, 3, "\xEF\xBB\xBF") == 0;
            const std::u16string text =
                utf8 ? Utf8ToUtf16(std::string_view(*bytes).substr(3)) : AnsiToUtf16(*bytes);
            std::string out = "\xFF\xFE";
            out.reserve(2 + text.size() * 2);
            for (char16_t c : text) {
                out.push_back(static_cast<char>(c & 0xFF));
                out.push_back(static_cast<char>(c >> 8));
            }
            return out;
        });
    return wasUnicode;
}

namespace {

// A preset is a settings file: text, and settings in sections.
std::optional<std::string> PresetDamage(const std::string& bytes, const ProfileDocument& doc) {
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                       static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (!utf16 && bytes.find('\0') != std::string::npos) {
        return "it is not a text file";
    }
    for (const std::u16string& section : doc.sectionNames()) {
        if (!doc.entries(section).empty()) {
            return std::nullopt;
        }
    }
    return "it holds no settings (no [SECTION] followed by KEY=VALUE lines)";
}

// A preset's password stays behind: a sealed one opens only with its writer's key, and a clear one
// would be copied into every user's file in the clear.
bool IsPassword(std::u16string_view section, std::u16string_view key) {
    return EqualsIgnoreAsciiCase(section, kOptionsSection) &&
           EqualsIgnoreAsciiCase(key, u"USER_PASS");
}

} // namespace

SettingsPreset TakeSettingsPreset(std::u16string_view userPath, std::u16string_view fileName,
                                  const std::vector<std::string>& folders) {
    SettingsPreset preset;
    const std::string user = Utf16ToUtf8(userPath);
    struct stat st {};
    if (::lstat(user.c_str(), &st) == 0 || errno != ENOENT) {
        return preset; // the user's own file, or something in its place that is not ours to replace
    }
    const std::string name = Utf16ToUtf8(fileName.empty() ? kSettingsFileName : fileName);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        // A file where the folder would be leaves the folder without a preset.
        if (::stat(candidate.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
            preset.path = candidate;
            break;
        }
    }
    if (preset.path.empty()) {
        return preset;
    }
    // The first preset found is the office's choice: when it cannot be used, none is.
    errno = 0;
    const std::optional<std::string> bytes = ReadWholeFile(preset.path);
    if (!bytes) {
        const int error = errno;
        preset.problem = error != 0 ? std::strerror(error)
                         : ::stat(preset.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                             ? std::strerror(EISDIR)
                             : "it is not a regular file";
        return preset;
    }
    const ProfileDocument system = ProfileDocument::Parse(*bytes);
    if (const auto damage = PresetDamage(*bytes, system)) {
        preset.problem = *damage;
        return preset;
    }
    ProfileDocument own; // a new file: UTF-16LE with the mark
    for (const std::u16string& section : system.sectionNames()) {
        for (const auto& [key, value] : system.entries(section)) {
            if (!IsPassword(section, key)) {
                own.set(section, key, value);
            }
        }
    }
    const FileUpdateResult made =
        UpdateFileLocked(user, [&](const std::optional<std::string>& current) {
            // Another program of this user may have made the file meanwhile: it stays.
            return current ? std::nullopt : std::optional<std::string>(own.serialize());
        });
    preset.taken = made.written;
    if (!made.written) {
        preset.problem = "the settings file " + user + " cannot be made: " + made.cause;
    }
    return preset;
}

int LoadSettings(std::u16string_view modulePath, AppContext* context, std::u16string_view fileName,
                 OptionsReader reader, FaxSession* readerArgument, LanguageTable& table,
                 SettingsPreset* preset) {
    if (!context) {
        if (reader) {
            reader(nullptr, readerArgument);
        }
        return 0;
    }
    const std::u16string name(fileName.empty() ? kSettingsFileName : fileName);
    context->moduleFolder = ProgramFolder(ModuleFolder(modulePath));
    context->configPath = context->moduleFolder.str() + name;

    if (const auto appData = ApplicationDataFolder(true)) {
        const std::u16string userPath = Utf8ToUtf16(*appData) + u"/" + name;
        if (userPath.size() < kAppDataPathWidth) {
            // A file left in the program folder replaces the user's one.
            std::rename(Utf16ToUtf8(context->configPath).c_str(), Utf16ToUtf8(userPath).c_str());
            context->configPath = userPath;
        }
    }
    const SettingsPreset taken =
        TakeSettingsPreset(context->configPath, name, SystemConfigFolders());
    if (preset) {
        *preset = taken;
    }
    EnsureUnicodeFile(context->configPath);
    // The file may hold a protected password: readable by its owner only. A symbolic link is
    // left as it is: its target is the user's own arrangement, and reading changes nothing there.
    const UniqueFd own(::open(Utf16ToUtf8(context->configPath).c_str(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (own.get() >= 0 && ::fstat(own.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        ::fchmod(own.get(), 0600);
    }

    context->languageCode = ProfileGetString(context->configPath, kSettingsSection, u"lang",
                                             kDefaultLanguage, kCodeWidth);
    ResolveLanguageFile(*context, ProfileGetString(context->configPath, kSettingsSection,
                                                   u"langFile", kDefaultLanguageFile, kPathWidth));
    LoadLanguage(table, context->languageFile, context->languageCode);

    if (reader) {
        reader(context, readerArgument);
    }
    return 0;
}

int ReadOptions(AppContext* context, FaxSession* record) {
    if (!context) {
        return 0;
    }
    context->faxSession = record;
    if (!record) {
        return 0;
    }
    *record = FaxSession{};
    const auto doc = ProfileLoad(context->configPath);
    for (const auto& rule : kOptionRules) {
        rule.read(*record, doc ? doc->get(kOptionsSection, rule.key) : std::nullopt);
    }
    FinishLogoPath(*context, *record);
    return 0;
}

int SaveSettings(AppContext* context, OptionsWriter writer) {
    if (!context) {
        return 0;
    }
    UpdateSettings(context->configPath,
                   [&](ProfileDocument& doc) { PutSettingsSection(doc, *context); });
    if (writer) {
        writer(context);
    }
    return 0;
}

int WriteOptions(AppContext* context) {
    if (!context || !context->faxSession) {
        return 0;
    }
    const FaxSession& s = *context->faxSession;
    const std::u16string password = StoredPassword(s).value_or(std::u16string());
    UpdateSettings(context->configPath,
                   [&](ProfileDocument& doc) { PutOptionsSection(doc, s, password); });
    return 0;
}

SettingsWriteResult UpdateSettings(std::u16string_view path,
                                   const std::function<void(ProfileDocument&)>& edit) {
    const FileUpdateResult update = ProfileUpdate(path, edit);
    SettingsWriteResult result;
    result.written = update.written;
    result.cause = update.cause;
    return result;
}

void ReadSettingsFrom(const ProfileDocument& doc, AppContext& context) {
    const auto raw = [&doc](std::u16string_view section, std::u16string_view key) {
        return doc.get(section, key);
    };
    context.languageCode =
        BoundedText::Cut(TextOf(raw(kSettingsSection, u"lang"), kDefaultLanguage), kCodeWidth);
    ResolveLanguageFile(
        context, BoundedText::Cut(TextOf(raw(kSettingsSection, u"langFile"), kDefaultLanguageFile),
                                  kPathWidth));
    if (!context.faxSession) {
        return;
    }
    for (const auto& rule : kOptionRules) {
        rule.read(*context.faxSession, raw(kOptionsSection, rule.key));
    }
    FinishLogoPath(context, *context.faxSession);
}

bool PutSettings(ProfileDocument& doc, const AppContext& context) {
    PutSettingsSection(doc, context);
    if (!context.faxSession) {
        return true;
    }
    const auto password = StoredPassword(*context.faxSession);
    PutOptionsSection(doc, *context.faxSession, password.value_or(std::u16string()));
    return password.has_value();
}

SettingsWriteResult WriteSettingsBack(AppContext& context) {
    bool sealed = true;
    SettingsWriteResult result = UpdateSettings(
        context.configPath, [&](ProfileDocument& doc) { sealed = PutSettings(doc, context); });
    result.passwordUnsealed = !sealed;
    return result;
}

bool ApplySetting(AppContext& context, std::u16string_view key, std::u16string_view value) {
    if (EqualsIgnoreAsciiCase(key, u"lang")) {
        context.languageCode = value.empty() ? kDefaultLanguage : value;
        return true;
    }
    if (EqualsIgnoreAsciiCase(key, u"langFile")) {
        ResolveLanguageFile(context, value);
        return true;
    }
    const OptionRule* rule = FindRule(key);
    if (!rule || !context.faxSession) {
        return false;
    }
    rule->read(*context.faxSession, std::u16string(value));
    FinishLogoPath(context, *context.faxSession);
    return true;
}

std::vector<SettingValue> DescribeSettings(const AppContext& context) {
    std::vector<SettingValue> out;
    out.push_back({std::u16string(kSettingsSection), u"lang", context.languageCode.str()});
    out.push_back({std::u16string(kSettingsSection), u"langFile", context.languageFile.str()});
    if (!context.faxSession) {
        return out;
    }
    const FaxSession& s = *context.faxSession;
    for (auto& [key, value] : OptionLines(s)) {
        if (key == u"USER_PASS") {
            value = s.userPassword.empty() ? u"(empty)"
                                           : (s.savePassword ? u"(saved)" : u"(not saved)");
        }
        out.push_back({std::u16string(kOptionsSection), std::u16string(key), value});
    }
    return out;
}

} // namespace lumi
