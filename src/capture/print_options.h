#pragma once

#include "capture/pdf_capture.h"

#include <string_view>

namespace lumi::capture {

// The rendering resolution a job's options ask for: "Resolution=204x196dpi" gives the fax
// machines' fine mode, anything else 200 dpi.
CaptureResolution ResolutionFromOptions(std::string_view options);

} // namespace lumi::capture
