#include "service/fax_action.h"

#include "platform/desktop_identity.h"
#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/fax_request_bodies.h"
#include "core/page_count.h"
#include "service/progress_window.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"

#include <algorithm>

namespace lumi {

namespace {

using namespace status_control;

constexpr std::size_t kValueWidth = 1024;
constexpr std::size_t kFieldWidth = 260;
constexpr int kActionPause = 1000;
constexpr std::uint32_t kMaxProgressRange = 0xFFFF;

// The sending-status window while it is open; nothing otherwise. Asked anew before every update:
// the user may close the window at any time.
ProgressWindow* OpenWindow(const FaxSession& s) {
    return s.statusWindowOpen ? s.progressWindow : nullptr;
}

// Values of the stored reply; every read parses "result.xml" anew.
class ReplyValues {
public:
    explicit ReplyValues(std::string path) : path_(std::move(path)) {}

    std::u16string text(std::u16string_view query, int index = 0,
                        std::size_t width = kValueWidth) const {
        BoundedText out(width);
        ReadResultValue(path_, query, out, index);
        return out.str();
    }
    // The text at match 0 and the number of matches.
    std::pair<std::u16string, int> first(std::u16string_view query) const {
        BoundedText out(kValueWidth);
        const int matches = ReadResultValue(path_, query, out, 0);
        return {out.str(), matches};
    }

private:
    std::string path_;
};

int FilledNumbers(const FaxSession& s) {
    return static_cast<int>(std::count_if(s.numbers.begin(), s.numbers.end(),
                                          [](const auto& n) { return !n.empty(); }));
}

void ReadStatusReply(ServiceEnvironment& env, FaxSession& s, const ReplyValues& reply) {
    LanguageTable& lang = *env.language;
    const auto [firstId, entries] = reply.first(u"API_RESULT/GET_FAX_STATUS/FAX/FAX_ID");
    if (firstId != s.faxId.view()) {
        // Not (or no longer) our fax: the query counts as finished.
        s.errorCode = 0;
    } else {
        bool pending = false;
        int delivered = 0;
        double costSum = 0;
        const bool numbersFile = NumbersFileInUse(s);
        for (int i = 0; i < entries; ++i) {
            s.recipient = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/RECIPIENT", i, kFieldWidth);
            s.recipientCost = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/COST", i, kFieldWidth);
            s.recipientStatus = reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/STATUS", i, kFieldWidth);
            costSum += ReplyAmount(s.recipientCost);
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
            // The last entry that is not "51" decides whether the fax is still pending.
            if (s.recipientStatus == u"OK") {
                ++delivered;
                pending = false;
            } else if (!(s.recipientStatus == u"51")) {
                pending = true;
            }
        }
        if (ProgressWindow* w = OpenWindow(s)) {
            w->setControlText(kTotalCost, FormatAmount(costSum));
            if (!pending) {
                w->setControlText(kStatusLine, u"");
            }
        }
        s.errorCode = pending ? -1 : 0;
        s.deliveredToAll = entries > 0 && delivered == entries;
    }
    if (s.errorCode == 0) {
        if (ProgressWindow* w = OpenWindow(s)) {
            w->setProgressAnimation(false);
        }
    }
}

void ReadTransferReply(ServiceEnvironment& env, FaxSession& s, const ReplyValues& reply) {
    LanguageTable& lang = *env.language;
    s.transferAccepted = ReplyInteger(reply.text(u"API_RESULT/TRANSFER/RESULT")) == 0;
    s.faxId = reply.text(u"API_RESULT/TRANSFER/FAX_ID", 0, kFieldWidth);
    s.prebilling = reply.text(u"API_RESULT/TRANSFER/PREBILLING", 0, kFieldWidth);
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(kTransferRow, GetLangString(lang, s.transferAccepted ? 35 : 36));
        w->setControlText(kFaxIdRow, s.faxId);
        w->setControlText(kPagesRow,
                          ToDecimal(static_cast<long long>(PageCountFromFileName(s.documentPath)) *
                                    FilledNumbers(s)));
        w->setControlText(kPrebillingRow, FormatAmount(ReplyAmount(s.prebilling)));
    }
    if (s.progressWindow) {
        s.progressWindow->setProgressAnimation(true); // the waiting for the service follows
    }
}

void ReadAuthenticationReply(ServiceEnvironment& env, FaxSession& s, const ReplyValues& reply) {
    const std::u16string auth = reply.text(u"API_RESULT/AUTHENTICATION/RESULT");
    s.authenticated = !auth.empty() && ReplyInteger(auth) == 0;
    s.errorCode = s.authenticated ? 0 : 107;
    s.validated = ReplyInteger(reply.text(u"API_RESULT/VALIDATION/RESULT")) == 0;
    if (ProgressWindow* w = OpenWindow(s)) {
        w->setControlText(kValidationRow, GetLangString(*env.language, s.validated ? 35 : 36));
    }
}

TransportOutcome Exchange(ServiceEnvironment& env, FaxSession& s, FaxAction action,
                          const ServiceEndpoint& endpoint) {
    ExchangeBuffer& buffer = *env.buffer;
    switch (action) {
    case FaxAction::Authenticate:
        buffer.setText(AuthenticationBody(s, ReadNumbersFile(s)));
        return SendDirect(endpoint, env.limits, buffer);
    case FaxAction::QueryStatus:
        buffer.setText(StatusQueryBody(s));
        return SendDirect(endpoint, env.limits, buffer);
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
        return SendStreamed(endpoint, env.limits, buffer, TransferHead(s, ReadNumbersFile(s)),
                            Utf16ToUtf8(s.documentPath), progress);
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
        return finish(); // nothing is sent; errorCode stays as it was
    }
    const auto endpoint = MakeServiceEndpoint(s.serverName, s.scriptPath, s.caFile);
    if (!endpoint) {
        result.networkError = TransportError::Failed;
        result.networkDetail = "the service address is not valid";
        return finish();
    }

    // "result.xml" lies in the desktop user's folder; the lock keeps other instances from
    // exchanging through it until our reads are done.
    ImpersonateDesktopUser();
    {
        const auto lock = LockResultFile();
        const TransportOutcome outcome = Exchange(env, s, action, *endpoint);
        result.networkError = outcome.error;
        result.networkDetail = outcome.detail;
        SaveReply(env.buffer->text());
        const ReplyValues reply(ResultFilePath().value_or(std::string()));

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
            ReadStatusReply(env, s, reply);
        } else {
            if (action == FaxAction::Transfer) {
                ReadTransferReply(env, s, reply);
            }
            ReadAuthenticationReply(env, s, reply);
        }
    }
    result.succeeded = s.errorCode == 0;
    if (result.succeeded) {
        result.networkError = TransportError::None;
        result.networkDetail.clear();
    }
    return finish();
}

} // namespace lumi
