/*
 * A push parser for a multipart body in one fixed byte layout. feed appends the arriving bytes to
 * a pending buffer and runs step until no more progress can be made; each step consumes one
 * delimiter line, one header block or one text value and moves the state machine on. parseHeaders
 * records a part's name, filename and content type and decides whether its value is text, held
 * until the next delimiter, or the document, streamed through and only counted. The first failure
 * is kept, and every later call then returns false. finish must follow the last bytes to confirm
 * that the body closed.
 */
#include "form_reader.h"

namespace testservice {

namespace {

constexpr std::string_view kOpen = "----AaB03x\r\n";
constexpr std::string_view kClose = "----AaB03x--\r\n";
// A text value ends where CR LF plus the delimiter begins, so a value may itself hold CR LF as
// long as the delimiter does not follow it.
constexpr std::string_view kValueEnd = "\r\n----AaB03x";
// While a document streams, this many trailing bytes are held back, because they may turn out to
// be the close sequence.
constexpr std::string_view kDocumentEnd = "\r\n----AaB03x--\r\n";
constexpr std::size_t kMaxHeaderBlock = 1024;
// 4u << 20 is 4 MiB: a text part may not grow beyond this while its end is still unseen.
constexpr std::size_t kMaxTextBytes = 4u << 20;
// Number of leading document bytes copied into the part's value.
constexpr std::size_t kDocumentHead = 16;

// On success, out gets the text between the prefix and the next quote, and line is moved past that
// quote. For example, `; filename="a.pdf"` with the prefix `; filename="` gives "a.pdf" and leaves
// line empty. When the quote is missing, line has already lost the prefix, but every caller fails
// in that case anyway.
bool TakeQuoted(std::string_view& line, std::string_view prefix, std::string& out) {
    if (line.substr(0, prefix.size()) != prefix) {
        return false;
    }
    line.remove_prefix(prefix.size());
    const auto quote = line.find('"');
    if (quote == std::string_view::npos) {
        return false;
    }
    out = std::string(line.substr(0, quote));
    line.remove_prefix(quote + 1);
    return true;
}

} // namespace

// Only the first reason is kept. Returning false lets callers write `return fail(...)` and ends
// the step loop.
bool FormReader::fail(std::string why) {
    if (state_ != State::Failed) {
        error_ = std::move(why);
        state_ = State::Failed;
    }
    return false;
}

bool FormReader::parseHeaders(std::string_view block) {
    // block: the header lines, each ended by CR LF, without the empty line.
    FormPart part;
    const auto firstEnd = block.find("\r\n");
    std::string_view line = block.substr(0, firstEnd);
    if (!TakeQuoted(line, "Content-Disposition: form-data; name=\"", part.name) ||
        part.name.empty()) {
        return fail("bad Content-Disposition line");
    }
    // Anything after the name's closing quote must be exactly a filename clause, and such a part
    // must then carry a Content-Type line.
    if (!line.empty()) {
        part.isFile = true;
        if (!TakeQuoted(line, "; filename=\"", part.filename) || !line.empty()) {
            return fail("bad Content-Disposition line of part " + part.name);
        }
    }
    // step passes the block with its last CR LF, so firstEnd is always found and firstEnd + 2
    // stays within the block.
    std::string_view rest = block.substr(firstEnd + 2);
    if (part.isFile) {
        constexpr std::string_view kType = "Content-Type: ";
        const auto end = rest.find("\r\n");
        if (rest.substr(0, kType.size()) != kType || end == std::string_view::npos) {
            return fail("file part " + part.name + " without Content-Type");
        }
        part.contentType = std::string(rest.substr(kType.size(), end - kType.size()));
        rest.remove_prefix(end + 2);
    }
    if (!rest.empty()) {
        return fail("unexpected header in part " + part.name);
    }
    // A part named document, whether text or file, must be the last part.
    if (!parts_.empty() && parts_.back().name == "document") {
        return fail("part after the document");
    }
    parts_.push_back(std::move(part));
    // Only a file part named document streams; every other value is read as text up to its
    // delimiter.
    state_ =
        parts_.back().name == "document" && parts_.back().isFile ? State::Document : State::Value;
    return true;
}

// Returns true when it consumed input and the loop should try again. It returns false when more
// bytes are needed, when the parser has failed or is closed, and after a document chunk, since
// nothing more can be done until new bytes arrive.
bool FormReader::step() {
    switch (state_) {
    case State::Delimiter:
        // With fewer bytes than the longer close line, the parser can only check that they still
        // begin one of the two lines. For example, "----AaB03x" matches both and waits, while a
        // wrong first byte fails at once.
        if (pending_.size() < kClose.size()) {
            if (std::string_view(kClose).substr(0, pending_.size()) != pending_ &&
                std::string_view(kOpen).substr(0, pending_.size()) != pending_) {
                return fail("expected the delimiter line");
            }
            return false;
        }
        if (pending_.compare(0, kOpen.size(), kOpen) == 0) {
            pending_.erase(0, kOpen.size());
            state_ = State::Headers;
            return true;
        }
        if (pending_.compare(0, kClose.size(), kClose) == 0) {
            pending_.erase(0, kClose.size());
            state_ = State::Closed;
            return true;
        }
        return fail("expected the delimiter line");
    case State::Headers: {
        // The block runs to the first empty line. The copy keeps the last header's CR LF, and the
        // erase also drops the empty line.
        const auto end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (pending_.size() > kMaxHeaderBlock) {
                return fail("part header too long");
            }
            return false;
        }
        const std::string block = pending_.substr(0, end + 2);
        pending_.erase(0, end + 4);
        return parseHeaders(block);
    }
    case State::Value: {
        const auto end = pending_.find(kValueEnd);
        if (end == std::string::npos) {
            if (pending_.size() > kMaxTextBytes) {
                return fail("text part too large");
            }
            return false;
        }
        parts_.back().value = pending_.substr(0, end);
        // Only the CR LF is erased, so the delimiter stays in pending for the Delimiter state to
        // read.
        pending_.erase(0, end + 2);
        state_ = State::Delimiter;
        return true;
    }
    case State::Document: {
        // Everything but the last bytes, which may be the close sequence, is document.
        if (pending_.size() <= kDocumentEnd.size()) {
            return false;
        }
        // With 100 bytes pending, 84 are counted as document and 16 stay pending.
        const std::size_t n = pending_.size() - kDocumentEnd.size();
        documentSize_ += n;
        FormPart& doc = parts_.back();
        // value and document_ both grow over several chunks until they reach their caps:
        // kDocumentHead and keep_.
        if (doc.value.size() < kDocumentHead) {
            doc.value.append(pending_, 0, std::min(n, kDocumentHead - doc.value.size()));
        }
        if (document_.size() < keep_) {
            document_.append(pending_, 0, std::min(n, keep_ - document_.size()));
        }
        pending_.erase(0, n);
        return false;
    }
    case State::Closed:
        // Once closed, any further byte fails the body.
        if (!pending_.empty()) {
            return fail("bytes after the close delimiter");
        }
        return false;
    case State::Failed:
        return false;
    }
    return false;
}

bool FormReader::feed(std::string_view bytes) {
    if (state_ == State::Failed) {
        return false;
    }
    pending_.append(bytes);
    while (step()) {
    }
    return state_ != State::Failed;
}

// After step in the Document state, pending holds at most the 16 held-back bytes, so the body is
// complete only when they are exactly the close sequence.
bool FormReader::finish() {
    if (state_ == State::Failed) {
        return false;
    }
    if (state_ == State::Document) {
        if (pending_ != kDocumentEnd) {
            return fail("the document is not followed by the close sequence");
        }
        pending_.clear();
        state_ = State::Closed;
        return true;
    }
    // Delimiter, Headers and Value here all mean the body stopped partway through.
    if (state_ != State::Closed) {
        return fail("the body ends without the close delimiter");
    }
    return true;
}

} // namespace testservice
