#pragma once

#include "core/fax_session.h"
#include "service/result_reader.h"
#include "service/service_environment.h"

#include <string>
#include <string_view>

namespace lumi {

// One account or address-book exchange: posts body and stores the reply (in the buffer and in
// "result.xml"). Returns why no reply came, None when one did. The caller holds the result-file
// lock around this and its reads.
TransportError PostAndStore(ServiceEnvironment& env, const FaxSession& session,
                            std::u16string_view body);

// The operation's message when no reply came; false then, true when there is a reply to read.
bool ReplyCame(ServiceEnvironment& env, const FaxSession& session, TransportError error);

// The code whose message a reply that does not say success gets: its ERROR, or kUnreadableReply
// when that names no error either (the reply then says nothing of what happened).
int FailureCode(const ReplyDocument& reply);

// The operation's message in the Updating window's status line and its title, when there is a
// window.
void ShowOperationTitle(const FaxSession& session, std::u16string_view title);
void ShowOperationMessage(const FaxSession& session, std::u16string_view message);

} // namespace lumi
