#include "service/send_worker.h"

#include "core/fax_session.h"
#include "platform/text_format.h"
#include "service/fax_action.h"
#include "service/progress_window.h"
#include "service/result_messages.h"

#include <algorithm>

namespace lumi {

namespace {

using namespace status_control;

constexpr int kRetryPause = 1000;
constexpr int kWaitSlice = 100;
constexpr int kAutoCloseSlices = 40;
// The wait before the send starts over when the service could not be reached: short at first,
// longer while it stays away.
constexpr int kFirstRetrySeconds = 5;
constexpr int kLongestRetrySeconds = 60;
constexpr int kCountdownStep = 1000;
constexpr int kDocumentMissing = 207;
constexpr int kMayHaveReceived = 221;

} // namespace

int SendWorker(AppContext* context, ServiceEnvironment& env, SendRecorder* recorder) {
    if (!context || !context->faxSession) {
        return 0;
    }
    FaxSession& s = *context->faxSession;
    ProgressWindow* window = s.progressWindow;
    auto open = [&]() {
        return s.statusWindowOpen.load() != 0;
    };
    auto askCredentials = [&]() {
        return window && window->askCredentials(s);
    };
    auto enableClose = [&]() {
        if (open() && window) {
            window->enableClose();
        }
    };
    // Says why the send waits and counts the seconds down in the status line; false when the
    // window was closed meanwhile.
    auto waitToRetry = [&](TransportError error, int seconds) {
        const std::u16string cause = NetworkFailureText(*env.language, error);
        for (int left = seconds; left > 0 && open(); --left) {
            window->setControlText(kStatusLine,
                                   cause + u" " + RetryCountdownText(*env.language, left));
            env.pauser->pause(kCountdownStep, &s.statusWindowOpen);
        }
        if (open()) {
            window->setControlText(kStatusLine, cause);
        }
        return open();
    };

    if (s.userName.empty() || s.userPassword.empty()) {
        if (!askCredentials()) {
            if (window) {
                window->end(1);
            }
            return 0;
        }
    }
    // What the window showed for a send that did not go; empty when nothing was refused.
    auto shownError = [&](const FaxActionResult& result) -> std::u16string {
        if (result.networkError != TransportError::None) {
            std::u16string text = NetworkFailureText(*env.language, result.networkError);
            if (result.mayHaveReachedService) {
                text += u" " + GetLangString(*env.language, kMayHaveReceived);
            }
            return text;
        }
        if (result.documentMissing) {
            return GetLangString(*env.language, kDocumentMissing, s.documentPath.str());
        }
        if (s.errorCode != 0) {
            return FormatText(u"#%d %s", {s.errorCode, ResultMessage(*env.language, s.errorCode)});
        }
        return {};
    };
    bool accepted = false;
    auto record = [&](SendEnding ending, const std::u16string& errorText) {
        if (recorder) {
            recorder->ended(ending, errorText);
        }
    };
    if (recorder) {
        recorder->starting(s);
    }
    FaxActionResult result;
    int retrySeconds = kFirstRetrySeconds;
    for (;;) {
        s.clearResultBlock();
        result = RunFaxAction(env, s, FaxAction::Authenticate);
        const bool authenticationFailed = !result.succeeded;
        // Each step runs only while the window is open: Close ends the send where it stands.
        if (result.succeeded && open()) {
            s.clearResultBlock();
            result = RunFaxAction(env, s, FaxAction::Transfer);
            if (result.succeeded) {
                accepted = true;
                if (recorder) {
                    recorder->accepted(s);
                }
                enableClose();
                while (open()) {
                    result = RunFaxAction(env, s, FaxAction::QueryStatus);
                    if (recorder && result.statusRead) {
                        recorder->statusRead(result.recipients);
                    }
                    if (result.succeeded || !open()) {
                        break;
                    }
                    env.pauser->pause(kRetryPause, &s.statusWindowOpen);
                }
            }
        }
        // Refused credentials ask for new ones; a service that gave no answer has refused
        // nothing.
        if (authenticationFailed && s.errorCode == 107 &&
            result.networkError == TransportError::None) {
            if (!askCredentials()) {
                record(SendEnding::NotSent, shownError(result));
                if (window) {
                    window->end(1);
                }
                return 0;
            }
            if (!open()) {
                break;
            }
            continue;
        }
        // Nothing reached the service, so starting over cannot send the fax twice.
        if (IsUnreachable(result.networkError) && open() && window &&
            window->retriesUnreachableService()) {
            enableClose();
            if (!waitToRetry(result.networkError, retrySeconds)) {
                break;
            }
            retrySeconds = std::min(retrySeconds * 2, kLongestRetrySeconds);
            continue;
        }
        break;
    }
    if (accepted) {
        record(SendEnding::Accepted, {});
    } else if (!open()) {
        // Closed (or ended) before the service answered; a transfer that went out whole may
        // have reached it all the same.
        record(SendEnding::Stopped, result.mayHaveReachedService ? shownError(result) : u"");
    } else {
        record(SendEnding::NotSent, shownError(result));
    }
    enableClose();
    if (open() && window) {
        window->sendFinished();
    }
    for (int slices = 0; open();) {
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
