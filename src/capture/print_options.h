#pragma once

#include "capture/pdf_capture.h"

#include <string_view>

namespace lumi::capture {

// The rendering resolution a job's options ask for: "Resolution=204x196dpi" gives the fax
// machines' fine mode, anything else 200 dpi.
CaptureResolution ResolutionFromOptions(std::string_view options);

// Whether the print system's filters, given a job's options, make print data of no fewer pages
// than the document has: true unless the options pick page ranges, a page set other than all,
// more than one page a sheet or a booklet. Options as the print system passes them ("name=value"
// or bare names, values quoted with ' or " or escaped with a backslash); false for text not so
// formed.
bool OptionsKeepPageCount(std::string_view options);

} // namespace lumi::capture
