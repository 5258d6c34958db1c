#pragma once

#include "core/fax_session.h"
#include "service/exchange_buffer.h"
#include "service/service_endpoint.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumi {

// How long the reply to a transfer is waited for once the document has gone out whole. The
// service may take its time to take a large fax in; giving up early would leave the user not
// knowing whether it has the fax, and a second send may fax it twice.
inline constexpr long kTransferReplySeconds = 600;

// Network limits of one request. The service answers in seconds; these only end requests that
// would otherwise hang for good.
struct TransportLimits {
    long connectTimeoutSeconds = 60;
    // A request is given up when no byte has moved for this long.
    long stallSeconds = 60;
    // A transfer whose request went out whole waits this long for the first byte of its reply.
    long transferReplySeconds = kTransferReplySeconds;
    // When given, the request is abandoned as soon as this flag clears (the window that waits for
    // it has closed), whether it is connecting, sending or waiting for the reply.
    const SharedFlag* keepGoing = nullptr;
};

// Why a request did not complete.
enum class TransportError {
    None,
    NameNotResolved,    // the service's host name could not be resolved
    CannotConnect,      // the service refused the connection
    NetworkUnreachable, // no route to the service's address
    ConnectTimedOut,    // no connection within the connect limit
    Untrusted,          // the service's certificate could not be verified
    NoAnswer,           // connected, then nothing moved for the stall limit
    Interrupted,        // the connection broke before the whole reply had come
    Cancelled,          // abandoned because keepGoing cleared
    Failed,             // anything else: no request could be made, TLS failed otherwise, ...
};

// The request never reached the service, so nothing happened there: trying again is harmless and
// may succeed once the service or the network is back.
bool IsUnreachable(TransportError error);

struct TransportOutcome {
    bool completed = false; // the request went out whole and an answer was received
    TransportError error = TransportError::None;
    std::string detail;     // the library's description of a failure, for diagnostics
    bool sentWhole = false; // every byte of the request went out, whatever came back
};

// Upload progress of the streamed document: begin gets the number of whole KiB of the document,
// kibSent runs once per KiB block read, end when the document has gone (or did not go out whole),
// documentSent once its last byte has been handed over and the reply is waited for.
struct UploadProgress {
    std::function<void(std::uint64_t kib)> begin;
    std::function<void()> kibSent;
    std::function<void()> end;
    std::function<void()> documentSent;
};

// Every request: one HTTPS POST, TLS verified (against the endpoint's CA file when it names one),
// user agent "Kestro", "Accept: */*", keep-alive, the multipart Content-Type and the exact
// Content-Length; no cookies, no cache, no redirects, HTTP/1.1. After it the buffer holds the reply
// (cut to ExchangeBuffer::kMaxText, ending at its first zero byte), empty when none came; whatever
// status line came with it is not looked at. The 8-bit bodies of the fax actions are sent from the
// caller's text, whatever their size: a large numbers file goes out whole, never cut to the
// buffer.

// Sends body (UTF-16) followed by the close delimiter as UTF-8. A body whose UTF-8 form does not
// fit the buffer is not sent.
TransportOutcome PostForm(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                          ExchangeBuffer& buffer, std::u16string_view body);

// Sends the 8-bit body in one piece.
TransportOutcome SendDirect(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                            ExchangeBuffer& buffer, std::string_view body);

// Sends head (the text parts and the document part's header), then the document file read in
// 1024-byte blocks, then the close sequence. The document is never held in memory whole. When the
// document cannot be opened nothing is sent and the reply is empty. Once the whole request has
// gone out, the reply is waited for up to limits.transferReplySeconds.
TransportOutcome SendStreamed(const ServiceEndpoint& endpoint, const TransportLimits& limits,
                              ExchangeBuffer& buffer, std::string_view head,
                              const std::string& documentPath, const UploadProgress& progress);

} // namespace lumi
