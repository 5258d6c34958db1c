#pragma once

#include "core/app_context.h"
#include "core/fax_session.h"

#include <string>

namespace lumi {
struct ServiceEnvironment;
}

namespace lumi::cli {

// The program's records, loaded as the program starts.
struct CliRecords {
    AppContext context;
    FaxSession session;
    CliRecords();
    CliRecords(const CliRecords&) = delete;
    CliRecords& operator=(const CliRecords&) = delete;
};

// Runs one service operation under a terminal "Updating" window; true on success.
bool RunUnderUpdatingWindow(CliRecords& records,
                            bool (*operation)(AppContext*, ServiceEnvironment&));

// "lumidesk-cli: <text>" on standard error; returns status.
int Fail(int status, const std::string& text);

} // namespace lumi::cli
