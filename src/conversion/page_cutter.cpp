/*
 * A RowSink that cuts a tall picture into equal horizontal pages and hands each page to the
 * PageMaker as soon as its last row is decoded. Rows go into a ring of page buffers, one more than
 * there are workers. The decoding thread marks a full buffer busy and counts it as handed over;
 * worker threads take pages in order, make them and free the buffer. Row waits at a page's first
 * row until that page's buffer is free. failed_ ends both sides, and Finish lets the workers drain
 * and then joins them.
 */
#include "conversion/page_cutter.h"

#include <algorithm>
#include <system_error>

namespace lumi {

PageCutter::PageCutter(std::uint32_t pages, std::uint64_t maxPagePixels, PageMaker maker,
                       unsigned workers, StopRequest stop)
    : pages_(std::max(pages, 1u)), maxPagePixels_(maxPagePixels), maker_(std::move(maker)),
      workers_(std::clamp(workers, 1u, pages_)), stop_(std::move(stop)) {}

PageCutter::~PageCutter() {
    Finish();
}

DecodeError PageCutter::Begin(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    // Leftover rows go to the spare row: a height of 1000 over 3 pages gives pages of 333 rows,
    // and row 999 is read but not used.
    pageHeight_ = height / pages_;
    if (pageHeight_ == 0) {
        return DecodeError::None; // no page can be cut; the picture is still read to its end
    }
    if (std::uint64_t{width} * pageHeight_ > maxPagePixels_) {
        pageTooLarge_ = true;
        return DecodeError::TooLarge;
    }
    const std::uint64_t pagePixels = std::max<std::uint64_t>(std::uint64_t{width} * pageHeight_, 1);
    // Workers are cut to what maxPagePixels allows per page: with 2^28 and pages of 16384 by 8192
    // (2^27), at most two run.
    workers_ =
        static_cast<unsigned>(std::clamp<std::uint64_t>(maxPagePixels_ / pagePixels, 1, workers_));
    buffers_.resize(std::size_t{workers_} + 1);
    for (unsigned i = 0; i < workers_; ++i) {
        try {
            threads_.emplace_back([this] { MakePages(); });
        } catch (const std::system_error&) {
            break; // fewer workers; with none, each page is made on the decoding thread
        }
    }
    return DecodeError::None;
}

std::uint8_t* PageCutter::Row(std::uint32_t y) {
    const std::uint32_t page = pageHeight_ == 0 ? pages_ : y / pageHeight_;
    if (page >= pages_) {
        spare_.resize(width_);
        return spare_.data();
    }
    // Page k reuses the buffer of page k minus the ring size, which is why the first row waits for
    // busy to clear.
    Buffer& buffer = buffers_[page % buffers_.size()];
    const std::uint32_t row = y - page * pageHeight_;
    if (row == 0) {
        std::unique_lock lock(mutex_);
        // The page that last used this buffer must have been made before it is filled again.
        changed_.wait(lock, [&] { return !buffer.busy || failed_; });
        if (failed_) {
            return nullptr;
        }
        lock.unlock();
        // Each buffer is allocated once, at its first page, and reused for later pages of the same
        // size.
        if (buffer.rows.empty()) {
            buffer.rows = GreyImage::Allocate(width_, pageHeight_);
            if (buffer.rows.empty()) {
                return nullptr;
            }
        }
    }
    return buffer.rows.row(row);
}

bool PageCutter::RowDone(std::uint32_t y) {
    if (Stopped()) {
        return false;
    }
    // Only a page's last row hands the page on; rows in the leftover past the last page never do.
    if (pageHeight_ == 0 || (y + 1) % pageHeight_ != 0 || y / pageHeight_ >= pages_) {
        return true;
    }
    const std::uint32_t page = y / pageHeight_;
    Buffer& buffer = buffers_[page % buffers_.size()];
    if (threads_.empty()) {
        Make(page, buffer);
        std::lock_guard lock(mutex_);
        return !failed_;
    }
    std::lock_guard lock(mutex_);
    buffer.busy = true;
    // Pages are handed over in order, so a single count says which pages are ready.
    handedOver_ = page + 1;
    changed_.notify_all();
    return !failed_;
}

void PageCutter::Finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        // The joinable test makes a second call, such as the one from the destructor, harmless.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

bool PageCutter::Stopped() {
    if (!stop_ || !stop_()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
    changed_.notify_all();
    return true;
}

void PageCutter::MakePages() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return taken_ < handedOver_ || finished_; });
        if (taken_ == handedOver_) {
            return; // the decode has ended and every page handed over is taken
        }
        const std::uint32_t index = taken_++;
        Buffer& buffer = buffers_[index % buffers_.size()];
        lock.unlock();
        Make(index, buffer);
        lock.lock();
        // Clearing busy under the lock and then notifying wakes a Row call that is waiting to
        // refill this buffer.
        buffer.busy = false;
        changed_.notify_all();
    }
}

void PageCutter::Make(std::uint32_t index, Buffer& buffer) {
    {
        std::lock_guard lock(mutex_);
        // Once any page has failed or a stop has been seen, all later pages are skipped.
        if (failed_) {
            return;
        }
    }
    if (Stopped()) {
        return;
    }
    // No exception may leave a page thread: a page that cannot be made (out of memory) ends the
    // pages.
    try {
        maker_(index, buffer.rows.band(0, pageHeight_));
    } catch (const std::exception&) {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
}

} // namespace lumi
