#pragma once

#include "conversion/image_decode.h"
#include "conversion/page_tiff.h"
#include "core/fax_session.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// Starts a program (arguments[0]) with its arguments and waits for it; RunHiddenAndWait, or a
// stand-in in tests.
using ChildRunner = std::function<int(const std::vector<std::string>& arguments)>;

// tiffcp -c g3:2d <inputs...> <output>: joins all pages of the inputs, in order, into output,
// recoded as CCITT Group 3 with two-dimensional coding.
std::vector<std::string> MergeToolArguments(const std::string& tiffcp,
                                            const std::vector<std::string>& inputs,
                                            const std::string& output);

struct PageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct EntryResult {
    std::uint32_t pagesMade = 0;
    bool documentMade = false;
    // A page of the image would hold more than ImageLimits::maxPagePixels: its size (no page of
    // the entry is made then).
    std::optional<PageSize> pageTooLarge;
};

// An entry between its two halves (see ConvertEntry): its pages made, the tool not yet run.
struct EntryPages {
    std::string tiffcp;
    std::string document;               // the entry document to make
    std::vector<std::string> pageTiffs; // in page order
    std::vector<std::string> made;      // every file made, to delete afterwards
    std::optional<PageSize> pageTooLarge;
};

// One job entry to its entry document "<documentPath>_res_<entry>.tif": the image (its path as
// the job names it) holds pageCount pages of equal height stacked top to bottom (0 or less: the
// whole image is one page; rows left over at the bottom belong to no page). Each page is cut out
// and saved as the BMP strip "<image>_<k>", made a fax page (RenderPage, dithered when
// session.dithering is set, else thresholded) and saved as "<image>_<k>.tif"; tiffcp
// (session.tiffcpPath) then joins the pages into the entry document. The strips and page TIFFs
// are deleted afterwards; the image stays.
//
// A page file never takes the place of a file that is already there: when "<image>_<k>" or its
// ".tif" is taken (left by an interrupted run, say), the page goes to "<name>-XXXXXX" beside it.
//
// Only pages that were made are handed to tiffcp (it would stop at the first missing input), it
// does not run when no page was made, and only files this call created are deleted. A picture
// that does not decode whole gives no page at all.
//
// The page is made from the same decoded rows the strip file holds (the strip is not read back),
// and pages are cut while the rows below are still being decoded (see PageCutter): memory holds
// two pages, not the image. An image whose single page would hold more than
// limits.maxPagePixels is refused before any row is decoded.
EntryResult ConvertEntry(const FaxSession& session, std::int64_t entryIndex,
                         std::u16string_view imagePath, std::int32_t pageCount,
                         const ChildRunner& run, const ImageLimits& limits = {});

// The files of one page made from an entry's image.
struct PageFiles {
    std::string strip; // the BMP strip
    std::string tiff;  // the page TIFF
};

// How the pages of an entry are made (see MakePages).
struct PageWork {
    unsigned workers = 1; // threads making pages side by side
    PageCoding coding = PageCoding::Plain;
    std::function<bool()> stop;                          // asked as the work goes on: true stops it
    std::function<void(std::uint32_t index)> beforePage; // on the page's thread, first
};

// What came of cutting an entry's image into pages.
struct EntryCut {
    std::uint32_t pages = 0; // pages the image gives: its count, 1 when that is 0 or less
    bool decoded = false;    // the picture decoded whole
    std::optional<PageSize> pageTooLarge;
};

// Called from the thread that made a page, as soon as it is made, with its index from 0; pages
// come in any order when more than one worker makes them. The files are then the receiver's.
using PageReady = std::function<void(std::uint32_t index, const PageFiles& files)>;

// The pages of one entry, cut, saved as strips and made into page TIFFs as ConvertEntry says, on
// work.workers threads at once; each page that is made goes to ready. A page that fails is not
// handed on and leaves no file.
EntryCut MakePages(const FaxSession& session, std::u16string_view imagePath, std::int32_t pageCount,
                   const ImageLimits& limits, const PageWork& work, const PageReady& ready);

// The two halves of ConvertEntry, so that a run can make the pages of the next entry while tiffcp
// joins those of this one: the pages, then the tool and the deletions.
EntryPages MakeEntryPages(const FaxSession& session, std::int64_t entryIndex,
                          std::u16string_view imagePath, std::int32_t pageCount,
                          const ImageLimits& limits = {});
EntryResult FinishEntry(const EntryPages& entry, const ChildRunner& run);

} // namespace lumi
