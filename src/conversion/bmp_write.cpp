/*
 * Writes grey rows as an 8-bit BMP: the 1078-byte header (file header, 40-byte info header,
 * 256-entry grey palette) is built in memory, then sent with the rows by gathered writes, bottom
 * row first, in batches. WriteAll carries on after partial writes by trimming the piece list. On
 * any refusal or failure the file is unlinked by path, and the descriptor taken from the FreshFile
 * is always closed.
 */
#include "conversion/bmp_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace lumi {

namespace {

// Low byte first, as every BMP field is stored.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A batch holds at most 256 rows, each as a row piece plus an optional padding piece, plus one
// slot for the header: 513 pieces.
constexpr std::size_t kRowsPerWrite = 256; // well below IOV_MAX pieces per call

// Writes every piece, going on after short writes.
bool WriteAll(int fd, std::vector<iovec>& pieces) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const ssize_t n =
            ::writev(fd, pieces.data() + first, static_cast<int>(pieces.size() - first));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written, or any error other than EINTR, ends the write as failed.
        if (n <= 0) {
            return false;
        }
        auto left = static_cast<std::size_t>(n);
        // Whole pieces covered by n are skipped, and the rest of n trims the piece it ended in.
        // Example: pieces of 1078 and 1000 bytes with n = 1500 skip the first, leaving the second
        // at offset 422 with 578 bytes.
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

} // namespace

bool WriteGreyBmp(FreshFile file, const std::uint8_t* rows, std::uint32_t width,
                  std::uint32_t height, std::size_t stride) {
    // Each row is padded to a multiple of 4 bytes: width 1001 gives 1004 bytes, so pad is 3.
    const std::uint64_t rowBytes = (std::uint64_t{width} + 3) / 4 * 4;
    constexpr std::uint32_t kHeaderBytes = 14 + 40 + 256 * 4;
    const std::uint64_t fileBytes = kHeaderBytes + rowBytes * height;
    // BMP sizes are 32-bit fields, and width and height are stored as signed values.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        fileBytes > 0xFFFFFFFFu) {
        ::unlink(file.path().c_str());
        return false;
    }
    std::vector<std::uint8_t> header;
    header.reserve(kHeaderBytes);
    header.push_back('B');
    header.push_back('M');
    Put32(header, static_cast<std::uint32_t>(fileBytes));
    Put32(header, 0);
    Put32(header, kHeaderBytes);
    Put32(header, 40);
    Put32(header, width);
    // A positive height marks a bottom-up file, which matches the order the rows are written in.
    Put32(header, height);
    Put16(header, 1);
    Put16(header, 8);
    Put32(header, 0); // no compression
    Put32(header, static_cast<std::uint32_t>(rowBytes * height));
    Put32(header, 7874); // 200 dots per inch, in dots per metre
    Put32(header, 7874);
    Put32(header, 256);
    Put32(header, 0);
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Entry i has blue, green and red all equal to i, so a pixel's byte is its grey level.
        Put32(header, i | i << 8 | i << 16);
    }

    const std::string path = file.path();
    const int fd = file.Release();
    // Rows go out bottom-up straight from the caller's memory: gathered writes of row and
    // padding, no copy of the page.
    const std::uint8_t padding[3] = {};
    const std::size_t pad = static_cast<std::size_t>(rowBytes - width);
    std::vector<iovec> pieces;
    pieces.reserve(kRowsPerWrite * 2 + 1);
    pieces.push_back({header.data(), header.size()});
    bool ok = true;
    for (std::uint32_t y = height; ok && y > 0;) {
        // y counts down from height, so the caller's last row goes out first. The header takes one
        // slot only in the first batch.
        while (y > 0 && pieces.size() + 2 <= kRowsPerWrite * 2 + 1) {
            --y;
            pieces.push_back({const_cast<std::uint8_t*>(rows + y * stride), width});
            if (pad) {
                pieces.push_back({const_cast<std::uint8_t*>(padding), pad});
            }
        }
        ok = WriteAll(fd, pieces);
        pieces.clear();
    }
    // The result of close is checked too, and a failed close also removes the file.
    const bool closed = ::close(fd) == 0;
    if (!closed || !ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace lumi
