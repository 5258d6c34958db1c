#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace lumi {

struct DesktopProgramHooks {
    // The first window of the run (main or Options) has been shown and its loop runs.
    std::function<void(QDialog& window)> firstWindowShown;
};

// The desktop program from start-up to shut-down, inside a running QApplication: records and
// language loaded, the job of the command line converted under the Converting window, the main
// window (or the Options window with "/config"), the settings written back and the job's files
// deleted. arguments[0] is the program; the first argument after it other than "/config" or
// "--config" is the file (a print job or a document), relative to the current folder at the call.
// Returns 0; 1 when that file cannot be opened (the user is told, and no main window opens);
// 128 + the signal when SIGTERM, SIGHUP or SIGINT ended the run, which then keeps the print job
// and removes only the fax document made of it.
int RunDesktopProgram(const std::vector<std::string>& arguments,
                      const DesktopProgramHooks& hooks = {});

// True when an argument after the program equals "/config" or "--config".
bool WantsConfiguration(const std::vector<std::string>& arguments);

// "--sent-faxes [ID]" opens the Sent faxes window (at send ID) instead of the main window; a resend
// chosen there opens the main window on the kept document. "--resend ID [--all]" opens the main
// window on the kept document of send ID with its failed recipients (all of them with --all).
struct SentFaxesArguments {
    bool window = false;
    std::optional<std::int64_t> select;
    std::optional<std::int64_t> resend;
    bool all = false;
};
SentFaxesArguments SentFaxesOptions(const std::vector<std::string>& arguments);

} // namespace lumi
