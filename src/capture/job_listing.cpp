/*
 * Builds the bytes and names of a print job's files in the layout the conversion reads.
 */
#include "capture/job_listing.h"

#include "platform/unicode.h"

namespace lumi::capture {

namespace {

void AppendUtf16(std::string& out, std::string_view utf8) {
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        // Each UTF-16 unit is written low byte first, so 'k' (0x006B) becomes 6B 00.
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

} // namespace

// The break comes before each image, so the file has no trailing break and an empty list gives
// only the magic.
std::string JobFileBytes(const std::vector<JobImage>& images, std::string_view lineBreak) {
    std::string bytes;
    AppendUtf16(bytes, "kestro");
    for (const JobImage& image : images) {
        AppendUtf16(bytes, lineBreak);
        AppendUtf16(bytes, image.path + "__page_numbers__" + std::to_string(image.pages));
    }
    return bytes;
}

std::string JobImageName(std::string_view jobId, int k) {
    return "job_" + std::string(jobId) + "_" + std::to_string(k);
}

std::string JobFileName(std::string_view safeTitle, std::string_view jobId) {
    return std::string(safeTitle) + "__ps__" + std::string(jobId);
}

} // namespace lumi::capture
