#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumi::capture {

// One page image of a print job and the number of pages stacked in it.
struct JobImage {
    std::string path; // absolute
    int pages = 1;
};

// The bytes of a job file as the conversion reads it: UTF-16LE without a byte-order mark, the
// magic "kestro", then for each image the line break and "<path>__page_numbers__<pages>".
std::string JobFileBytes(const std::vector<JobImage>& images, std::string_view lineBreak = "\r\n");

// "job_<id>_<k>": the name of image k (from 1) of job id.
std::string JobImageName(std::string_view jobId, int k);

// "<title>__ps__<id>": the name of the job file; title must already be safe for a file name.
std::string JobFileName(std::string_view safeTitle, std::string_view jobId);

} // namespace lumi::capture
