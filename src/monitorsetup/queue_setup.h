#pragma once

#include <string>

namespace lumi::monitorsetup {

// How the capture queue is to look on the print server.
struct QueueSettings {
    std::string name = "Kestro";
    std::string deviceUri = "kestro:";
    std::string ppdPath;
    std::string makeAndModel; // the PPD's NickName, as the server reports it back
};

struct QueueOutcome {
    bool ok = false;
    bool changed = false; // the server was asked to change something
    std::string error;    // why it failed, for the user
};

// Creates the queue, or brings an existing one back to the settings; a queue that already
// matches is left untouched. Talks to the server that CUPS_SERVER names, else the local one.
QueueOutcome RegisterQueue(const QueueSettings& settings);

// Deletes the queue; a queue that is not there counts as removed.
QueueOutcome RemoveQueue(const std::string& name);

} // namespace lumi::monitorsetup
