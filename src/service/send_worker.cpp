#include "service/send_worker.h"

#include "core/fax_session.h"
#include "service/fax_action.h"
#include "service/progress_window.h"

namespace lumi {

namespace {

constexpr int kRetryPause = 1000;
constexpr int kWaitSlice = 100;
constexpr int kAutoCloseSlices = 40;

bool Unreachable(TransportError error) {
    return error == TransportError::NameNotResolved || error == TransportError::CannotConnect;
}

} // namespace

int SendWorker(AppContext* context, ServiceEnvironment& env) {
    if (!context || !context->faxSession) {
        return 0;
    }
    FaxSession& s = *context->faxSession;
    ProgressWindow* window = s.progressWindow;
    auto askCredentials = [&]() {
        return window && window->askCredentials(s);
    };
    auto enableClose = [&]() {
        if (s.statusWindowOpen && window) {
            window->enableClose();
        }
    };

    if (s.userName.empty() || s.userPassword.empty()) {
        if (!askCredentials()) {
            if (window) {
                window->end(1);
            }
            return 0;
        }
    }
    for (;;) {
        s.clearResultBlock();
        FaxActionResult result = RunFaxAction(env, s, FaxAction::Authenticate);
        const bool authenticationFailed = !result.succeeded;
        if (result.succeeded) {
            s.clearResultBlock();
            result = RunFaxAction(env, s, FaxAction::Transfer);
            if (result.succeeded) {
                enableClose();
                result = RunFaxAction(env, s, FaxAction::QueryStatus);
                while (!result.succeeded && s.statusWindowOpen) {
                    env.pauser->pause(kRetryPause, &s.statusWindowOpen);
                    result = RunFaxAction(env, s, FaxAction::QueryStatus);
                }
            }
        }
        // Refused credentials ask for new ones; a service that could not be reached at all has
        // refused nothing and is tried again below.
        if (authenticationFailed && s.errorCode == 107 &&
            result.networkError == TransportError::None) {
            if (!askCredentials()) {
                if (window) {
                    window->end(1);
                }
                return 0;
            }
            continue;
        }
        if (Unreachable(result.networkError) && s.statusWindowOpen) {
            enableClose();
            continue;
        }
        break;
    }
    enableClose();
    if (s.statusWindowOpen && window) {
        window->sendFinished();
    }
    for (int slices = 0; s.statusWindowOpen;) {
        env.pauser->pause(kWaitSlice, nullptr);
        if (s.closeWindow && ++slices >= kAutoCloseSlices) {
            if (window) {
                window->end(1);
            }
            break;
        }
    }
    return 0;
}

int SendWorker(AppContext* context) {
    return SendWorker(context, TheServiceEnvironment());
}

} // namespace lumi
