#pragma once

#include "conversion/conversion_outcome.h"
#include "core/app_context.h"
#include "core/fax_session.h"

#include <optional>
#include <string>

namespace lumi::cli {

// A print job converted as the program's start-up converts it, in records of its own, so that its
// files can be deleted afterwards as the program's exit deletes them.
class JobConversion {
public:
    // jobPath: absolute. dithering: 1 or 0 to choose the method, -1 for the setting's.
    JobConversion(const std::string& jobPath, int dithering);
    JobConversion(const JobConversion&) = delete;
    JobConversion& operator=(const JobConversion&) = delete;

    // The fax document made, or nothing when none was made.
    std::optional<std::string> document() const;
    const FaxSession& session() const { return session_; }
    // Why no document was made, when none was.
    const ConversionOutcome& outcome() const { return outcome_; }

    // The job's images and job file, and the final document when asked to.
    void deleteJobFiles(bool deleteFinalDocument) const;

private:
    AppContext context_;
    FaxSession session_;
    std::u16string jobPath_;
    ConversionOutcome outcome_;
};

// path made absolute against the current folder (start-up changes it to the program folder).
std::string AbsolutePath(const std::string& path);

} // namespace lumi::cli
