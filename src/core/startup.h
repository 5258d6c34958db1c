#pragma once

#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "core/settings_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// The start-up steps that need no window, in the program's order: settings and language loaded
// (the record cleared and filled), the program folder made the current directory, the job
// counters reset, the logo path named after the loaded language, tiffcp found.
// modulePath empty: this program. Returns what became of the office's preset settings.
SettingsPreset RunStartUpSteps(AppContext& context, FaxSession& session,
                               std::u16string_view modulePath = {},
                               LanguageTable& table = TheLanguageTable());

// Words for a preset that was there but not taken, for the program's diagnostics; empty otherwise.
std::string SettingsPresetProblemText(const SettingsPreset& preset);

// A file named on the command line, taken relative to the current folder: the folder the program
// was started in as long as RunStartUpSteps has not made the program folder the current one.
std::string AbsoluteFromStartFolder(const std::string& path);

// Why a file named on the command line cannot be opened for reading (a folder counts as one that
// cannot); nothing when it can.
std::optional<std::string> WhyFileCannotBeOpened(const std::string& path);

// The logo's file name becomes "<code>_logo.gif" of the language actually loaded.
void NameLogoAfterLanguage(FaxSession& session, LanguageTable& table = TheLanguageTable());

// The settings written back as the program does when its window has closed, and what came of it.
SettingsWriteResult RunExitSettingsStep(AppContext& context);

// Changes a few settings and writes them as the exit step does, without undoing what other
// processes wrote since start-up: under the settings file's lock the context's records are read
// again from the file (as start-up reads them), change runs on them, and the settings are written
// back. change returns false to write nothing.
SettingsWriteResult ChangeSettings(AppContext& context, const std::function<bool()>& change,
                                   LanguageTable& table = TheLanguageTable());

} // namespace lumi
