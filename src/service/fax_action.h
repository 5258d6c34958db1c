#pragma once

#include "core/fax_session.h"
#include "service/send_recorder.h"
#include "service/service_environment.h"
#include "service/service_transport.h"

#include <vector>

namespace lumi {

enum class FaxAction { Authenticate = 0, Transfer = 1, QueryStatus = 2 };

// Longest pause between status queries that repeated "slow down" answers (error 301) lead to.
inline constexpr int kMaxStatusPause = 300000;

struct FaxActionResult {
    bool succeeded = false; // the action ended with errorCode 0
    // Why the exchange itself failed, when it did; the send starts over when the service could
    // not be reached.
    TransportError networkError = TransportError::None;
    std::string networkDetail;
    // A reply came but could not be read (errorCode is then kUnreadableReply).
    bool unreadableReply = false;
    // The transfer found no document to send; nothing was sent.
    bool documentMissing = false;
    // The whole transfer went out but no reply came: the service may have the fax, and sending it
    // again may send it twice.
    bool mayHaveReachedService = false;
    // A status query read a reply about our fax: every recipient in it, as it stands now.
    bool statusRead = false;
    std::vector<RecipientReading> recipients;
};

// Runs one fax action for the session: composes and sends its request, stores the reply in
// "result.xml" and reads it (once, from the bytes received), keeps the results in the session's
// result block and, while the sending-status window is open, writes them into it. A reply that came
// but cannot be read fails the action with errorCode kUnreadableReply and its message; when no
// reply came at all, errorCode stays as it was and the window's status line says why (for a
// transfer that went out whole: that the service may have the fax). Ends with a
// pause (the status query's timeout, one second otherwise); a request or pause that runs while the
// window is open is cut short when it closes.
FaxActionResult RunFaxAction(ServiceEnvironment& env, FaxSession& session, FaxAction action);

} // namespace lumi
