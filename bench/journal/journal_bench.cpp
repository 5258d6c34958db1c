// The cost of recording in the journal of sent faxes: the median time of one status reading
// (recordStatus) on a journal of 10,000 sends, and, for the windows, of listing and searching it.
// usage: journal_bench [FOLDER]  (a fresh folder under /tmp when left out; removed afterwards)

#include "journal/sent_fax_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSends = 10000;
// Status readings timed; with 2000 of them the median takes index 1000, the upper of the two
// middle values.
constexpr int kReadings = 2000;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Gives seven digits after +4930 for every n below 9,000,000: n = 42 gives +49301000042, and the
// largest number used here, 29999, gives +49301029999.
std::u16string Number(int n) {
    std::u16string text = u"+4930";
    for (char c : std::to_string(1000000 + n)) {
        text += static_cast<char16_t>(c);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    // Without a folder argument the bench makes its own folder under /tmp and removes it at the
    // end.
    bool own = argc < 2;
    if (own) {
        char name[] = "/tmp/journal-bench-XXXXXX";
        folder = ::mkdtemp(name);
    } else {
        folder = argv[1];
    }
    const std::string path = folder + "/journal.sqlite3";
    lumi::JournalProblem problem;
    auto journal = lumi::OpenSentFaxJournal(path, &problem);
    if (problem.kind != lumi::JournalProblem::Kind::None) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), problem.cause.c_str());
        return 1;
    }
    const auto fillStart = Clock::now();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kSends; ++i) {
        lumi::SentFax send;
        // Sends start 60 seconds apart and cycle through 1 to 5 pages.
        send.started = 1'700'000'000 + i * 60;
        send.title = u"Rechnung " + Number(i);
        send.pages = 1 + i % 5;
        for (int r = 0; r < 3; ++r) {
            lumi::SentRecipient recipient;
            // Numbers i*3+r never repeat across sends (send 0 has 0 to 2, send 1 has 3 to 5),
            // while the contact names repeat over only three values.
            recipient.number = Number(i * 3 + r);
            recipient.contactName = u"Kontakt " + Number(r);
            send.recipients.push_back(recipient);
        }
        const auto id = journal->beginSend(send);
        if (!id) {
            std::fprintf(stderr, "beginSend failed: %s\n", journal->lastProblem().cause.c_str());
            return 1;
        }
        journal->recordTransfer(*id, u"F" + Number(i), u"0.30");
        ids.push_back(*id);
    }
    const double fillSeconds = Microseconds(Clock::now() - fillStart) / 1e6;

    // A fixed seed picks the same sends in every run of the bench.
    std::mt19937 random(7);
    std::vector<double> readings;
    for (int k = 0; k < kReadings; ++k) {
        const std::int64_t id = ids[random() % ids.size()];
        const auto send = journal->find(id);
        // The recipients are copied and marked under way outside the timed span, so only
        // recordStatus is measured.
        std::vector<lumi::SentRecipient> reading = send->recipients;
        for (auto& r : reading) {
            r.statusCode = lumi::SentRecipient::kUnderWay;
            r.serviceStatus = u"SB";
            r.statusText = u"Sending";
        }
        const auto start = Clock::now();
        // Each reading gets a later time than the one before it.
        if (!journal->recordStatus(id, reading, 1'800'000'000 + k)) {
            std::fprintf(stderr, "recordStatus failed: %s\n", journal->lastProblem().cause.c_str());
            return 1;
        }
        readings.push_back(Microseconds(Clock::now() - start));
    }
    std::vector<double> lists;
    std::vector<double> searches;
    for (int k = 0; k < 5; ++k) {
        auto start = Clock::now();
        // Checked below to return all kSends sends.
        const auto all = journal->list(u"", 0);
        // Microseconds divided by 1000, so lists and searches are kept in milliseconds.
        lists.push_back(Microseconds(Clock::now() - start) / 1000);
        start = Clock::now();
        // Its digits, 49301001234, are those of Number(1234), the second recipient of send 411.
        // The check below needs at least one match.
        const auto found = journal->list(u"49 30 1001 234", 0);
        searches.push_back(Microseconds(Clock::now() - start) / 1000);
        if (all.size() != static_cast<std::size_t>(kSends) || found.empty()) {
            std::fprintf(stderr, "unexpected list sizes %zu / %zu\n", all.size(), found.size());
            return 1;
        }
    }
    std::printf("journal of %d sends (3 recipients each) written in %.1f s\n", kSends, fillSeconds);
    std::printf("recordStatus: median %.0f us over %d readings\n", Median(readings), kReadings);
    std::printf("list of all sends: median %.0f ms; search by number: median %.0f ms\n",
                Median(lists), Median(searches));
    // The journal is closed before its folder is removed.
    journal.reset();
    if (own) {
        std::filesystem::remove_all(folder);
    }
    return 0;
}
