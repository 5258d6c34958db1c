// Records one send in the journal as the program that sends does up to the service's fax id, then
// ends: a send whose window closed while the service still worked on it.
// usage: sent_fax_writer JOURNAL TITLE LOGIN FAX_ID NUMBER...
// Prints the send's id.
#include "journal/sent_fax_journal.h"
#include "platform/unicode.h"

#include <cstdio>
#include <ctime>

int main(int argc, char* argv[]) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: sent_fax_writer JOURNAL TITLE LOGIN FAX_ID NUMBER...\n");
        return 2;
    }
    lumi::JournalProblem problem;
    auto journal = lumi::OpenSentFaxJournal(argv[1], &problem);
    lumi::SentFax send;
    send.started = std::time(nullptr);
    send.title = lumi::Utf8ToUtf16(argv[2]);
    send.pages = 1;
    send.attempts = 3;
    send.login = lumi::Utf8ToUtf16(argv[3]);
    for (int i = 5; i < argc; ++i) {
        lumi::SentRecipient recipient;
        recipient.number = lumi::Utf8ToUtf16(argv[i]);
        send.recipients.push_back(recipient);
    }
    const auto id = journal->beginSend(send);
    if (!id || !journal->recordTransfer(*id, lumi::Utf8ToUtf16(argv[4]), u"0.30")) {
        std::fprintf(stderr, "sent_fax_writer: %s\n", journal->lastProblem().cause.c_str());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(*id));
    return 0;
}
