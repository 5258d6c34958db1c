/*
 * Runs the "check" command: it takes no arguments, runs the connection check with the loaded
 * settings, prints one line and exits 0 only when the session's error code is 0.
 */
#include "cli/check_command.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "platform/unicode.h"
#include "service/connection_check.h"
#include "service/result_messages.h"

#include <iostream>

namespace lumi::cli {

int RunCheckCommand(const std::vector<std::string>& args) {
    constexpr std::string_view kUsage =
        "usage: lumidesk-cli check\n"
        "  checks the connection and the credentials with the service.\n";
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    if (!args.empty()) {
        return WrongUse(kUsage, NotTaken(args[0]));
    }
    CliRecords records;
    FaxSession& s = records.session;
    ServiceEnvironment& env = TheServiceEnvironment();
    const FaxActionResult result = RunConnectionCheck(env, s);
    // When no answer came the way to the service failed, not the credentials.
    const std::u16string network = NetworkFailureText(*env.language, result.networkError);
    // A network failure text, when there is one, replaces the service's result message; the
    // network detail goes to standard error beside the server name.
    std::cout << Utf16ToUtf8(network.empty() ? ResultMessage(*env.language, s.errorCode) : network)
              << "\n";
    if (!result.networkDetail.empty()) {
        std::cerr << "lumidesk-cli: " << Utf16ToUtf8(s.serverName) << ": " << result.networkDetail
                  << "\n";
    }
    return s.errorCode == 0 ? 0 : 1;
}

} // namespace lumi::cli
