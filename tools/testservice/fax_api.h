#pragma once

#include "form_reader.h"
#include "service_config.h"
#include "service_state.h"

#include <string>
#include <vector>

namespace testservice {

struct ApiAnswer {
    bool malformed = false; // the parts are not what the action's request consists of
    std::string reason;
    std::string xml;
};

// The six actions: checks the parts' names and order for the action, then answers with an
// API_RESULT document. fault, when given, is an "error" or "fax_id" fault to apply.
ApiAnswer HandleAction(ServiceState& state, const ServiceConfig& config, const FormReader& form,
                       const Fault* fault);

// The action a well-formed body names (its first part), or empty.
std::string ActionOf(const FormReader& form);

} // namespace testservice
