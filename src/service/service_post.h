#pragma once

#include "core/fax_session.h"
#include "service/service_environment.h"

#include <string>
#include <string_view>

namespace lumi {

// One account or address-book exchange: posts body, stores the reply in "result.xml" and returns
// the file's path for the reads that follow (empty when there is no application-data folder).
// The caller holds the result-file lock around this and its reads.
std::string PostAndStore(ServiceEnvironment& env, const FaxSession& session,
                         std::u16string_view body);

// The operation's message in the Updating window's status line and its title, when there is a
// window.
void ShowOperationTitle(const FaxSession& session, std::u16string_view title);
void ShowOperationMessage(const FaxSession& session, std::u16string_view message);

} // namespace lumi
