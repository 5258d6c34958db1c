#pragma once

#include <string>
#include <vector>

namespace lumi {

struct FaxSession;

// One recipient as a status reply gave it.
struct RecipientReading {
    std::u16string number;
    std::u16string status; // the service's code: "OK" delivered, "BU" line busy, ...
    std::u16string cost;   // as the service wrote it
    bool operator==(const RecipientReading&) const = default;
};

// How a send ended, as its worker saw it.
enum class SendEnding {
    Accepted, // the service took the fax; the recipients as last read tell the rest
    NotSent,  // the service refused it, or could not be reached: the error was shown
    Stopped,  // the window was closed (or the run ended) before the service had answered
};

// Whoever keeps a record of a send: told by the send worker at every step, on the worker's
// thread. A record that cannot be kept is the recorder's own affair; the send goes on.
class SendRecorder {
public:
    virtual ~SendRecorder() = default;
    // Before the first request of the send (once, however often it starts over).
    virtual void starting(const FaxSession& session) = 0;
    // The service took the document: the fax id and prebilling are in the session.
    virtual void accepted(const FaxSession& session) = 0;
    // A status reply about our fax: every recipient in it.
    virtual void statusRead(const std::vector<RecipientReading>& recipients) = 0;
    // The end; errorText is what the window showed for a send that did not go (or is empty).
    virtual void ended(SendEnding ending, const std::u16string& errorText) = 0;
};

} // namespace lumi
