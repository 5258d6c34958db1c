#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// The dialling attempts a send may ask for: the range of the main window's spinner.
inline constexpr int kFewestAttempts = 1;
inline constexpr int kMostAttempts = 10;

// "send DOCUMENT --to NUMBER ... | --numbers-file FILE [--attempts N] [--sid TEXT]
//  [--report|--no-report] [--attach-report|--no-attach-report]": sends a fax document with the
// program's send worker, showing its status on the terminal. Exit status 0 only when every
// recipient ended "OK".
int RunSendCommand(const std::vector<std::string>& args);
// The same send without the look for --help: for arguments made from stored values (a title or
// a sender id may read "--help").
int SendWithArguments(const std::vector<std::string>& args);

} // namespace lumi::cli
