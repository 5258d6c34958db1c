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

EntryCut MakePages(const FaxSession& session, std::u16string_view imagePath, std::int32_t pageCount,
                   const ImageLimits& limits, const PageWork& work, const PageReady& ready) {
    EntryCut cut;
    const std::string image = Utf16ToUtf8(imagePath);
    const auto method =
        session.dithering ? Binariser::Method::FloydSteinberg : Binariser::Method::Threshold;
    cut.pages = pageCount > 0 ? static_cast<std::uint32_t>(pageCount) : 1;

    // Runs on a page thread while the rows below are decoded.
    auto makePage = [&](std::uint32_t index, const GreyView& band) {
        if (work.beforePage) {
            work.beforePage(index);
        }
        if (work.stop && work.stop()) {
            return;
        }
        // A file left under a page file's name (by an interrupted run, or someone else's) is
        // never reused: the page goes to a fresh name beside it instead.
        std::optional<FreshFile> strip = CreateFreshFile(PageStripName(image, index + 1), "");
        if (!strip) {
            return;
        }
        PageFiles files;
        files.strip = strip->path();
        if (!WriteGreyBmp(std::move(*strip), band.pixels, band.width, band.height, band.stride)) {
            return; // the writer removes its file
        }
        // The page is made from the same rows the strip file holds.
        std::optional<FreshFile> tiff = CreateFreshFile(files.strip, ".tif");
        if (tiff) {
            files.tiff = tiff->path();
            PageTiffWriter writer(work.coding);
            if (writer.Open(std::move(*tiff)) && RenderPageTiff(band, method, writer)) {
                ready(index, files);
                return;
            }
        }
        ::unlink(files.strip.c_str());
    };
    PageCutter cutter(cut.pages, limits.maxPagePixels, makePage, work.workers, work.stop);
    const DecodeError decoded = DecodeImageFileRows(image, limits, cutter);
    cutter.Finish();
    if (cutter.pageTooLarge()) {
        cut.pageTooLarge = PageSize{cutter.pageWidth(), cutter.pageHeight()};
    }
    cut.decoded = decoded == DecodeError::None;
    return cut; // the page buffers are released before the caller goes on
}

EntryPages MakeEntryPages(const FaxSession& session, std::int64_t entryIndex,
                          std::u16string_view imagePath, std::int32_t pageCount,
                          const ImageLimits& limits) {
    EntryPages entry;
    entry.tiffcp = Utf16ToUtf8(session.tiffcpPath);
    entry.document = EntryDocumentName(Utf16ToUtf8(session.documentPath), entryIndex);
    std::vector<std::optional<PageFiles>> pages(pageCount > 0 ? std::size_t(pageCount) : 1);
    const EntryCut cut =
        MakePages(session, imagePath, pageCount, limits, PageWork{},
                  [&pages](std::uint32_t index, const PageFiles& files) { pages[index] = files; });
    entry.pageTooLarge = cut.pageTooLarge;
    for (const auto& page : pages) {
        if (page) {
            entry.made.push_back(page->strip);
            entry.made.push_back(page->tiff);
            entry.pageTiffs.push_back(page->tiff);
        }
    }
    if (!cut.decoded) {
        entry.pageTiffs.clear(); // a picture that did not decode whole gives no page
    }
    return entry;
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
