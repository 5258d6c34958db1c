#pragma once

#include "conversion/image_decode.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumi {

// Cuts the pages of a picture that holds `pages` pages of equal height stacked top to bottom
// (rows left over at the bottom belong to no page) while the picture is decoded, and hands each
// page to the page maker as soon as its last row is in.
//
// Pages are made on threads of their own (`workers` of them, one page at a time each), so page
// work overlaps the decoding of the rows below and the pages of one picture are made side by
// side. One page buffer a worker and one more take turns: the decoder fills the free one while
// the others' pages are being made, and waits when all are in use. Memory stays at one page a
// worker and one more whatever the picture's height (two pages with one worker), and never more
// than two of the largest pages allowed (maxPagePixels): pages that large are made by fewer
// workers.
class PageCutter final : public RowSink {
public:
    // Page index from 0, and its rows; runs on a page thread. With one worker the pages are made
    // one after the other in order; with more, several at once, in any order.
    using PageMaker = std::function<void(std::uint32_t index, const GreyView& page)>;
    // Asked from the decoding thread and the page threads: true ends the decode and the pages
    // not yet begun.
    using StopRequest = std::function<bool()>;

    PageCutter(std::uint32_t pages, std::uint64_t maxPagePixels, PageMaker maker,
               unsigned workers = 1, StopRequest stop = {});
    PageCutter(const PageCutter&) = delete;
    PageCutter& operator=(const PageCutter&) = delete;
    ~PageCutter() override;

    // TooLarge when one page would hold more than maxPagePixels (pageTooLarge() tells so).
    DecodeError Begin(std::uint32_t width, std::uint32_t height) override;
    std::uint8_t* Row(std::uint32_t y) override;
    bool RowDone(std::uint32_t y) override;

    // Waits until every page handed over has been made. Call once the decode has returned.
    void Finish();

    // The size of one page, known after Begin (height 0: more pages than rows, none is cut).
    std::uint32_t pageWidth() const { return width_; }
    std::uint32_t pageHeight() const { return pageHeight_; }
    // Begin refused the picture: one page would hold more than maxPagePixels.
    bool pageTooLarge() const { return pageTooLarge_; }

private:
    struct Buffer {
        GreyImage rows;
        bool busy = false; // holds a page that is waiting or being made
    };

    void MakePages();
    void Make(std::uint32_t index, Buffer& buffer);
    bool Stopped();

    const std::uint32_t pages_;
    const std::uint64_t maxPagePixels_;
    const PageMaker maker_;
    unsigned workers_;
    const StopRequest stop_;
    std::uint32_t width_ = 0;
    std::uint32_t pageHeight_ = 0;
    bool pageTooLarge_ = false;
    std::vector<std::uint8_t> spare_; // rows below the last page

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Buffer> buffers_;  // one a worker and one more
    std::uint32_t handedOver_ = 0; // pages given to the page threads
    std::uint32_t taken_ = 0;      // pages a page thread has begun
    bool finished_ = false;        // the decode has ended
    bool failed_ = false;          // a page could not be made, or a stop: no more are made
    std::vector<std::thread> threads_;
};

} // namespace lumi
