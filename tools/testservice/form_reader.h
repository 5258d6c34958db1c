#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testservice {

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    bool isFile = false;
    std::string filename;
    std::string contentType;
    std::string value; // text parts and the numbers file; for the document its first bytes
};

// Reads a body in the exact layout the clients send, as it arrives: parts that each open with the
// delimiter line "----AaB03x", one Content-Disposition line (with a filename and a Content-Type
// line for file parts), an empty line and the value ended by CR LF; the body ends with the close
// delimiter "----AaB03x--" CR LF, or, when the last part is the document, the document's bytes are
// followed by CR LF and that close delimiter. The document is counted, not kept (beyond its first
// bytes and, when asked, a capped copy), so bodies of any size pass through.
class FormReader {
public:
    explicit FormReader(std::size_t documentKeepBytes = 0) : keep_(documentKeepBytes) {}

    // False once the body is malformed; error() says why.
    bool feed(std::string_view bytes);
    // The body is complete; false when it did not end properly.
    bool finish();

    const std::string& error() const { return error_; }
    const std::vector<FormPart>& parts() const { return parts_; }
    std::uint64_t documentSize() const { return documentSize_; }
    // The document's bytes as far as they were kept.
    const std::string& documentBytes() const { return document_; }

private:
    enum class State { Delimiter, Headers, Value, Document, Closed, Failed };
    bool fail(std::string why);
    bool step();
    bool parseHeaders(std::string_view block);

    State state_ = State::Delimiter;
    std::string pending_;
    std::vector<FormPart> parts_;
    std::uint64_t documentSize_ = 0;
    std::string document_;
    std::size_t keep_;
    std::string error_;
};

} // namespace testservice
