/*
 * Parses job files in three steps. IsJobFile checks a file's first twelve bytes for the magic,
 * JobTextFromBytes turns raw bytes into UTF-16 text, and ReadJobEntries splits that text into
 * image paths with page counts. SourceImagePrefix derives the stem by which a job's source images
 * are later deleted.
 */
#include "conversion/job_file.h"

#include "platform/unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

constexpr std::u16string_view kMagic = u"kestro";

} // namespace

bool IsJobFile(std::u16string_view path) {
    if (path.empty()) {
        return false;
    }
    // Not blocking: a FIFO or device in place of the job must not hang the program.
    const int fd = ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    unsigned char bytes[12] = {};
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it is repeated until twelve arrive, the file
    // ends, or an error other than EINTR occurs.
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof bytes) {
        return false;
    }
    for (std::size_t i = 0; i < kMagic.size(); ++i) {
        // The bytes are little-endian, low byte first, so each character is its two bytes joined;
        // AsciiLower makes the comparison ignore letter case.
        const auto c = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (AsciiLower(c) != kMagic[i]) {
            return false;
        }
    }
    return true;
}

std::u16string JobTextFromBytes(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Only whole pairs count: five bytes give two units, and the fifth byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

std::vector<JobEntry> ReadJobEntries(std::u16string_view text) {
    std::vector<JobEntry> entries;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        auto lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos) {
            lineEnd = text.size();
        }
        const std::u16string_view line = text.substr(lineStart, lineEnd - lineStart);
        // For a last line without a line feed, lineEnd is size(), so lineStart passes the end and
        // the loop stops.
        lineStart = lineEnd + 1;
        if (line.empty() || line.front() != u'/') {
            continue;
        }
        const auto marker = line.find(kPageNumbersMarker);
        // The marker's position is the path's length, so a path of 771 units is skipped.
        if (marker == std::u16string_view::npos || marker > kMaxImagePathLength) {
            continue;
        }
        entries.push_back({std::u16string(line.substr(0, marker)), PageCountFromFileName(line)});
    }
    return entries;
}

std::u16string SourceImagePrefix(std::u16string_view imagePath) {
    const auto slash = imagePath.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const auto first = imagePath.find(u'_', nameStart);
    if (first == std::u16string_view::npos) {
        return {};
    }
    const auto second = imagePath.find(u'_', first + 1);
    if (second == std::u16string_view::npos) {
        return {};
    }
    // Underscores in folder names are ignored, because the search starts at the file name:
    // /tmp/a_b/job_5_1 gives /tmp/a_b/job_5.
    return std::u16string(imagePath.substr(0, second));
}

} // namespace lumi
