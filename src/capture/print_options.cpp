#include "capture/print_options.h"

namespace lumi::capture {

CaptureResolution ResolutionFromOptions(std::string_view options) {
    // Options arrive as "name=value" words separated by spaces.
    std::size_t start = 0;
    while (start < options.size()) {
        auto end = options.find(' ', start);
        if (end == std::string_view::npos) {
            end = options.size();
        }
        if (options.substr(start, end - start) == "Resolution=204x196dpi") {
            return CaptureResolution::Fax204;
        }
        start = end + 1;
    }
    return CaptureResolution::Fine;
}

} // namespace lumi::capture
