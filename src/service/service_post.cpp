/*
 * Helpers shared by the account and address-book operations. They post a body and keep the reply,
 * report a transport failure, pick the error code out of a reply, and show text in the progress
 * window when one exists.
 */
#include "service/service_post.h"

#include "service/progress_window.h"
#include "service/reply_file.h"
#include "service/result_messages.h"

namespace lumi {

TransportError PostAndStore(ServiceEnvironment& env, const FaxSession& session,
                            std::u16string_view body) {
    const auto endpoint =
        MakeServiceEndpoint(session.serverName, session.scriptPath, session.caFile);
    TransportError error = TransportError::Failed;
    if (endpoint) {
        error = PostForm(*endpoint, env.limits, *env.buffer, body).error;
    } else {
        // Clearing the buffer makes SaveReply below write an empty reply rather than the previous
        // exchange's.
        env.buffer->clear(); // an address we refuse to use gives no reply
    }
    // The reply is saved after a transport failure too, so the stored reply belongs to this
    // request.
    SaveReply(env.buffer->text());
    return error;
}

bool ReplyCame(ServiceEnvironment& env, const FaxSession& session, TransportError error) {
    if (error == TransportError::None) {
        return true;
    }
    // Whatever part of a reply came is not the service's word.
    ShowOperationMessage(session, NetworkFailureText(*env.language, error));
    return false;
}

int FailureCode(const ReplyDocument& reply) {
    const int code = ReplyInteger(reply.text(u"API_RESULT/ERROR", 0, 260));
    // An ERROR that is missing, empty or not a number reads as 0. It is replaced, so a failure is
    // never reported as code 0.
    return code != 0 ? code : kUnreadableReply;
}

void ShowOperationTitle(const FaxSession& session, std::u16string_view title) {
    if (session.progressWindow) {
        session.progressWindow->setTitle(title);
    }
}

void ShowOperationMessage(const FaxSession& session, std::u16string_view message) {
    if (session.progressWindow) {
        session.progressWindow->setControlText(session.progressText, message);
    }
}

} // namespace lumi
