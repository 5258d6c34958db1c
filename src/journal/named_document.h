#pragma once

#include <string>

namespace lumi {

// The service learns the page count from the document's file name, as the conversion names its
// result. A private folder of this run holds a link to the document under such a name
// ("document_res__<pages>.tif"); the folder goes with the object. A kept copy of the journal
// ("<id>.tif") is sent again through one.
class NamedDocument {
public:
    NamedDocument(const std::string& document, int pages);
    ~NamedDocument();
    NamedDocument(const NamedDocument&) = delete;
    NamedDocument& operator=(const NamedDocument&) = delete;

    const std::string& path() const { return path_; }
    // Why there is no path.
    const std::string& problem() const { return problem_; }

private:
    std::string problem_;
    std::string folder_;
    std::string path_;
};

} // namespace lumi
