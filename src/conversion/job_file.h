#pragma once

#include "core/page_count.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// Job files come from the print-capture side: a UTF-16LE text (no byte-order mark) that starts
// with the magic "kestro" (any letter case) and lists one entry per line. An entry is a line that
// begins with '/': the image's absolute path, the marker "__page_numbers__" and the number of
// pages stacked in that image, for instance /var/spool/kestro/1000/job_5_1__page_numbers__2.

inline constexpr std::u16string_view kPageNumbersMarker = u"__page_numbers__";

// Longest image path an entry may name (the records keep paths in 771 units).
inline constexpr std::size_t kMaxImagePathLength = 770;

// True when path names a file whose first six UTF-16LE characters are "kestro" in any letter
// case. False for an empty path, a missing file and a file shorter than those 12 bytes.
bool IsJobFile(std::u16string_view path);

struct JobEntry {
    std::u16string imagePath; // the entry up to its marker
    std::int32_t pageCount = 0;
};

// The job text of the file's bytes: UTF-16LE units up to the last whole one, ending before the
// first NUL character.
std::u16string JobTextFromBytes(std::string_view bytes);

// The entries of a job text, in file order. A line is an entry when it begins with '/' and holds
// the marker; the marker is looked for within the line only, so a line without it is no entry
// (and never borrows the marker of a later line). A carriage return before the line feed stays
// part of the entry, so CR LF and LF files give the same entries. Entries whose image path is
// longer than kMaxImagePathLength are left out rather than cut to another file's name.
std::vector<JobEntry> ReadJobEntries(std::u16string_view text);

// The stem of the source images, "<stem>_<k>": the image path cut before the second '_' of its
// file name (the part after the last '/'). Empty when the file name has fewer than two '_': then
// there is no stem to clean up by.
std::u16string SourceImagePrefix(std::u16string_view imagePath);

} // namespace lumi
