#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumi::cli {

// lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] [--message TEXT] [--to NUMBER]...
//                    [--pages N]
// Draws a cover as a send would (the sender block from the settings file) into a PNG file.
int RunCoverCommand(const std::vector<std::string>& args);

// What a send asks of its cover.
struct CoverRequest {
    std::string design; // a built-in design, a template of the user's or an SVG file
    std::string subject;
    std::string message;
};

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

// The design as the cover options take it: a file path is made absolute (the start-up steps
// change the working folder); a name stays as it is.
std::string CoverDesignArgument(const std::string& design);

} // namespace lumi::cli
