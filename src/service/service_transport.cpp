/*
 * Sends one HTTPS POST through libcurl and keeps its reply in the exchange buffer. PostForm sends
 * a form text, SendDirect a ready body, and SendStreamed a head, a document read from disk and a
 * closing sequence. All three go through Perform, which uses ReadBody as the body source,
 * WriteReply as the reply sink and WatchStall as the stall and cancel check. Classify then turns
 * the libcurl result into a TransportError. Each request ends with StoreReply, which replaces the
 * buffer's text with the reply, so whatever the buffer held before is gone.
 */
#include "service/service_transport.h"

#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/form_body.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

// Both the read unit and the progress step: the document is read in multiples of 1 KiB.
constexpr std::size_t kBlockSize = 1024;
// Large enough for full TLS records; the document never sits in memory beyond this.
constexpr long kUploadBufferSize = 256 * 1024;

void InitCurlOnce() {
    static std::once_flag once;
    // curl_global_init must not run concurrently with other libcurl calls. call_once runs it once,
    // even when first requests start on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The reply as it arrives: kept up to the buffer's text limit, the rest read and dropped.
struct ReplySink {
    std::string bytes;
};

size_t WriteReply(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const size_t n = size * count;
    const size_t room =
        ExchangeBuffer::kMaxText - std::min(sink->bytes.size(), ExchangeBuffer::kMaxText);
    // room is what is left under kMaxText. Extra bytes are dropped, but n is still returned,
    // because returning less makes libcurl abort the transfer with a write error. With 10 bytes of
    // room and a 100-byte chunk, 10 are kept and 100 reported.
    sink->bytes.append(data, std::min(n, room));
    return n;
}

// Body source of a request: a text, optionally followed by a file and a tail.
struct BodySource {
    std::string_view head;
    std::size_t headSent = 0;
    int fd = -1;
    std::uint64_t fileLeft = 0; // never more than the size announced in Content-Length
    const UploadProgress* progress = nullptr;
    std::string_view tail;
    std::size_t tailSent = 0;
};

size_t ReadBody(char* out, size_t size, size_t count, void* user) {
    auto* src = static_cast<BodySource*>(user);
    const size_t room = size * count;
    size_t filled = 0;
    // The head goes out first, possibly over several calls. Each such call returns head bytes
    // only, so head and file never share one buffer.
    if (src->headSent < src->head.size()) {
        const size_t n = std::min(room, src->head.size() - src->headSent);
        std::memcpy(out, src->head.data() + src->headSent, n);
        src->headSent += n;
        return n;
    }
    // The document in whole 1 KiB blocks, as many as fit, read at once; one progress step per
    // block.
    if (src->fd >= 0 && src->fileLeft > 0 && room >= kBlockSize) {
        const size_t want = static_cast<size_t>(
            std::min<std::uint64_t>(room / kBlockSize * kBlockSize, src->fileLeft));
        ssize_t got;
        do {
            got = ::read(src->fd, out, want);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            src->fileLeft = 0; // the file ended early or failed: the close sequence follows
        } else {
            filled = static_cast<size_t>(got);
            src->fileLeft -= static_cast<std::uint64_t>(got);
            if (src->progress && src->progress->kibSent) {
                // One kibSent call per started block. A read of 2500 bytes steps at offsets 0,
                // 1024 and 2048, so it makes three calls.
                for (size_t block = 0; block < filled; block += kBlockSize) {
                    src->progress->kibSent();
                }
            }
        }
    }
    if (filled > 0) {
        return filled;
    }
    // tailSent == 0 holds only until the first tail bytes go out, so end and documentSent fire
    // once, on the call that follows the end of the file.
    if (src->fd >= 0 && src->fileLeft == 0 && src->tailSent == 0 && src->progress) {
        if (src->progress->end) {
            src->progress->end();
        }
        if (src->progress->documentSent) {
            src->progress->documentSent();
        }
    }
    // Once the tail is fully sent, n is 0, which tells libcurl the body has ended.
    const size_t n = std::min(room, src->tail.size() - src->tailSent);
    std::memcpy(out, src->tail.data() + src->tailSent, n);
    src->tailSent += n;
    return n;
}

// Gives a request up when no byte has moved in either direction for the stall limit (the reply
// limit while a request that went out whole waits for the first byte of its reply), or at once
// when the flag it watches clears.
struct StallWatch {
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    // Starting at -1 makes the first callback count as movement, since the byte total is never
    // negative, so the clock starts from real traffic.
    curl_off_t lastBytes = -1;
    long limitSeconds = 60;
    long replySeconds = 60;
    curl_off_t requestSize = 0;
    const SharedFlag* keepGoing = nullptr;
    bool stalled = false;
    bool cancelled = false;
};

int WatchStall(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
               curl_off_t upNow) {
    (void)downTotal;
    (void)upTotal;
    auto* watch = static_cast<StallWatch*>(user);
    // Cancellation is checked before anything else, so clearing the flag stops even a transfer
    // that is still moving.
    if (watch->keepGoing && !*watch->keepGoing) {
        watch->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (downNow + upNow != watch->lastBytes) {
        watch->lastBytes = downNow + upNow;
        watch->lastMove = now;
        return 0;
    }
    // The transfer is waiting for a reply when everything announced has gone up and nothing has
    // come down. The reply limit then applies: with a 60 s stall limit and a 300 s reply limit,
    // the server has 300 s to start answering.
    const bool waitingForReply = upNow >= watch->requestSize && downNow == 0;
    const long limit = waitingForReply ? watch->replySeconds : watch->limitSeconds;
    // Time is measured from the last change in the byte total, so a slow but steady transfer never
    // stalls.
    if (now - watch->lastMove >= std::chrono::seconds(limit)) {
        watch->stalled = true;
        return 1;
    }
    return 0;
}

// What the end of a request says about the way to the service. connected: a connection to the
// service was made; osError: the system's error of the last socket operation.
TransportError Classify(CURLcode code, bool connected, long osError, const StallWatch& watch) {
    // A cancel also ends the transfer with CURLE_ABORTED_BY_CALLBACK. Checking it first keeps it
    // apart from a stall.
    if (watch.cancelled) {
        return TransportError::Cancelled;
    }
    switch (code) {
    case CURLE_OK:
        return TransportError::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportError::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        // The socket's errno splits this code three ways: network or host unreachable, connect
        // timed out, or any other failure to connect.
        if (osError == ENETUNREACH || osError == EHOSTUNREACH) {
            return TransportError::NetworkUnreachable;
        }
        return osError == ETIMEDOUT ? TransportError::ConnectTimedOut
                                    : TransportError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        // Once a connection was made, a timeout means the service gave no answer rather than that
        // it was unreachable. IsUnreachable treats only the second case as a reason to start over.
        return connected ? TransportError::NoAnswer : TransportError::ConnectTimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
        if (watch.stalled) {
            return connected ? TransportError::NoAnswer : TransportError::ConnectTimedOut;
        }
        return TransportError::Failed;
    // Unknown authority, wrong name, expired, revoked: the peer is not the one we trust. A CA
    // file that cannot be read trusts nobody.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
        return TransportError::Untrusted;
    // These failures end a connection that already existed, while data was moving.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TransportError::Interrupted;
    default:
        return TransportError::Failed;
    }
}

// replySeconds: how long a request that went out whole waits for its reply to begin.
TransportOutcome Perform(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                         BodySource& source, std::uint64_t contentLength, ReplySink& sink,
                         long replySeconds) {
    InitCurlOnce();
    TransportOutcome outcome;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        outcome.error = TransportError::Failed;
        outcome.detail = "cannot start a request";
        return outcome;
    }
    curl_slist* raw = nullptr;
    raw = curl_slist_append(raw, std::string(kContentTypeHeader).c_str());
    raw = curl_slist_append(raw, "Accept: */*");
    raw = curl_slist_append(raw, "Connection: Keep-Alive");
    raw = curl_slist_append(raw, "Expect:"); // the body follows the headers at once
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw);
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, endpoint.url.c_str());
    // Only https is allowed and redirects are not followed, so the reply comes from the endpoint's
    // own address.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // A VERIFYHOST value of 2 requires the certificate to name the host in the URL.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA file, libcurl's default store of authorities is used.
    if (!endpoint.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, endpoint.caFile.c_str());
    }
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestro");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(contentLength));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &source);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Keeps libcurl from using signals for its timeouts, which it needs when requests run on
    // worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only the connect phase has a hard timeout. After that, WatchStall alone decides how long a
    // quiet transfer may last.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    StallWatch stall;
    stall.limitSeconds = limits.stallSeconds;
    // The reply wait is never shorter than the stall limit.
    stall.replySeconds = std::max(replySeconds, limits.stallSeconds);
    stall.requestSize = static_cast<curl_off_t>(contentLength);
    stall.keepGoing = limits.keepGoing;
    // NOPROGRESS must be 0, or libcurl never calls WatchStall.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchStall);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    curl_off_t connectMicroseconds = 0;
    // Classify takes a connect time above zero to mean that a connection was made.
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
    long osError = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osError);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    outcome.completed = code == CURLE_OK;
    // sentWhole is set even for a failed request, so callers can tell a failure that came after
    // the whole body had left.
    outcome.sentWhole = uploaded >= static_cast<curl_off_t>(contentLength);
    outcome.error = Classify(code, connectMicroseconds > 0, osError, stall);
    if (stall.cancelled) {
        outcome.detail = "abandoned";
    } else if (stall.stalled) {
        outcome.detail = outcome.sentWhole
                             ? "no reply within " + std::to_string(stall.replySeconds) + " s"
                             : "no data moved for " + std::to_string(limits.stallSeconds) + " s";
    } else if (code != CURLE_OK) {
        // libcurl's own message is used when it filled errorText; otherwise the generic text for
        // the code.
        outcome.detail = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    return outcome;
}

void StoreReply(ExchangeBuffer& buffer, const ReplySink& sink) {
    // The reply as received, cut at kMaxText by WriteReply, replaces the buffer's text.
    buffer.setText(sink.bytes);
}

} // namespace

// Only failures before any connection count. A request that never connected cannot have left
// anything with the service.
bool IsUnreachable(TransportError error) {
    return error == TransportError::NameNotResolved || error == TransportError::CannotConnect ||
           error == TransportError::NetworkUnreachable || error == TransportError::ConnectTimedOut;
}

TransportOutcome PostForm(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                          ExchangeBuffer& buffer, std::u16string_view body) {
    std::string utf8 = Utf16ToUtf8(body);
    // The delimiter is appended before the size check, so it counts toward the limit.
    utf8.append(kCloseDelimiter);
    ReplySink sink;
    // The request is sent from the buffer's own copy, so it must fit there. A body that is too
    // large clears the buffer, and nothing is sent.
    if (utf8.size() > ExchangeBuffer::kMaxText) {
        buffer.clear();
        return TransportOutcome{false, TransportError::Failed, "request too large"};
    }
    // The head points into the buffer. StoreReply overwrites the buffer only after Perform
    // returns, when the head is no longer read.
    buffer.setText(utf8);
    BodySource source;
    source.head = std::string_view(buffer.data(), utf8.size());
    TransportOutcome outcome =
        Perform(endpoint, limits, source, utf8.size(), sink, limits.stallSeconds);
    // Wipes the local UTF-8 copy. The buffer's copy is replaced by the reply in StoreReply.
    WipeText(utf8); // the body holds the password
    StoreReply(buffer, sink);
    return outcome;
}

TransportOutcome SendDirect(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                            ExchangeBuffer& buffer, std::string_view body) {
    ReplySink sink;
    BodySource source;
    source.head = body;
    TransportOutcome outcome =
        Perform(endpoint, limits, source, body.size(), sink, limits.stallSeconds);
    StoreReply(buffer, sink);
    return outcome;
}

TransportOutcome SendStreamed(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                              ExchangeBuffer& buffer, std::string_view head,
                              const std::string& documentPath, const UploadProgress& progress) {
    const int fd = ::open(documentPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only a regular file is accepted. Its fstat size becomes part of Content-Length, which a pipe
    // or device could not give.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        buffer.clear();
        return TransportOutcome{false, TransportError::Failed, "cannot open the document"};
    }
    const std::uint64_t documentSize = static_cast<std::uint64_t>(st.st_size);
    BodySource source;
    source.head = head;
    source.fd = fd;
    source.fileLeft = documentSize;
    source.progress = &progress;
    source.tail = kCloseSequence;
    if (progress.begin) {
        // begin gets the document size in whole KiB, rounded down.
        progress.begin(documentSize / kBlockSize);
    }
    ReplySink sink;
    TransportOutcome outcome =
        Perform(endpoint, limits, source, head.size() + documentSize + kCloseSequence.size(), sink,
                limits.transferReplySeconds);
    ::close(fd);
    // tailSent == 0 means ReadBody never reached the tail and never called end. Calling it here
    // keeps every begin paired with an end.
    if (progress.end && source.tailSent == 0) {
        progress.end(); // the document did not go out whole; the bar goes away all the same
    }
    StoreReply(buffer, sink);
    return outcome;
}

} // namespace lumi
