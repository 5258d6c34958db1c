// The Sent faxes window on a large journal: the time from creating the window to its first
// painted list, and the time a search takes to show its rows, over a journal of N sends (default
// 10 000, one to three recipients each). Run by hand, offscreen; not a test.
//
//   sent_faxes_bench [sends] [runs]

#include "dialogs/sent_faxes_window.h"
#include "journal/sent_fax_journal.h"
#include "windowkit/dialog_builder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace lumi;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// With the default 5 runs, index 2 is the middle; a single run gives that run's own time.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Widens each byte to one char16_t, which is right only for the ASCII text used here.
std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int sends = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (sends < 1 || runs < 1) {
        std::fprintf(stderr, "usage: sent_faxes_bench [sends] [runs]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QTemporaryDir folder;
    JournalProblem problem;
    const auto journal = OpenSentFaxJournal(
        folder.filePath(QStringLiteral("journal.sqlite3")).toStdString(), &problem);

    const Clock::time_point filling = Clock::now();
    for (int i = 0; i < sends; ++i) {
        SentFax s;
        // The 64-bit cast keeps i * 600 from overflowing int for very large counts. Sends start
        // ten minutes apart.
        s.started = 1700000000 + static_cast<std::int64_t>(i) * 600;
        s.title = U16("Document " + std::to_string(i));
        s.pages = 1 + i % 9;
        s.faxId = U16(std::to_string(100000 + i));
        // One to three recipients: i = 5 gives 5 % 3 = 2, so r runs 0, 1, 2.
        for (int r = 0; r <= i % 3; ++r) {
            SentRecipient recipient;
            // The modulo keeps at most 500,000 distinct numbers, each with seven digits after
            // +49301.
            recipient.number = U16("+49301" + std::to_string(1000000 + (i * 7 + r) % 500000));
            // Only the first recipient has a contact name, drawn from 800 distinct ones.
            recipient.contactName = r == 0 ? U16("Contact " + std::to_string(i % 800)) : u"";
            recipient.statusCode = (i + r) % 5 == 0 ? 41 : 35;
            recipient.cost = u"0.10";
            recipient.final = true;
            s.recipients.push_back(recipient);
        }
        const std::int64_t id = journal->beginSend(s).value_or(0);
        // Each send is closed 300 seconds after it started.
        journal->endSend(id, SendState::PartlyDelivered, u"", s.started + 300);
    }
    std::printf("journal of %d sends written in %.0f ms\n", sends, Ms(filling));

    SentFaxesServices services;
    // Previews do nothing, so no window opens during the bench.
    services.showPreview = [](QWidget&, const QString&, const QString&) {
    };
    std::vector<double> opening;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        // Built and destroyed inside the loop, so each run measures a whole construction.
        SentFaxesWindow window(*journal, nullptr, services);
        window.show();
        // Until the list has been laid out and painted once.
        window.grab();
        QApplication::processEvents();
        opening.push_back(Ms(start));
    }
    // The limit is only printed, not checked.
    std::printf("open:   median %.1f ms over %d runs (limit 300 ms)\n", Median(opening), runs);

    SentFaxesWindow window(*journal, nullptr, services);
    window.show();
    QApplication::processEvents();
    auto* field = Control<QLineEdit>(window, 1102);
    const QStringList searches{QStringLiteral("4930110007"), QStringLiteral("contact 79"),
                               QStringLiteral("document 9999"), QStringLiteral("nothing at all")};
    for (const QString& text : searches) {
        std::vector<double> times;
        int rows = 0;
        for (int run = 0; run < runs; ++run) {
            // Events from clearing are handled before the clock starts, so they fall outside the
            // timed span.
            field->clear();
            QApplication::processEvents();
            const Clock::time_point start = Clock::now();
            field->setText(text); // the list is filled again before this returns
            window.grab();
            times.push_back(Ms(start));
            // The row count printed is the one after the last run.
            rows = window.model().rowCount();
        }
        std::printf("search \"%s\": median %.1f ms, %d rows (limit 50 ms)\n", qPrintable(text),
                    Median(times), rows);
    }
    return 0;
}
