#include "conversion/entry_conversion.h"

#include "conversion/bmp_write.h"
#include "conversion/conversion_files.h"
#include "conversion/fresh_file.h"
#include "conversion/page_render.h"
#include "platform/unicode.h"

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

namespace {

// The source image as its decoder fills it, shared between the decoding thread and the thread
// that makes the pages.
struct SourceRows {
    std::mutex mutex;
    std::condition_variable changed;
    GreyView picture;       // set once the decoder has the memory
    std::uint32_t rows = 0; // complete rows from the top
    bool finished = false;
    bool whole = false; // finished and decoded without fault
};

} // namespace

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

    SourceRows source;

    // Pages are cut as soon as their rows are decoded: page work on one core overlaps the
    // decoding of the rows below on the other.
    auto makePages = [&] {
        std::unique_lock lock(source.mutex);
        source.changed.wait(lock, [&] { return source.picture.pixels || source.finished; });
        if (!source.picture.pixels) {
            return;
        }
        const GreyView whole = source.picture;
        // With more pages than rows no page can be cut; nothing is tried then.
        const std::uint32_t height = whole.height / pages;
        for (std::uint32_t i = 0; height > 0 && i < pages; ++i) {
            const std::uint32_t needed = (i + 1) * height;
            source.changed.wait(lock, [&] { return source.rows >= needed || source.finished; });
            if (source.rows < needed) {
                return; // the picture broke off above this page
            }
            lock.unlock();
            const GreyView band{whole.row(i * height), whole.width, height, whole.stride};
            // A file left under a page file's name (by an interrupted run, or someone else's)
            // is never reused: the page goes to a fresh name beside it instead.
            std::optional<FreshFile> strip = CreateFreshFile(PageStripName(image, i + 1), "");
            if (strip) {
                const std::string stripName = strip->path();
                if (WriteGreyBmp(std::move(*strip), band.pixels, band.width, band.height,
                                 band.stride)) {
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
                }
            }
            lock.lock();
        }
    };
    auto progress = [&source](const GreyImage& picture, std::uint32_t rows) {
        {
            std::lock_guard lock(source.mutex);
            source.picture = picture.view();
            source.rows = rows;
        }
        source.changed.notify_all();
    };

    // No exception may leave a thread: a page that cannot be made (out of memory) ends the pages.
    auto makePagesGuarded = [&] {
        try {
            makePages();
        } catch (const std::exception&) {
        }
    };
    std::thread pageMaker;
    try {
        pageMaker = std::thread(makePagesGuarded);
    } catch (const std::system_error&) {
        // No second thread: the pages are made after the decoding.
    }
    {
        DecodeResult decoded = DecodeImageFile(image, limits, progress);
        {
            std::lock_guard lock(source.mutex);
            source.finished = true;
            source.whole = static_cast<bool>(decoded);
            if (source.whole) {
                source.picture = decoded.image.view();
                source.rows = decoded.image.height;
            }
        }
        source.changed.notify_all();
        if (pageMaker.joinable()) {
            pageMaker.join();
        } else {
            makePagesGuarded();
        }
        if (!source.whole) {
            pageTiffs.clear(); // a picture that did not decode whole gives no page
        }
    } // the source image is released before the tool runs
    return entry;
}

EntryResult FinishEntry(const EntryPages& entry, const ChildRunner& run) {
    EntryResult result;
    result.pagesMade = static_cast<std::uint32_t>(entry.pageTiffs.size());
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
