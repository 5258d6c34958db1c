#include "conversion/entry_conversion.h"

#include "conversion/bmp_write.h"
#include "conversion/conversion_files.h"
#include "conversion/fresh_file.h"
#include "conversion/page_cutter.h"
#include "conversion/page_render.h"
#include "platform/unicode.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

std::vector<std::string> MergeToolArguments(const std::string& tiffcp,
                                            const std::vector<std::string>& inputs,
                                            const std::string& output) {
    std::vector<std::string> arguments{tiffcp, "-c", "g3:2d"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.push_back(output);
    return arguments;
}

EntryPages MakeEntryPages(const FaxSession& session, std::int64_t entryIndex,
                          std::u16string_view imagePath, std::int32_t pageCount,
                          const ImageLimits& limits) {
    EntryPages entry;
    entry.tiffcp = Utf16ToUtf8(session.tiffcpPath);
    entry.document = EntryDocumentName(Utf16ToUtf8(session.documentPath), entryIndex);
    std::vector<std::string>& made = entry.made;
    std::vector<std::string>& pageTiffs = entry.pageTiffs;
    const std::string image = Utf16ToUtf8(imagePath);
    const auto method =
        session.dithering ? Binariser::Method::FloydSteinberg : Binariser::Method::Threshold;
    const std::uint32_t pages = pageCount > 0 ? static_cast<std::uint32_t>(pageCount) : 1;

    // Runs on the cutter's page thread while the rows below are decoded.
    auto makePage = [&](std::uint32_t index, const GreyView& band) {
        // A file left under a page file's name (by an interrupted run, or someone else's) is
        // never reused: the page goes to a fresh name beside it instead.
        std::optional<FreshFile> strip = CreateFreshFile(PageStripName(image, index + 1), "");
        if (!strip) {
            return;
        }
        const std::string stripName = strip->path();
        if (!WriteGreyBmp(std::move(*strip), band.pixels, band.width, band.height, band.stride)) {
            return;
        }
        made.push_back(stripName);
        // The page is made from the same rows the strip file holds.
        std::optional<FreshFile> tiff = CreateFreshFile(stripName, ".tif");
        if (tiff) {
            const std::string tiffName = tiff->path();
            if (RenderPageTiff(band, method, std::move(*tiff))) {
                made.push_back(tiffName);
                pageTiffs.push_back(tiffName);
            }
        }
    };
    PageCutter cutter(pages, limits.maxPagePixels, makePage);
    const DecodeError decoded = DecodeImageFileRows(image, limits, cutter);
    cutter.Finish();
    if (cutter.pageTooLarge()) {
        entry.pageTooLarge = PageSize{cutter.pageWidth(), cutter.pageHeight()};
    }
    if (decoded != DecodeError::None) {
        pageTiffs.clear(); // a picture that did not decode whole gives no page
    }
    return entry; // the page buffers are released before the tool runs
}

EntryResult FinishEntry(const EntryPages& entry, const ChildRunner& run) {
    EntryResult result;
    result.pagesMade = static_cast<std::uint32_t>(entry.pageTiffs.size());
    result.pageTooLarge = entry.pageTooLarge;
    if (!entry.pageTiffs.empty()) {
        // A document left under this name by an earlier instance must not pass for this one's:
        // the name is made anew, private to the user, and tiffcp writes into it.
        if (CreatePrivateFile(entry.document)) {
            run(MergeToolArguments(entry.tiffcp, entry.pageTiffs, entry.document));
            struct stat st {};
            result.documentMade = ::stat(entry.document.c_str(), &st) == 0 && st.st_size > 0;
            if (!result.documentMade) {
                ::unlink(entry.document.c_str());
            }
        }
    }
    for (const auto& file : entry.made) {
        ::unlink(file.c_str());
    }
    return result;
}

EntryResult ConvertEntry(const FaxSession& session, std::int64_t entryIndex,
                         std::u16string_view imagePath, std::int32_t pageCount,
                         const ChildRunner& run, const ImageLimits& limits) {
    return FinishEntry(MakeEntryPages(session, entryIndex, imagePath, pageCount, limits), run);
}

} // namespace lumi
