#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// lumidesk-cli report ID -o FILE.pdf: the proof of delivery of one send of the journal, in the
// language of the settings. 0 when written, 1 when the send is unknown or the file cannot be
// written, 2 for a wrong command line.
int RunReportCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
