#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "contacts list" (the contact book of the settings file) and "contacts sync" (replaces it with
// the service's address book).
int RunContactsCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
