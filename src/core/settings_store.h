#pragma once

#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"

#include "platform/profile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// The settings file "app_config.ini" in the user's application-data folder: [SETTINGS] holds the
// language, [OPTIONS] everything else. It is read once at start-up and written once at exit.
// Several programs and windows change it while others run: every change goes through
// UpdateSettings, which holds the file's lock from reading to writing.

using OptionsReader = int (*)(AppContext* context, FaxSession* record);
using OptionsWriter = int (*)(AppContext* context);

inline constexpr std::u16string_view kSettingsFileName = u"app_config.ini";
inline constexpr std::u16string_view kDefaultServerName = u"api.telvane.example";
inline constexpr std::u16string_view kDefaultScriptPath = u"scripts/fax_api/sendfax.php";
inline constexpr std::u16string_view kDefaultSubscribeUrl = u"https://www.telvane.example/signup";
inline constexpr std::u16string_view kDefaultLogo = u"images/en_logo.gif";

// Settings an office presets for all its users: the first file of the settings file's name in the
// system's configuration folders (SystemConfigFolders). A user's own file takes them when it is
// first made; the system file is only ever read.
struct SettingsPreset {
    std::string path;    // the system file found; empty when there is none
    bool taken = false;  // the user's new file was made from it
    std::string problem; // why it was not taken although it is there, in words for the user
};

// Makes the user's settings file at userPath from the preset of folders when there is no file at
// userPath yet; a user's existing file is left as it is. A sealed USER_PASS is not taken: it
// opens only with the key of the user who saved it.
SettingsPreset TakeSettingsPreset(std::u16string_view userPath, std::u16string_view fileName,
                                  const std::vector<std::string>& folders);

// Finds the program and settings folders, moves a settings file left in the program folder to the
// user's folder, makes a new user's file from the office's preset, makes sure the file is UTF-16,
// resolves and loads the language, then calls the options reader. modulePath empty: this program;
// fileName empty: "app_config.ini". With no context only the reader is called. Returns 0; what
// became of the preset goes to preset when it is given.
int LoadSettings(std::u16string_view modulePath, AppContext* context, std::u16string_view fileName,
                 OptionsReader reader, FaxSession* readerArgument,
                 LanguageTable& table = TheLanguageTable(), SettingsPreset* preset = nullptr);

// Links record into the context, clears it and reads [OPTIONS] into it. Returns 0.
int ReadOptions(AppContext* context, FaxSession* record);

// Writes [SETTINGS], then calls the options writer. Returns 0.
int SaveSettings(AppContext* context, OptionsWriter writer);

// Writes [OPTIONS] from the context's record. Returns 0.
int WriteOptions(AppContext* context);

// What became of writing the settings back.
struct SettingsWriteResult {
    bool written = false; // the file holds the settings of the records now
    std::string cause;    // why it could not be written, when it was not
    // SAVE_PASS is set but the password could not be sealed with the user's key, so it was not
    // stored (it is never stored in clear).
    bool passwordUnsealed = false;
};

// The one way to change the settings file: edit runs on the file's content as it is at that
// moment, under the file's lock, and what it leaves is written back in one atomic step. A change
// another process made meanwhile is therefore kept unless edit itself overwrites it. A symbolic
// link stays in place (its target is written), or the write is refused with the reason.
SettingsWriteResult UpdateSettings(std::u16string_view path,
                                   const std::function<void(ProfileDocument&)>& edit);

// SaveSettings with WriteOptions, both sections in one atomic write, and what came of it.
SettingsWriteResult WriteSettingsBack(AppContext& context);

// Reads the context's language code and file and its record's options from doc again, with the
// rules of start-up, leaving the rest of the record as it is.
void ReadSettingsFrom(const ProfileDocument& doc, AppContext& context);

// Puts the context's settings into doc as the exit write does; false when the record's password
// is to be saved but could not be sealed (it is then left empty).
bool PutSettings(ProfileDocument& doc, const AppContext& context);

// True when the file began with the mark FF FE already; otherwise it is created holding only the
// mark, or rewritten as the mark followed by its content converted from the ANSI character set.
bool EnsureUnicodeFile(std::u16string_view path);

// One setting by its key, as the settings file holds it.
struct SettingValue {
    std::u16string section;
    std::u16string key;
    std::u16string value;
};

// Sets one setting as if the settings file held key=value, with the rules of reading it. False
// for a key that is not read from the file (SHOW_PASS, DITHERING and unknown keys).
bool ApplySetting(AppContext& context, std::u16string_view key, std::u16string_view value);

// Every setting as the program would write it at exit, in file order, for display. The password
// is never part of it: USER_PASS reads "(saved)", "(not saved)" or "(empty)".
std::vector<SettingValue> DescribeSettings(const AppContext& context);

} // namespace lumi
