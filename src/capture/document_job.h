#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lumi::capture {

enum class DocumentKind {
    Pdf,
    PostScript,
    Picture, // a format the conversion reads (PNG, JPEG, TIFF, BMP, GIF, PNM)
    Other,
};

// What a file holds, from its first bytes (up to 1 KiB); never from its name.
DocumentKind DocumentKindOf(std::string_view head);

struct DocumentJobResult;
DocumentJobResult MakeDocumentJob(const std::string& document, const std::string& parentFolder,
                                  const std::string& ghostscript);

// A print job made from a document the user opened directly, in a private folder of its own:
// PDF and PostScript rendered as the print road renders a printed page, a picture copied as it
// is. The user's file is only read. The folder and everything in it go with this object, so
// nothing is left behind whatever the conversion and the send did with the job.
class DocumentJob {
public:
    explicit DocumentJob(std::string folder) : folder_(std::move(folder)) {}
    ~DocumentJob();
    DocumentJob(const DocumentJob&) = delete;
    DocumentJob& operator=(const DocumentJob&) = delete;

    const std::string& jobFile() const { return jobFile_; }
    const std::string& folder() const { return folder_; }

private:
    friend DocumentJobResult MakeDocumentJob(const std::string&, const std::string&,
                                             const std::string&);
    std::string folder_;
    std::string jobFile_;
};

struct DocumentJobResult {
    std::unique_ptr<DocumentJob> job;        // set when the job was made
    std::string error;                       // why not, for the user
    DocumentKind kind = DocumentKind::Other; // what the file was found to hold
};

// Makes the job in a new folder under parentFolder (an absolute path without '.', such as the
// private temporary folder), titled with the document's name without its extension.
DocumentJobResult MakeDocumentJob(const std::string& document, const std::string& parentFolder,
                                  const std::string& ghostscript = "/usr/bin/gs");

} // namespace lumi::capture
