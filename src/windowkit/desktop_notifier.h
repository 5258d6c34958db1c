#pragma once

#include <QString>

class QSystemTrayIcon;

namespace lumi {

// Tells the user something while the program's windows are hidden in the notification area.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // tray: the icon that stands for the hidden windows, for a notifier that speaks through it.
    virtual void notify(const QString& title, const QString& text, QSystemTrayIcon* tray) = 0;
};

// The freedesktop notification service of the session when one runs (or can be started by the
// bus), else the tray icon's own message.
class SessionNotifier : public DesktopNotifier {
public:
    void notify(const QString& title, const QString& text, QSystemTrayIcon* tray) override;
};

} // namespace lumi
