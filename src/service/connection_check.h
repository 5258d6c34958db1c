#pragma once

#include "core/fax_session.h"
#include "service/fax_action.h"

namespace lumi {

// The Options window's connection check: authentication with the session's credentials, a
// one-page test document name and a placeholder destination, without a status window. The
// session's document path and first number are put back afterwards; errorCode gives the outcome,
// kCheckNotSent when no answer of the service could be had at all (the result's networkError
// then says why, when it was the network).
inline constexpr int kCheckNotSent = -2;
FaxActionResult RunConnectionCheck(ServiceEnvironment& env, FaxSession& session);

} // namespace lumi
