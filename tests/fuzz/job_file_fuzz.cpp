// Job files come from outside: any bytes after the magic must give entries that keep to the
// rules (an absolute path on one line, within the path width, without the marker), never a crash.
#include "conversion/job_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = lumi::JobTextFromBytes(bytes);
    if (text.size() > size / 2 || text.find(u'\0') != std::u16string::npos) {
        std::abort();
    }
    for (const auto& entry : lumi::ReadJobEntries(text)) {
        const auto& path = entry.imagePath;
        if (path.empty() || path.front() != u'/' || path.size() > lumi::kMaxImagePathLength ||
            path.find(u'\n') != std::u16string::npos ||
            path.find(lumi::kPageNumbersMarker) != std::u16string::npos) {
            std::abort();
        }
        const std::u16string prefix = lumi::SourceImagePrefix(path);
        if (!prefix.empty() && path.compare(0, prefix.size(), prefix) != 0) {
            std::abort();
        }
    }
    (void)lumi::PageCountFromFileName(text);
    return 0;
}
