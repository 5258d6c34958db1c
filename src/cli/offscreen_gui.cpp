#include "cli/offscreen_gui.h"

#include <QGuiApplication>

namespace lumi::cli {

namespace {
// Qt keeps argv for the application's life; these outlive every instance.
char kProgram[] = "lumidesk-cli";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";
} // namespace

OffscreenGui::OffscreenGui() : argv_{kProgram, kPlatformOption, kOffscreen, nullptr} {
    // The command line's platform wins over QT_QPA_PLATFORM: a terminal session with a display
    // variable that leads nowhere must not stop the command.
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui() = default;

} // namespace lumi::cli
