#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumi::capture {

// The print system's own copy of a job's first document, as it was printed: the file
// "d<job id, at least five digits>-001" in its request folder. None unless the folder is an
// absolute path and the job id a number.
std::optional<std::string> SpooledDocumentPath(std::string_view requestRoot,
                                               std::string_view jobId);

// Opens that file for reading as it is: no link followed, nothing but a regular file (a pipe
// planted there is not waited for). -1 otherwise.
int OpenSpooledDocument(const std::string& path);

} // namespace lumi::capture
