#pragma once

#include <functional>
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
// deleted. arguments[0] is the program, arguments[1] the job file. Returns 0.
int RunDesktopProgram(const std::vector<std::string>& arguments,
                      const DesktopProgramHooks& hooks = {});

// True when an argument after the program equals "/config" or "--config".
bool WantsConfiguration(const std::vector<std::string>& arguments);

} // namespace lumi
