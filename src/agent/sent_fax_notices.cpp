/*
 * Builds and shows desktop notices for ended sends through the session bus's freedesktop
 * Notifications service. NoticeTextFor turns a send into a title and text from the language table.
 * show subscribes to the service's ActionInvoked and NotificationClosed signals on first use and
 * sends an asynchronous Notify call. Its reply records the service's notice id against the send id
 * in shown_, which the two slots then look up or drop.
 */
#include "agent/sent_fax_notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace lumi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");

constexpr int kDeliveredTitle = 310;
constexpr int kPartlyDeliveredTitle = 311;
constexpr int kNotDeliveredTitle = 312;
constexpr int kDeliveredCount = 313;
constexpr int kShowAction = 314;

QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SentFaxNoticeText NoticeTextFor(LanguageTable& table, const SentFax& send) {
    // A send without a title is named by its fax id.
    const std::u16string& name = send.title.empty() ? send.faxId : send.title;
    // Only DeliveredToAll and PartlyDelivered have titles of their own; every other state gets the
    // not-delivered title.
    const int title = send.state == SendState::DeliveredToAll    ? kDeliveredTitle
                      : send.state == SendState::PartlyDelivered ? kPartlyDeliveredTitle
                                                                 : kNotDeliveredTitle;
    long long delivered = 0;
    std::u16string missed;
    for (const SentRecipient& r : send.recipients) {
        if (r.statusCode == SentRecipient::kDelivered) {
            ++delivered;
        } else {
            // Each recipient not delivered adds "number: status", with ", " before all but the
            // first, e.g. "111: Busy, 222: No answer".
            missed += (missed.empty() ? u"" : u", ") + r.number + u": " + r.statusText;
        }
    }
    // The count entry is filled with delivered and total, e.g. 2 and 3 for three recipients with
    // one missed.
    std::u16string text = GetLangString(table, kDeliveredCount, delivered,
                                        static_cast<long long>(send.recipients.size()));
    if (!send.errorText.empty()) {
        // The service no longer knows the fax (or it was canceled): its word is the whole story.
        text = send.errorText;
    } else if (!missed.empty()) {
        text += u" \u2014 " + missed;
    }
    return {ToQt(GetLangString(table, title, name)), ToQt(text)};
}

SentFaxNotices::SentFaxNotices(LanguageTable& table, QString program, QObject* parent)
    : QObject(parent), table_(table), program_(std::move(program)) {}

void SentFaxNotices::show(const SentFax& send) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (!listening_) {
        // listening_ turns true only when both subscriptions succeed, so a failure is tried again
        // at the next show.
        listening_ = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                 SLOT(actionInvoked(uint, QString))) &&
                     bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"),
                                 this, SLOT(noticeClosed(uint, uint)));
    }
    const SentFaxNoticeText notice = NoticeTextFor(table_, send);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QStringList actions{kDefaultAction, ToQt(GetLangString(table_, kShowAction))};
    // Arguments in the Notify order: app name, replaces id 0 (a new notice), icon, summary, body,
    // action key and label pairs, no hints, and timeout -1 (the server's default).
    call << QStringLiteral("Lumidesk") << 0u << QStringLiteral("lumidesk") << notice.title
         << notice.text << actions << QVariantMap() << -1;
    // Not waited for; without a notification service the call fails and that is all.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The send's id is copied, so the reply can be tied to it after the send itself is gone.
    const std::int64_t id = send.id;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid()) {
                    // A failed reply maps nothing, so actions on that notice are later ignored.
                    shown_[reply.value()] = id;
                }
                call->deleteLater();
            });
}

void SentFaxNotices::actionInvoked(uint notice, const QString& action) {
    const auto it = shown_.find(notice);
    // Only the default action of a notice shown by this object opens the window.
    if (it == shown_.end() || action != kDefaultAction) {
        return;
    }
    QProcess::startDetached(program_,
                            {QStringLiteral("--sent-faxes"), QString::number(it->second)});
}

void SentFaxNotices::noticeClosed(uint notice, uint) {
    // Any close reason drops the entry; an unknown id is no-op.
    shown_.erase(notice);
}

} // namespace lumi
