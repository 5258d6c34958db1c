/*
 * Deletes a job's files, but only after a conversion saw an entry, and each kind under its own
 * guard. The numbered source images go when the prefix's folder matches the job file's folder. The
 * final document goes when asked and IsOwnFinalDocument agrees. The job file goes while IsJobFile
 * still accepts it.
 */
#include "conversion/job_cleanup.h"

#include "conversion/conversion_files.h"
#include "conversion/job_file.h"
#include "platform/unicode.h"

#include <unistd.h>

namespace lumi {

void DeleteJobFiles(const FaxSession& session, std::u16string_view jobFilePath,
                    bool deleteFinalDocument) {
    if (session.sourceImagesSeen == 0) {
        return;
    }
    const std::string job = Utf16ToUtf8(jobFilePath);
    const std::string jobFolder = RealFolderOf(job);
    const std::string prefix = Utf16ToUtf8(session.sourceImagePrefix);
    // No image is deleted when either folder comes back empty.
    if (!prefix.empty() && !jobFolder.empty() && RealFolderOf(prefix) == jobFolder) {
        for (std::int32_t k = 1; k <= session.sourceImageCount; ++k) {
            ::unlink((prefix + "_" + std::to_string(k)).c_str());
        }
    }
    if (deleteFinalDocument && IsOwnFinalDocument(session.documentPath)) {
        ::unlink(Utf16ToUtf8(session.documentPath).c_str());
    }
    if (IsJobFile(jobFilePath)) {
        ::unlink(job.c_str());
    }
}

} // namespace lumi
