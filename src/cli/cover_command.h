#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] [--message TEXT] [--to NUMBER]...
//                    [--pages N]
// Draws a cover as a send would (the sender block from the settings file) into a PNG file.
int RunCoverCommand(const std::vector<std::string>& args);

// The drawing program's "cover-document DOCUMENT PAGES OUTPUT DESIGN", with the subject, the
// message and the numbers on its standard input, each ended by a zero byte: the
// cover for DOCUMENT (PAGES long) joined in front of it into OUTPUT, as CoveredDocument asks for
// it. 0 when made; otherwise the problem goes to standard output, in one line.
int RunCoverDocumentCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
