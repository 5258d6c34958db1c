/*
 * Implements "history" (list, show, export) and "resend" on top of the journal of sent faxes. Each
 * command opens the journal through OpenJournal, checks lastProblem after reading, and reports
 * failures through JournalFailure with exit status 1. "resend" reads one send, checks that it is
 * over and its document still readable, and works out which numbers lack the fax. It then lets go
 * of the journal and hands a built argument list to SendWithArguments.
 */
#include "cli/history_command.h"

#include "journal/journal_csv.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/send_command.h"
#include "journal/sent_fax_journal.h"
#include "journal/sent_fax_outcome.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace lumi::cli {

namespace {

// Sends listed when --limit is not given.
constexpr int kDefaultLimit = 50;

constexpr std::string_view kHistoryUsage = "usage: lumidesk-cli history [--limit N] [--json]\n"
                                           "       lumidesk-cli history show ID\n"
                                           "       lumidesk-cli history export FILE.csv\n";

int HistoryUsage(const std::string& problem = {}) {
    return WrongUse(kHistoryUsage, problem);
}

constexpr std::string_view kResendUsage =
    "usage: lumidesk-cli resend ID [--all]\n"
    "  sends the kept document of send ID again: to its recipients that did not\n"
    "  get it, or with --all to every one of them.\n";

int ResendUsage(const std::string& problem = {}) {
    return WrongUse(kResendUsage, problem);
}

// The whole text must be a positive 64-bit number: "12" is taken, while "0", "-3", "12a" and ""
// are refused.
std::optional<std::int64_t> ParseId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

// The journal, or why there is none (the message is printed).
std::unique_ptr<SentFaxJournal> OpenJournal() {
    JournalProblem problem;
    auto journal = OpenSentFaxJournal(DefaultJournalPath(), &problem);
    // A damaged journal is only reported. The new journal is still returned and used.
    if (problem.kind == JournalProblem::Kind::MovedAside) {
        std::cerr << "lumidesk-cli: the journal of sent faxes was damaged; it was moved to "
                  << problem.path << " and a new one was started\n";
    }
    return journal;
}

// The path and cause come from the journal's last problem.
int JournalFailure(const SentFaxJournal& journal) {
    const JournalProblem problem = journal.lastProblem();
    return Fail(1,
                "the journal of sent faxes cannot be read: " + problem.path + ": " + problem.cause);
}

std::string LocalTime(std::int64_t when) {
    // A time of 0 is shown as "-" (not set).
    if (when == 0) {
        return "-";
    }
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[32];
    // Local time to the minute. strftime's return value gives the string's length, and 32 bytes
    // hold this format.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm));
}

std::string Utf8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

std::string RecipientLabel(const SentRecipient& r) {
    return r.contactName.empty() ? Utf8(r.number)
                                 : Utf8(r.number) + " (" + Utf8(r.contactName) + ")";
}

// Any status code other than the three known ones reads as "not read".
const char* ReadingName(const SentRecipient& r) {
    switch (r.statusCode) {
    case SentRecipient::kDelivered:
        return "delivered";
    case SentRecipient::kNotDelivered:
        return "not delivered";
    case SentRecipient::kUnderWay:
        return "under way";
    default:
        return "not read";
    }
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Casting to unsigned char keeps bytes of 0x80 and above, which are negative as signed
            // char, out of this branch.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// One JSON object per send: times, counts and last_checked are bare numbers, all text is quoted
// through JsonText, and final is a JSON boolean.
std::string JsonSend(const SentFax& s) {
    std::ostringstream out;
    out << "{\"id\": " << s.id << ", \"started\": " << s.started << ", \"ended\": " << s.ended
        << ", \"title\": " << JsonText(Utf8(s.title)) << ", \"pages\": " << s.pages
        << ", \"attempts\": " << s.attempts << ", \"sid\": " << JsonText(Utf8(s.sid))
        << ", \"fax_id\": " << JsonText(Utf8(s.faxId))
        << ", \"prebilling\": " << JsonText(Utf8(s.prebilling))
        << ", \"state\": " << JsonText(SendStateName(s.state))
        << ", \"error\": " << JsonText(Utf8(s.errorText))
        << ", \"login\": " << JsonText(Utf8(s.login))
        << ", \"kept_document\": " << JsonText(s.keptDocument) << ", \"recipients\": [";
    for (std::size_t i = 0; i < s.recipients.size(); ++i) {
        const SentRecipient& r = s.recipients[i];
        out << (i ? ", " : "") << "{\"number\": " << JsonText(Utf8(r.number))
            << ", \"name\": " << JsonText(Utf8(r.contactName))
            << ", \"status\": " << JsonText(Utf8(r.serviceStatus))
            << ", \"status_text\": " << JsonText(Utf8(r.statusText))
            << ", \"cost\": " << JsonText(Utf8(r.cost)) << ", \"last_checked\": " << r.lastChecked
            << ", \"final\": " << (r.final ? "true" : "false") << "}";
    }
    out << "]}";
    return out.str();
}

// Accepts only --json and "--limit N" in any order. A later --limit replaces an earlier one.
int List(const std::vector<std::string>& args) {
    int limit = kDefaultLimit;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--limit" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
            if (ec != std::errc() || end != v.data() + v.size() || limit < 1) {
                return HistoryUsage("--limit takes a number from 1, not \"" + v + "\"");
            }
        } else {
            return HistoryUsage(NotTaken(args[i], {"--limit"}));
        }
    }
    auto journal = OpenJournal();
    const auto sends = journal->list(u"", limit);
    // The problem is checked before anything is printed, so a failed read leaves standard output
    // empty.
    if (journal->lastProblem().kind != JournalProblem::Kind::None) {
        return JournalFailure(*journal);
    }
    if (json) {
        // A JSON array with one send per line.
        std::cout << "[";
        for (std::size_t i = 0; i < sends.size(); ++i) {
            std::cout << (i ? ",\n " : "") << JsonSend(sends[i]);
        }
        std::cout << "]\n";
        return 0;
    }
    for (const SentFax& s : sends) {
        std::string recipients;
        for (const SentRecipient& r : s.recipients) {
            recipients += (recipients.empty() ? "" : ", ") + RecipientLabel(r);
        }
        // One line per send: id, start time, state, page count (with "1 page" but "2 pages"),
        // title, and the recipients joined with ", ".
        std::cout << s.id << "  " << LocalTime(s.started) << "  " << SendStateName(s.state) << "  "
                  << s.pages << (s.pages == 1 ? " page  " : " pages  ") << Utf8(s.title) << "  "
                  << recipients << "\n";
    }
    return 0;
}

int Show(const std::vector<std::string>& args) {
    // Exactly one argument, which must be a valid id.
    const auto id = args.size() == 1 ? ParseId(args[0]) : std::nullopt;
    if (!id) {
        return HistoryUsage();
    }
    auto journal = OpenJournal();
    const auto send = journal->find(*id);
    if (!send) {
        // A journal that failed to read is reported as such; otherwise the id simply is not there.
        if (journal->lastProblem().kind != JournalProblem::Kind::None) {
            return JournalFailure(*journal);
        }
        return Fail(1, "there is no send " + args[0] + " in the journal of sent faxes");
    }
    const SentFax& s = *send;
    std::cout << "Send " << s.id << "\n"
              << "  Title:      " << Utf8(s.title) << "\n"
              << "  Started:    " << LocalTime(s.started) << "\n"
              << "  Ended:      " << LocalTime(s.ended) << "\n"
              << "  State:      " << SendStateName(s.state) << "\n"
              << "  Pages:      " << s.pages << "\n"
              << "  Attempts:   " << s.attempts << "\n"
              << "  SID:        " << Utf8(s.sid) << "\n"
              << "  Login:      " << Utf8(s.login) << "\n"
              << "  Fax id:     " << (s.faxId.empty() ? "-" : Utf8(s.faxId)) << "\n"
              << "  Prebilling: " << (s.prebilling.empty() ? "-" : Utf8(s.prebilling)) << "\n";
    if (!s.errorText.empty()) {
        std::cout << "  Error:      " << Utf8(s.errorText) << "\n";
    }
    // The document is shown only while it can be read now. A path that is recorded but removed or
    // unreadable shows "not kept".
    std::cout << "  Document:   "
              << (s.keptDocument.empty() || ::access(s.keptDocument.c_str(), R_OK) != 0
                      ? std::string("not kept")
                      : s.keptDocument)
              << "\n  Recipients:\n";
    for (const SentRecipient& r : s.recipients) {
        std::cout << "    " << RecipientLabel(r) << ": " << ReadingName(r);
        if (!r.statusText.empty()) {
            std::cout << " - " << Utf8(r.statusText);
        }
        if (!r.cost.empty()) {
            std::cout << ", cost " << Utf8(r.cost);
        }
        std::cout << ", last read " << LocalTime(r.lastChecked) << (r.final ? ", final" : "")
                  << "\n";
    }
    return 0;
}

// Takes exactly one argument, the CSV file's path.
int Export(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return HistoryUsage();
    }
    auto journal = OpenJournal();
    const auto sends = journal->list(u"", 0);
    if (journal->lastProblem().kind != JournalProblem::Kind::None) {
        return JournalFailure(*journal);
    }
    // WriteJournalCsv writes the file, and its cause is reported if that fails.
    const CsvWrite written = WriteJournalCsv(sends, args[0]);
    if (!written.written) {
        return Fail(1, "cannot write " + args[0] + ": " + written.cause);
    }
    return 0;
}

} // namespace

// "show" and "export" take the remaining arguments. Anything else, including no arguments, is the
// list with its options.
int RunHistoryCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kHistoryUsage);
    }
    if (!args.empty() && args[0] == "show") {
        return Show({args.begin() + 1, args.end()});
    }
    if (!args.empty() && args[0] == "export") {
        return Export({args.begin() + 1, args.end()});
    }
    return List(args);
}

int RunResendCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kResendUsage);
    }
    std::optional<std::int64_t> id;
    bool all = false;
    for (const std::string& a : args) {
        if (a == "--all") {
            all = true;
        } else if (!id && !(a.size() > 1 && a[0] == '-')) {
            id = ParseId(a);
            if (!id) {
                return ResendUsage("not the id of a send: " + a);
            }
        } else {
            return ResendUsage(NotTaken(a));
        }
    }
    if (!id) {
        return ResendUsage();
    }
    auto journal = OpenJournal();
    const auto send = journal->find(*id);
    if (!send) {
        if (journal->lastProblem().kind != JournalProblem::Kind::None) {
            return JournalFailure(*journal);
        }
        return Fail(1, "there is no send " + std::to_string(*id) + " in the journal of sent faxes");
    }
    // A send still being uploaded or followed by its window is not over: who lacks the fax is not
    // known yet, and the resend skips the check for a fax sent twice.
    if (send->state == SendState::Uploading || journal->recorderRuns(*id)) {
        return Fail(1, "send " + std::to_string(*id) +
                           " is still being sent; wait until its window or terminal has ended");
    }
    // The kept document must still be there and readable, because it is what gets sent again.
    if (send->keptDocument.empty() || ::access(send->keptDocument.c_str(), R_OK) != 0) {
        return Fail(1, "the document of send " + std::to_string(*id) +
                           " was not kept (SENT_KEEP_DAYS), so it cannot be sent again; "
                           "print it again instead");
    }
    // Those that did not get it, by the rule the Sent faxes window uses too.
    std::vector<std::string> numbers;
    // With --all every recipient is chosen. Without it, ResendNumbers applies the rule that leaves
    // out those who have the fax or still have it under way.
    for (const std::u16string& number : ResendNumbers(*send, all)) {
        numbers.push_back(Utf16ToUtf8(number));
    }
    if (numbers.empty()) {
        return Fail(1, "every recipient of send " + std::to_string(*id) +
                           " has the fax or still has it under way; --all sends it to all again");
    }
    // The journal is let go before the send command runs.
    journal.reset();
    // --again is always passed, and the new send keeps the old send's title.
    std::vector<std::string> sendArgs{send->keptDocument, "--again", "--title",
                                      Utf16ToUtf8(send->title)};
    std::string numbersFile;
    // Up to three numbers go on the command line as --to. More are written one per line to
    // resend-<pid>.txt in the temporary folder and passed with --numbers-file; five numbers, for
    // example, take the file.
    if (numbers.size() <= 3) {
        for (const std::string& n : numbers) {
            sendArgs.insert(sendArgs.end(), {"--to", n});
        }
    } else {
        const auto temp = FindTempFolder();
        if (!temp.path) {
            return Fail(1, temp.problem);
        }
        numbersFile = *temp.path + "resend-" + std::to_string(::getpid()) + ".txt";
        std::ofstream list(numbersFile, std::ios::trunc);
        for (const std::string& n : numbers) {
            list << n << "\n";
        }
        list.close();
        // The stream's state after close shows whether any write failed. A partly written file is
        // removed.
        if (!list) {
            std::remove(numbersFile.c_str());
            return Fail(1, "cannot write the numbers to " + numbersFile);
        }
        sendArgs.insert(sendArgs.end(), {"--numbers-file", numbersFile});
    }
    if (!send->sid.empty()) {
        sendArgs.insert(sendArgs.end(), {"--sid", Utf16ToUtf8(send->sid)});
    }
    // The old attempt count is passed only when it lies within the accepted range; otherwise
    // --attempts is left out.
    if (send->attempts >= kFewestAttempts && send->attempts <= kMostAttempts) {
        sendArgs.insert(sendArgs.end(), {"--attempts", std::to_string(send->attempts)});
    }
    const int status = SendWithArguments(sendArgs);
    // The numbers file is removed once the send returns, whatever its status.
    if (!numbersFile.empty()) {
        std::remove(numbersFile.c_str());
    }
    return status;
}

} // namespace lumi::cli
