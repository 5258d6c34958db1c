#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] [--message TEXT] [--to NUMBER]...
//                    [--pages N]
// Draws a cover as a send would (the sender block from the settings file) into a PNG file.
int RunCoverCommand(const std::vector<std::string>& args);

// The drawing program's "cover-document DOCUMENT PAGES OUTPUT DESIGN SUBJECT MESSAGE [NUMBER]...":
// the cover for DOCUMENT (PAGES long) and the numbers joined in front of it into OUTPUT, as
// CoveredDocument asks for it. Its exit status tells the outcome (see kCoverMadeMessageCut); a
// problem goes to standard output, in one line.
int RunCoverDocumentCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
