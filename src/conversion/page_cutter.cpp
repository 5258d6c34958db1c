#include "conversion/page_cutter.h"

#include <algorithm>
#include <system_error>

namespace lumi {

PageCutter::PageCutter(std::uint32_t pages, std::uint64_t maxPagePixels, PageMaker maker)
    : pages_(std::max(pages, 1u)), maxPagePixels_(maxPagePixels), maker_(std::move(maker)) {}

PageCutter::~PageCutter() {
    Finish();
}

DecodeError PageCutter::Begin(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    pageHeight_ = height / pages_;
    if (pageHeight_ == 0) {
        return DecodeError::None; // no page can be cut; the picture is still read to its end
    }
    if (std::uint64_t{width} * pageHeight_ > maxPagePixels_) {
        pageTooLarge_ = true;
        return DecodeError::TooLarge;
    }
    try {
        thread_ = std::thread([this] { MakePages(); });
    } catch (const std::system_error&) {
        // No second thread: each page is made on the decoding thread as its last row comes in.
    }
    return DecodeError::None;
}

std::uint8_t* PageCutter::Row(std::uint32_t y) {
    const std::uint32_t page = pageHeight_ == 0 ? pages_ : y / pageHeight_;
    if (page >= pages_) {
        spare_.resize(width_);
        return spare_.data();
    }
    Buffer& buffer = buffers_[page % 2];
    const std::uint32_t row = y - page * pageHeight_;
    if (row == 0) {
        std::unique_lock lock(mutex_);
        // The page two before this one must have been made before its buffer is filled again.
        changed_.wait(lock, [&] { return !buffer.busy || failed_; });
        if (failed_) {
            return nullptr;
        }
        lock.unlock();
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
    if (pageHeight_ == 0 || (y + 1) % pageHeight_ != 0 || y / pageHeight_ >= pages_) {
        return true;
    }
    const std::uint32_t page = y / pageHeight_;
    Buffer& buffer = buffers_[page % 2];
    if (!thread_.joinable()) {
        Make(page, buffer);
        return !failed_;
    }
    std::lock_guard lock(mutex_);
    buffer.busy = true;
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
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PageCutter::MakePages() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return made_ < handedOver_ || finished_; });
        if (made_ == handedOver_) {
            return; // the decode has ended and every page handed over is made
        }
        const std::uint32_t index = made_;
        Buffer& buffer = buffers_[index % 2];
        lock.unlock();
        Make(index, buffer);
        lock.lock();
        buffer.busy = false;
        ++made_;
        changed_.notify_all();
    }
}

void PageCutter::Make(std::uint32_t index, Buffer& buffer) {
    {
        std::lock_guard lock(mutex_);
        if (failed_) {
            return;
        }
    }
    // No exception may leave the page thread: a page that cannot be made (out of memory) ends
    // the pages.
    try {
        maker_(index, buffer.rows.band(0, pageHeight_));
    } catch (const std::exception&) {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
}

} // namespace lumi
