#include "monitorsetup/queue_setup.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace lumi::monitorsetup {
namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;
using Response = std::unique_ptr<ipp_t, IppDeleter>;

QueueOutcome Failure(std::string error) {
    return {false, false, std::move(error)};
}

// This is a setup tool run without a terminal as often as with one: never ask for a password,
// let the server decide on the peer credentials alone.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

struct ServerConnection {
    Connection http;
    std::string error;
};

ServerConnection Connect() {
    cupsSetPasswordCB2(NoPassword, nullptr);
    const std::string server = cupsServer();
    // Connect in a second step: a failed httpConnect2 closes the connection and with it the
    // reason, which the user needs (no such socket, refused, unknown host).
    Connection http(httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 0, nullptr));
    if (http == nullptr) {
        return {nullptr,
                "cannot reach the print server " + server + " (" + cupsLastErrorString() + ")"};
    }
    if (httpReconnect2(http.get(), 30000, nullptr) != 0) {
        int error = httpError(http.get());
        // libcups reports any failed connect as "host is down"; for a domain socket the file
        // itself says more (missing, no permission).
        if (!server.empty() && server.front() == '/' && access(server.c_str(), W_OK) != 0) {
            error = errno;
        }
        return {nullptr, "cannot reach the print server " + server + " (" +
                             (error != 0 ? std::strerror(error) : "no answer") + ")"};
    }
    return {std::move(http), {}};
}

std::string PrinterUri(const std::string& name) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", name.c_str());
    return uri;
}

ipp_t* NewPrinterRequest(ipp_op_t operation, const std::string& name) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(name).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

bool Refused() {
    return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string RefusalText(const char* what) {
    return std::string("the print server refused to ") + what + ": " + cupsLastErrorString();
}

// The queue as the server has it.
struct ServerQueue {
    std::string deviceUri;
    std::string makeAndModel;
    std::string opPolicy;
    bool shared = true;
    bool accepting = false;
    int state = 0;
};

struct QueueLookup {
    bool ok = false;
    std::optional<ServerQueue> queue; // nothing when there is no such queue
    std::string error;
};

std::string StringValue(ipp_t* response, const char* name, ipp_tag_t tag) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, tag);
    const char* value = attribute == nullptr ? nullptr : ippGetString(attribute, 0, nullptr);
    return value == nullptr ? std::string() : std::string(value);
}

QueueLookup LookUpQueue(http_t* http, const std::string& name) {
    static const char* const kWanted[] = {
        "device-uri",        "printer-make-and-model",    "printer-op-policy",
        "printer-is-shared", "printer-is-accepting-jobs", "printer-state"};
    ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const Response response(cupsDoRequest(http, request, "/"));
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return {true, std::nullopt, {}};
    }
    if (response == nullptr || Refused()) {
        return {false, std::nullopt, RefusalText("describe the queue")};
    }
    ServerQueue queue;
    queue.deviceUri = StringValue(response.get(), "device-uri", IPP_TAG_URI);
    queue.makeAndModel = StringValue(response.get(), "printer-make-and-model", IPP_TAG_TEXT);
    queue.opPolicy = StringValue(response.get(), "printer-op-policy", IPP_TAG_NAME);
    if (ipp_attribute_t* a =
            ippFindAttribute(response.get(), "printer-is-shared", IPP_TAG_BOOLEAN)) {
        queue.shared = ippGetBoolean(a, 0) != 0;
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        queue.accepting = ippGetBoolean(a, 0) != 0;
    }
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
        queue.state = ippGetInteger(a, 0);
    }
    return {true, queue, {}};
}

constexpr const char* kOpPolicy = "authenticated";

// A queue busy with a job is idle as far as setup goes: it is enabled and will finish it.
bool Matches(const ServerQueue& queue, const QueueSettings& settings) {
    return queue.deviceUri == settings.deviceUri && queue.makeAndModel == settings.makeAndModel &&
           queue.opPolicy == kOpPolicy && !queue.shared && queue.accepting &&
           queue.state != IPP_PSTATE_STOPPED;
}

bool Send(http_t* http, ipp_t* request, const char* resource, const char* file = nullptr) {
    const Response response(cupsDoFileRequest(http, request, resource, file));
    return response != nullptr && !Refused();
}

} // namespace

QueueOutcome RegisterQueue(const QueueSettings& settings) {
    const ServerConnection server = Connect();
    if (server.http == nullptr) {
        return Failure(server.error);
    }
    http_t* http = server.http.get();
    const QueueLookup lookup = LookUpQueue(http, settings.name);
    if (!lookup.ok) {
        return Failure(lookup.error);
    }
    if (lookup.queue && Matches(*lookup.queue, settings)) {
        return {true, false, {}};
    }

    ipp_t* request = NewPrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, settings.name);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 settings.deviceUri.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "Lumidesk fax");
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", 0);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-op-policy", nullptr, kOpPolicy);
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    if (!Send(http, request, "/admin/", settings.ppdPath.c_str())) {
        return Failure(RefusalText("set up the queue"));
    }
    // The server may keep a queue it stopped earlier (after a failed job) stopped or rejecting
    // despite the attributes above; these two say it plainly.
    if (!Send(http, NewPrinterRequest(IPP_OP_RESUME_PRINTER, settings.name), "/admin/")) {
        return Failure(RefusalText("enable the queue"));
    }
    if (!Send(http, NewPrinterRequest(IPP_OP_CUPS_ACCEPT_JOBS, settings.name), "/admin/")) {
        return Failure(RefusalText("let the queue accept jobs"));
    }
    return {true, true, {}};
}

QueueOutcome RemoveQueue(const std::string& name) {
    const ServerConnection server = Connect();
    if (server.http == nullptr) {
        return Failure(server.error);
    }
    const Response response(cupsDoRequest(
        server.http.get(), NewPrinterRequest(IPP_OP_CUPS_DELETE_PRINTER, name), "/admin/"));
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return {true, false, {}};
    }
    if (response == nullptr || Refused()) {
        return Failure(RefusalText("remove the queue"));
    }
    return {true, true, {}};
}

} // namespace lumi::monitorsetup
