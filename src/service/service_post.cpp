#include "service/service_post.h"

#include "service/progress_window.h"
#include "service/reply_file.h"

namespace lumi {

std::string PostAndStore(ServiceEnvironment& env, const FaxSession& session,
                         std::u16string_view body) {
    const auto endpoint =
        MakeServiceEndpoint(session.serverName, session.scriptPath, session.caFile);
    if (endpoint) {
        PostForm(*endpoint, env.limits, *env.buffer, body);
    } else {
        env.buffer->clear(); // an address we refuse to use gives no reply
    }
    SaveReply(env.buffer->text());
    return ResultFilePath().value_or(std::string());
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
