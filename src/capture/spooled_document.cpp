/*
 * Finds and opens the print system's spool copy of a job's first document. SpooledDocumentPath
 * builds the path from the request folder and the job id, and OpenSpooledDocument opens it
 * read-only, refusing links and anything but a regular file.
 */
#include "capture/spooled_document.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::capture {

std::optional<std::string> SpooledDocumentPath(std::string_view requestRoot,
                                               std::string_view jobId) {
    if (requestRoot.empty() || requestRoot.front() != '/' || jobId.empty() || jobId.size() > 10 ||
        !std::all_of(jobId.begin(), jobId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::string root(requestRoot);
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    if (root == "/") {
        root.clear();
    }
    char name[32];
    // Job id "42" under "/spool/" gives "/spool/d00042-001", and under "/" gives "/d00042-001";
    // ten digits always fit an unsigned long long.
    std::snprintf(name, sizeof name, "/d%05llu-001", std::stoull(std::string(jobId)));
    return root + name;
}

int OpenSpooledDocument(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace lumi::capture
