#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "prefs show" and "prefs set KEY VALUE ...": the account window's operations. Keys: email,
// password (read from standard input), header, redirect (on|off), format (pdf|tiff), sms-alert
// (on|off), email-alert (on|off), sms-number.
int RunPrefsCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
