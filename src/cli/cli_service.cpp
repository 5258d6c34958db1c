/*
 * Holds the records loaded at start-up and runs a service operation while a terminal progress
 * window writes to standard error.
 */
#include "cli/cli_service.h"

#include "cli/command_line.h"
#include "cli/terminal_window.h"
#include "core/startup.h"
#include "service/progress_window.h"
#include "service/service_environment.h"

#include <iostream>

namespace lumi::cli {

CliRecords::CliRecords() {
    RunStartUp(context, session);
}

int Fail(int status, const std::string& text) {
    std::cerr << "lumidesk-cli: " << text << "\n";
    return status;
}

bool RunUnderUpdatingWindow(CliRecords& r, bool (*operation)(AppContext*, ServiceEnvironment&)) {
    ServiceEnvironment& env = TheServiceEnvironment();
    TerminalWindow window(TerminalWindow::Kind::Updating, r.session, *env.language, std::cerr,
                          false);
    // The session points at this local window only while the operation runs, and is cleared before
    // the window is destroyed.
    r.session.progressWindow = &window;
    r.session.progressText = updating_control::kStatusLine;
    const bool ok = operation(&r.context, env);
    r.session.progressWindow = nullptr;
    return ok;
}

} // namespace lumi::cli
