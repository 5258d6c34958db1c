/*
 * Entry point of lumiport, which parses the arguments and then prints the usage, removes the
 * Kestro queue, or sets it up. Register builds a QueueSettings from the options and the PPD found
 * near the program, and reads that PPD's NickName as the make and model the server will report. It
 * then derives the spool root from the device URI and hands everything to RegisterQueue. Remove
 * looks up the same PPD only for its NickName, which helps RemoveQueue tell our queue apart. Exit
 * status is 0 on success, 1 when the server step fails and 2 when the command line is not
 * understood.
 */
#include "capture/spool_folder.h"
#include "monitorsetup/port_options.h"
#include "monitorsetup/ppd_location.h"
#include "monitorsetup/queue_setup.h"
#include "platform/module_folder.h"
#include "platform/unicode.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace lumi::monitorsetup;

// Written to stdout for --help and to stderr after a parse error.
constexpr const char* kUsage =
    "usage: lumiport [--device-uri URI] [--ppd FILE] [--force]\n"
    "       lumiport --remove [--force]\n"
    "Sets up the print queue \"Kestro\" that hands printed documents to Lumidesk, on the print\n"
    "server that CUPS_SERVER names (else the local one), and puts its spool folder right;\n"
    "--remove deletes the queue. A queue named Kestro that is not Lumidesk's is left alone.\n"
    "  --device-uri URI  the queue's device (default kestro:, kestro:/FOLDER for another spool;\n"
    "                    ?pages=N after it: the most pages of a job, 500 by default)\n"
    "  --ppd FILE        the queue's PPD (default: the one installed with this program)\n"
    "  --force           take over (or remove) a queue named Kestro that is not Lumidesk's\n";

// Returns exit status 1 so that callers can end with `return Fail(...)`.
int Fail(const std::string& message) {
    std::cerr << "lumiport: " << message << "\n";
    return 1;
}

int Register(const PortOptions& options) {
    QueueSettings settings;
    // An empty option keeps the "kestro:" default that QueueSettings starts with.
    if (!options.deviceUri.empty()) {
        settings.deviceUri = options.deviceUri;
    }
    // An explicit --ppd is used as given; an unreadable path is caught only by the NickName read
    // below.
    if (!options.ppdPath.empty()) {
        settings.ppdPath = options.ppdPath;
    } else if (auto found = FindQueuePpd(lumi::Utf16ToUtf8(lumi::ModuleFolder()))) {
        settings.ppdPath = *found;
    } else {
        return Fail(std::string("cannot find ") + kQueuePpdName + " beside the program or in " +
                    "../share/ppd/lumidesk/");
    }
    // The NickName is required because RegisterQueue compares it with printer-make-and-model, both
    // to see whether an existing queue already matches and whether it is ours.
    const auto nickName = ReadPpdNickName(settings.ppdPath);
    if (!nickName) {
        return Fail("cannot read a PPD (with a *NickName) from " + settings.ppdPath);
    }
    settings.makeAndModel = *nickName;
    settings.force = options.force;
    // The parser took only URIs that name a root. Run from a package's maintainer script, the
    // root lies under the installation that dpkg names.
    const char* dpkgRoot = std::getenv("DPKG_ROOT");
    // An unset DPKG_ROOT adds nothing, and the prefix is joined by plain concatenation.
    // kDefaultSpoolRoot is used only when SpoolRootFromDeviceUri yields nothing.
    settings.spoolRoot = std::string(dpkgRoot != nullptr ? dpkgRoot : "") +
                         lumi::capture::SpoolRootFromDeviceUri(settings.deviceUri.c_str())
                             .value_or(std::string(lumi::capture::kDefaultSpoolRoot));
    const QueueOutcome outcome = RegisterQueue(settings);
    if (!outcome.ok) {
        return Fail(outcome.error);
    }
    // changed is false when the existing queue already matched and the server was not asked for
    // anything.
    std::cout << "lumiport: queue " << settings.name
              << (outcome.changed ? " is set up\n" : " was already set up\n");
    return 0;
}

int Remove(const PortOptions& options) {
    // The installed PPD's NickName also marks a queue of ours; without it the model name does.
    std::string nickName;
    // A missing PPD or NickName leaves nickName empty, and RemoveQueue then recognises our queue
    // by the server's PPD ModelName alone.
    if (auto found = FindQueuePpd(lumi::Utf16ToUtf8(lumi::ModuleFolder()))) {
        nickName = ReadPpdNickName(*found).value_or(std::string());
    }
    // QueueSettings{}.name is the default queue name; there is no option to remove a queue under
    // another name.
    const QueueOutcome outcome = RemoveQueue(QueueSettings{}.name, nickName, options.force);
    if (!outcome.ok) {
        return Fail(outcome.error);
    }
    std::cout << "lumiport: queue " << QueueSettings{}.name
              << (outcome.changed ? " is removed\n" : " was not there\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is skipped.
    const ParsedPortOptions parsed =
        ParsePortOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "lumiport: " << parsed.error << "\n" << kUsage;
        return 2;
    }
    // Register breaks out of the switch so that every action ends in a return.
    switch (parsed.options->action) {
    case PortAction::Help:
        std::cout << kUsage;
        return 0;
    case PortAction::Remove:
        return Remove(*parsed.options);
    case PortAction::Register:
        break;
    }
    return Register(*parsed.options);
}
