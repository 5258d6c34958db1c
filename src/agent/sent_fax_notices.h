#pragma once

#include "core/language_table.h"
#include "journal/sent_fax_journal.h"

#include <QObject>
#include <QString>

#include <map>

namespace lumi {

// "Delivered to 2 of 3 — 4930123456: Line busy": the title and text of the notice for a send
// that ended while no window showed it.
struct SentFaxNoticeText {
    QString title;
    QString text;
};
SentFaxNoticeText NoticeTextFor(LanguageTable& table, const SentFax& send);

// Tells the user through the session's notification service that a followed send has ended; the
// notice's default action opens the Sent faxes window at that send (program --sent-faxes ID).
// Without a notification service nothing is shown and nothing is said.
class SentFaxNotices : public QObject {
    Q_OBJECT

public:
    SentFaxNotices(LanguageTable& table, QString program, QObject* parent = nullptr);

    void show(const SentFax& send);

private slots:
    // Taken by name: the bus delivers its signals only to named slots.
    void actionInvoked(uint notice, const QString& action);
    void noticeClosed(uint notice, uint reason);

private:
    LanguageTable& table_;
    QString program_;
    bool listening_ = false;
    // Notices shown and not yet closed: the send each one is about.
    std::map<uint, std::int64_t> shown_;
};

} // namespace lumi
