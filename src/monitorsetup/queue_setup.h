#pragma once

#include <string>

namespace lumi::monitorsetup {

// How the capture queue is to look on the print server.
struct QueueSettings {
    std::string name = "Kestro";
    std::string deviceUri = "kestro:";
    std::string ppdPath;
    std::string makeAndModel; // the PPD's NickName, as the server reports it back
    // The spool root the backend will write to, put right (RepairSpoolRoot) before the queue
    // is set up or enabled; empty: left alone.
    std::string spoolRoot;
    bool force = false; // take over a queue of that name that is not ours
};

struct QueueOutcome {
    bool ok = false;
    bool changed = false; // the server was asked to change something
    std::string error;    // why it failed, for the user
};

// Creates the queue, or brings an existing one back to the settings; a queue that already
// matches is left untouched. A queue of that name that is not ours (see RemoveQueue) is left
// alone with an error unless settings.force. Talks to the server that CUPS_SERVER names, else
// the local one.
QueueOutcome RegisterQueue(const QueueSettings& settings);

// Deletes the queue; a queue that is not there counts as removed. Only a queue of ours goes
// unless force: one with a kestro: device and our PPD (its *ModelName kQueueModelName, or the
// make and model ourMakeAndModel).
QueueOutcome RemoveQueue(const std::string& name, const std::string& ourMakeAndModel, bool force);

} // namespace lumi::monitorsetup
