#pragma once

#include "core/app_context.h"
#include "service/send_recorder.h"
#include "service/service_environment.h"

namespace lumi {

// The worker of the "Fax sending" window: asks for missing credentials, authenticates, uploads,
// polls the status until every recipient is done, starts over while the service cannot be reached
// and the window is open, and ends the window itself four seconds after the end when the user chose
// so. Returns 0. The recorder, when given, is told every step of the send.
int SendWorker(AppContext* context, ServiceEnvironment& env, SendRecorder* recorder = nullptr);
int SendWorker(AppContext* context);

} // namespace lumi
