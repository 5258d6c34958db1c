#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// lumidesk-cli history [--limit N] [--json] | history show ID | history export FILE.csv: the
// journal of sent faxes, newest first.
int RunHistoryCommand(const std::vector<std::string>& args);

// lumidesk-cli resend ID [--all]: the kept document of a send to its recipients that did not get
// it (all of them with --all); exit status as send.
int RunResendCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
