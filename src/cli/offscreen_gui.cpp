#include "cli/offscreen_gui.h"

#include <QGuiApplication>

namespace lumi::cli {

namespace {
char kProgram[] = "lumidesk-cli";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";

// Qt's own notes (no runtime folder, fonts looked up) are no concern of a terminal user; its
// errors still reach standard error.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        qt_message_output(type, context, text);
    }
}

} // namespace

OffscreenGui::OffscreenGui() : argv_{kProgram, kPlatformOption, kOffscreen, nullptr} {
    if (!QGuiApplication::instance()) {
        qInstallMessageHandler(QuietMessages);
        // The platform is chosen by argument, leaving the environment as the user set it.
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
}

OffscreenGui::~OffscreenGui() = default;

} // namespace lumi::cli
