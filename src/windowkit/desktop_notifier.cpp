/*
 * Shows a notification through the session bus's freedesktop notification service when that
 * service is running or can be activated, and otherwise through the tray icon's message; when
 * neither is available, nothing is shown.
 */
#include "windowkit/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace lumi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The service counts as present when it is registered now or listed among the names the bus can
// start on demand; a failed ListActivatableNames call counts as absent.
bool NotificationServiceThere(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    if (bus.interface()->isServiceRegistered(kService)) {
        return true;
    }
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(kService);
}

} // namespace

void SessionNotifier::notify(const QString& title, const QString& text, QSystemTrayIcon* tray) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (NotificationServiceThere(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/freedesktop/Notifications"), kService,
            QStringLiteral("Notify"));
        // Notify's arguments in the spec's order: application name, replaces id 0 for a new
        // notification, icon name, summary, body, no actions, no hints, and expiry -1 for the
        // server's default.
        call << QStringLiteral("Lumidesk") << 0u << QStringLiteral("lumidesk") << title << text
             << QStringList() << QVariantMap() << -1;
        // Not waited for: the answer (an id) is of no use here.
        bus.asyncCall(call);
        return;
    }
    // The tray message needs a visible icon and platform support for messages.
    if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray->showMessage(title, text, QSystemTrayIcon::Information);
    }
}

} // namespace lumi
