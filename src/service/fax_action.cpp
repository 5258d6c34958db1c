#include "service/fax_action.h"

#include "core/page_count.h"
#include "platform/desktop_identity.h"
#include "platform/file_io.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/fax_request_bodies.h"
#include "service/progress_window.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"

#include <algorithm>

namespace lumi {

namespace {

using namespace status_control;

constexpr std::size_t kFieldWidth = 260;
constexpr int kActionPause = 1000;
constexpr std::uint32_t kMaxProgressRange = 0xFFFF;
constexpr int kDocumentMissing = 207;
constexpr int kWaitingForService = 220;
constexpr int kMayHaveReceived = 221;

// The sending-status window while it is open; nothing otherwise. Asked anew before every update:
// the user may close the window at any time.
ProgressWindow* OpenWindow(const FaxSession& s) {
    return s.statusWindowOpen ? s.progressWindow : nullptr;
}

// The destinations of a send: the filled numbers and, when the numbers file is in use, its lines.
long long Destinations(const FaxSession& s) {
    long long count =
        std::count_if(s.numbers.begin(), s.numbers.end(), [](const auto& n) { return !n.empty(); });
    if (NumbersFileInUse(s)) {
        if (const std::optional<std::string> list = ReadNumbersFile(s)) {
            std::size_t start = 0;
            while (start < list->size()) {
                const std::size_t end = std::min(list->find('\n', start), list->size());
                count += end > start ? 1 : 0;
                start = end + 1;
            }
        }
    }
    return count;
}

void ReadStatusReply(ServiceEnvironment& env, FaxSession& s, const ReplyDocument& reply,
                     FaxActionResult& result) {
    LanguageTable& lang = *env.language;
    const std::u16string firstId = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/FAX_ID");
    const int entries = reply.count(u"API_RESULT/GET_FAX_STATUS/FAX/FAX_ID");
    if (firstId != s.faxId.view()) {
        // Not (or no longer) our fax: the query counts as finished.
        s.errorCode = 0;
    } else {
        bool pending = false;
        bool allOk = entries > 0;
        double costSum = 0;
        const bool numbersFile = NumbersFileInUse(s);
        std::vector<RecipientState> recipients;
        for (int i = 0; i < entries; ++i) {
            s.recipient = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/RECIPIENT", i, kFieldWidth);
            s.recipientCost = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/COST", i, kFieldWidth);
            s.recipientStatus = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/STATUS", i, kFieldWidth);
            costSum += ReplyAmount(s.recipientCost);
            recipients.push_back({s.recipient.str(), s.recipientStatus.str()});
            result.recipients.push_back(
                {s.recipient.str(), s.recipientStatus.str(), s.recipientCost.str()});
            if (i < 3) {
                if (ProgressWindow* w = OpenWindow(s)) {
                    if (numbersFile) {
                        w->setControlText(kFirstRecipient, GetLangString(lang, 117));
                        w->setControlText(kFirstRecipientStatus, FaxStatusText(lang, u""));
                    } else {
                        w->setControlText(kFirstRecipient + i, s.recipient);
                        w->setControlText(kFirstRecipientStatus + i,
                                          FaxStatusText(lang, s.recipientStatus));
                    }
                }
            }
            allOk = allOk && s.recipientStatus == u"OK";
            // The last entry that is not "51" decides whether the fax is still pending.
            if (s.recipientStatus == u"OK") {
                pending = false;
            } else if (!(s.recipientStatus == u"51")) {
                pending = true;
            }
        }
        result.statusRead = true;
        if (ProgressWindow* w = OpenWindow(s)) {
            w->recipientsChanged(recipients);
            w->setControlText(kTotalCost, FormatAmount(costSum, lang));
            if (!pending) {
                w->setControlText(kStatusLine, u"");
            }
        }
        s.errorCode = pending ? -1 : 0;
        // What this run's outcome is judged by: the reply its own query read.
        s.deliveredToAll = allOk ? 1 : 0;
    }
    if (s.errorCode == 0) {
        if (ProgressWindow* w = OpenWindow(s)) {
            w->setProgressAnimation(false);
        }
    }
}

void ReadTransferReply(ServiceEnvironment& env, FaxSession& s, const ReplyDocument& reply) {
    LanguageTable& lang = *env.language;
    s.transferAccepted = ReplyInteger(reply.text(u"API_RESULT/TRANSFER/RESULT")) == 0;
    s.faxId = reply.text(u"API_RESULT/TRANSFER/FAX_ID", 0, kFieldWidth);
    s.prebilling = reply.text(u"API_RESULT/TRANSFER/PREBILLING", 0, kFieldWidth);
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(kTransferRow, GetLangString(lang, s.transferAccepted ? 35 : 36));
        w->setControlText(kFaxIdRow, s.faxId);
        w->setControlText(kPagesRow,
                          ToDecimal(static_cast<long long>(PageCountFromFileName(s.documentPath)) *
                                    Destinations(s)));
        w->setControlText(kPrebillingRow, FormatAmount(ReplyAmount(s.prebilling), lang));
    }
    if (s.progressWindow) {
        s.progressWindow->setProgressAnimation(true); // the waiting for the service follows
    }
}

void ReadAuthenticationReply(ServiceEnvironment& env, FaxSession& s, const ReplyDocument& reply) {
    const std::u16string auth = reply.text(u"API_RESULT/AUTHENTICATION/RESULT");
    s.authenticated = !auth.empty() && ReplyInteger(auth) == 0;
    s.errorCode = s.authenticated ? 0 : 107;
    s.validated = ReplyInteger(reply.text(u"API_RESULT/VALIDATION/RESULT")) == 0;
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(kValidationRow, GetLangString(*env.language, s.validated ? 35 : 36));
    }
}

// No reply came: the rows stay as they are (nothing was said about them) and the status line says
// what happened. Closing the window is nothing to report.
void ShowNetworkFailure(ServiceEnvironment& env, FaxSession& s, TransportError error) {
    const std::u16string text = NetworkFailureText(*env.language, error);
    if (ProgressWindow* w = OpenWindow(s); w && !text.empty()) {
        w->setControlText(kStatusLine, text);
    }
}

// The whole transfer went out and no reply came: why, and that the service may have accepted the
// fax all the same, which the user must know before sending it again.
void ShowTransferUnanswered(ServiceEnvironment& env, FaxSession& s, TransportError error) {
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(kStatusLine, NetworkFailureText(*env.language, error) + u" " +
                                           GetLangString(*env.language, kMayHaveReceived));
    }
}

// The document to upload is gone: the transfer fails before anything is sent, and says so.
void ShowDocumentMissing(ServiceEnvironment& env, FaxSession& s) {
    if (ProgressWindow* w = OpenWindow(s)) {
        w->showProgressBar(false);
        w->setControlText(kTransferRow, GetLangString(*env.language, 36));
        w->setControlText(kStatusLine,
                          GetLangString(*env.language, kDocumentMissing, s.documentPath.str()));
    }
}

// A reply that came but could not be read: row 1 of the sending-status window for the actions that
// start a send, the status line for a status query (the next query writes it anew).
void ShowUnreadableReply(ServiceEnvironment& env, const FaxSession& s, FaxAction action) {
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(action == FaxAction::QueryStatus ? kStatusLine : kValidationRow,
                          ResultMessage(*env.language, kUnreadableReply));
    }
}

// The outcome of an action from its readable reply.
void ReadReply(ServiceEnvironment& env, FaxSession& s, FaxAction action, const ReplyDocument& reply,
               FaxActionResult& result) {
    LanguageTable& lang = *env.language;
    const std::u16string error = reply.text(u"API_RESULT/ERROR");
    s.errorCode = error.empty() ? 0 : ReplyInteger(error);
    if (s.errorCode == 301) {
        // The service asks us to query less often.
        if (s.timeout < kMaxStatusPause) {
            s.timeout = s.timeout > kMaxStatusPause / 2 ? kMaxStatusPause : s.timeout * 2;
        }
    } else if (s.errorCode != 0) {
        if (ProgressWindow* w = OpenWindow(s)) {
            w->setControlText(
                kValidationRow,
                FormatText(u"#%d %s", {s.errorCode, ResultMessage(lang, s.errorCode)}));
        }
    } else if (action == FaxAction::QueryStatus) {
        ReadStatusReply(env, s, reply, result);
    } else {
        if (action == FaxAction::Transfer) {
            ReadTransferReply(env, s, reply);
        }
        ReadAuthenticationReply(env, s, reply);
    }
}

// window: the open window's flag, which abandons the request when it clears.
TransportOutcome Exchange(ServiceEnvironment& env, FaxSession& s, FaxAction action,
                          const ServiceEndpoint& endpoint, const SharedFlag* window) {
    ExchangeBuffer& buffer = *env.buffer;
    TransportLimits limits = env.limits;
    limits.keepGoing = window;
    switch (action) {
    case FaxAction::Authenticate:
    case FaxAction::QueryStatus: {
        // The bodies carry the password: wiped once sent. They go out from here whatever their
        // size (a numbers file may be as large as the buffer), and the reply fills the buffer.
        std::string body = action == FaxAction::Authenticate
                               ? AuthenticationBody(s, ReadNumbersFile(s))
                               : StatusQueryBody(s);
        TransportOutcome outcome = SendDirect(endpoint, limits, buffer, body);
        WipeText(body);
        return outcome;
    }
    case FaxAction::Transfer: {
        UploadProgress progress;
        progress.begin = [&s](std::uint64_t kib) {
            if (ProgressWindow* w = OpenWindow(s)) {
                w->setProgressRange(
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(kib, kMaxProgressRange)), 1,
                    0);
            }
        };
        progress.kibSent = [&s] {
            if (ProgressWindow* w = OpenWindow(s)) {
                w->stepProgress();
            }
        };
        progress.end = [&s] {
            if (ProgressWindow* w = OpenWindow(s)) {
                w->showProgressBar(false);
            }
        };
        progress.documentSent = [&env, &s] {
            if (ProgressWindow* w = OpenWindow(s)) {
                w->setControlText(kStatusLine, GetLangString(*env.language, kWaitingForService));
            }
        };
        std::string head = TransferHead(s, ReadNumbersFile(s));
        if (ProgressWindow* w = OpenWindow(s)) {
            w->setUploading(true);
        }
        TransportOutcome outcome =
            SendStreamed(endpoint, limits, buffer, head, Utf16ToUtf8(s.documentPath), progress);
        if (s.progressWindow) {
            s.progressWindow->setUploading(false); // also when the window is closing meanwhile
        }
        WipeText(head);
        return outcome;
    }
    }
    return {};
}

} // namespace

FaxActionResult RunFaxAction(ServiceEnvironment& env, FaxSession& s, FaxAction action) {
    LanguageTable& lang = *env.language;
    FaxActionResult result;
    // Only a pause of the sending-status window ends early when the window closes.
    const SharedFlag* window = s.statusWindowOpen ? &s.statusWindowOpen : nullptr;
    auto finish = [&]() {
        env.pauser->pause(action == FaxAction::QueryStatus ? s.timeout : kActionPause, window);
        return result;
    };

    if (ProgressWindow* w = OpenWindow(s)) {
        w->showProgressBar(action != FaxAction::Authenticate);
        if (action == FaxAction::Transfer) {
            w->setControlText(kStatusLine, GetLangString(lang, 52));
        } else if (action == FaxAction::QueryStatus) {
            w->setControlText(kStatusLine, GetLangString(lang, 53));
        }
    }
    env.buffer->clear();

    if (action == FaxAction::Transfer && !s.documentPath.empty() &&
        !FileExists(Utf16ToUtf8(s.documentPath))) {
        // Nothing is sent; errorCode stays as it was.
        result.documentMissing = true;
        ShowDocumentMissing(env, s);
        return finish();
    }
    const auto endpoint = MakeServiceEndpoint(s.serverName, s.scriptPath, s.caFile);
    if (!endpoint) {
        result.networkError = TransportError::Failed;
        result.networkDetail = "the service address is not valid";
        ShowNetworkFailure(env, s, result.networkError);
        return finish();
    }

    // "result.xml" lies in the desktop user's folder; the lock keeps other instances from
    // exchanging through it until our reads are done.
    ImpersonateDesktopUser();
    bool readable = true;
    {
        const auto lock = LockResultFile();
        const TransportOutcome outcome = Exchange(env, s, action, *endpoint, window);
        result.networkError = outcome.error;
        result.networkDetail = outcome.detail;
        SaveReply(env.buffer->text());
        // Read once, from what this exchange received: other instances may replace "result.xml"
        // as soon as the lock is released.
        const ReplyDocument reply = ReplyDocument::FromBytes(env.buffer->bytes());
        if (action == FaxAction::QueryStatus) {
            s.deliveredToAll = 0;
        }

        if (action == FaxAction::Transfer && outcome.error == TransportError::None) {
            // The service has answered: it is no longer waited for.
            if (ProgressWindow* w = OpenWindow(s)) {
                w->setControlText(kStatusLine, u"");
            }
        }
        if (outcome.error != TransportError::None) {
            // No reply came, or only part of one: nothing in it is the service's word, and an
            // element missing from it must not read as a success. networkError says why;
            // errorCode stays as it was.
            if (action == FaxAction::Transfer && outcome.sentWhole &&
                outcome.error != TransportError::Cancelled) {
                result.mayHaveReachedService = true;
                ShowTransferUnanswered(env, s, outcome.error);
            } else {
                ShowNetworkFailure(env, s, outcome.error);
            }
            readable = false;
        } else if (!reply.readable()) {
            // A reply that came but cannot be read refuses no credentials and finishes no fax: the
            // action fails with its own message, and a status query is simply asked again.
            s.errorCode = kUnreadableReply;
            result.unreadableReply = true;
            ShowUnreadableReply(env, s, action);
            readable = false;
        } else {
            ReadReply(env, s, action, reply, result);
        }
    }
    result.succeeded = readable && s.errorCode == 0;
    if (result.succeeded) {
        result.networkError = TransportError::None;
        result.networkDetail.clear();
    }
    return finish();
}

} // namespace lumi
