#pragma once

#include "cli/cover_request.h"

#include <string>
#include <vector>

namespace lumi::cli {

// The commands that draw (cover pages, proofs of delivery) run in a program of their own,
// lumidesk-cli-draw, which alone loads Qt: every other command starts without it and takes
// that much less memory and time. It lies beside lumidesk-cli (the build tree) or in
// <prefix>/libexec/lumidesk/ for <prefix>/bin/lumidesk-cli (an installation).

// The drawing program's path; empty when it is in neither place.
std::string DrawingProgram();

// Replaces this process by the drawing program running the command with its arguments; returns
// (1, with the cause on standard error) only when that cannot be done.
int RunInDrawingProgram(const std::string& command, const std::vector<std::string>& args);

// A fax document with a cover in front, made for one send and removed with this object.
class CoveredDocument {
public:
    CoveredDocument() = default;
    ~CoveredDocument();
    CoveredDocument(const CoveredDocument&) = delete;
    CoveredDocument& operator=(const CoveredDocument&) = delete;

    // Draws the cover for document (pages long) and the numbers, and joins it in front; false
    // with problem set when it could not be done.
    bool make(const std::string& document, int pages, const CoverRequest& request,
              const std::vector<std::string>& numbers);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

} // namespace lumi::cli
