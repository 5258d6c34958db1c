/*
 * Speaks IPP to the CUPS server to create, repair or delete the Kestro queue. Each public call
 * opens its own connection with password prompts switched off and fetches the queue's current
 * attributes. It then checks the device URI and the PPD's make and model or *ModelName to decide
 * whether an existing queue belongs to Lumidesk before touching it. RegisterQueue repairs the
 * spool root first, stops when the queue already matches, and otherwise sends add-modify, resume
 * and accept-jobs in that order. RemoveQueue deletes the queue, counting not-found as done; every
 * failure comes back as user-facing text in QueueOutcome.
 */
#include "monitorsetup/queue_setup.h"

#include "capture/spool_folder.h"
#include "monitorsetup/ppd_location.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumi::monitorsetup {
namespace {

// Deleters for unique_ptr, so connections and responses are freed on every return path.
struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;
using Response = std::unique_ptr<ipp_t, IppDeleter>;

// Both ok and changed are false.
QueueOutcome Failure(std::string error) {
    return {false, false, std::move(error)};
}

// This is a setup tool run without a terminal as often as with one: never ask for a password,
// let the server decide on the peer credentials alone.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    // A null password makes libcups give up instead of prompting, so an authentication the server
    // demands fails with an error.
    return nullptr;
}

// http is null exactly when error holds the reason.
struct ServerConnection {
    Connection http;
    std::string error;
};

// The server as the user would name it: a socket path, else the host with its port.
std::string ServerAddress(const std::string& server, int port) {
    // Example: "localhost" and 631 give "localhost:631", while "/run/cups/cups.sock" stays as it
    // is without a port.
    if (!server.empty() && server.front() == '/') {
        return server;
    }
    return server + ":" + std::to_string(port);
}

// libcups reports every failed connect as "Host is down"; a connect of our own to the same
// addresses finds the cause (refused, no such socket, no permission, unreachable).
std::string ConnectCause(const std::string& server, int port) {
    std::string host = server;
    // "[::1]" becomes "::1": the address list is built from the bare address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    http_addrlist_t* addresses =
        httpAddrGetList(host.c_str(), AF_UNSPEC, std::to_string(port).c_str());
    if (addresses == nullptr) {
        return std::string("cannot resolve the name: ") + cupsLastErrorString();
    }
    int cause = 0;
    // The loop stops after a timeout, since each further address could cost another ten seconds.
    for (http_addrlist_t* a = addresses; a != nullptr && cause != ETIMEDOUT; a = a->next) {
        const int fd =
            ::socket(httpAddrFamily(&a->addr), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a->addr),
                      static_cast<socklen_t>(httpAddrLength(&a->addr))) != 0) {
            error = errno;
            // A pending connect gets up to 10 s to become writable, and SO_ERROR then holds its
            // result. A poll timeout or a failed getsockopt counts as ETIMEDOUT.
            if (error == EINPROGRESS) {
                pollfd waiting{fd, POLLOUT, 0};
                socklen_t size = sizeof error;
                error = ::poll(&waiting, 1, 10000) == 1 &&
                                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                            ? error
                            : ETIMEDOUT;
            }
        }
        ::close(fd);
        // A connect that succeeds means the address takes connections, so the failure lay in the
        // exchange, not in reaching it.
        if (error == 0) {
            httpAddrFreeList(addresses);
            return "no answer";
        }
        cause = error;
    }
    httpAddrFreeList(addresses);
    // The last address's cause is reported; EHOSTDOWN applies only when no cause was recorded.
    return std::strerror(cause != 0 ? cause : EHOSTDOWN);
}

ServerConnection Connect() {
    // The callback is process-wide and is set before any request can ask for credentials.
    cupsSetPasswordCB2(NoPassword, nullptr);
    const std::string server = cupsServer();
    const int port = ippPort();
    // Connect in a second step: a failed httpConnect2 closes the connection and with it the
    // reason, which the user needs (no such socket, refused, unknown host).
    Connection http(
        httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr));
    if (http == nullptr) {
        return {nullptr, "cannot reach the print server " + ServerAddress(server, port) + " (" +
                             cupsLastErrorString() + ")"};
    }
    // The real connect has a 30-second limit; its failure is explained by ConnectCause, not by the
    // libcups text.
    if (httpReconnect2(http.get(), 30000, nullptr) != 0) {
        return {nullptr, "cannot reach the print server " + ServerAddress(server, port) + " (" +
                             ConnectCause(server, port) + ")"};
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

// Status codes above IPP_STATUS_OK_EVENTS_COMPLETE are the error range, so every successful-ok
// variant counts as success. cupsLastError reflects the most recent request.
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
    // shared defaults to true and accepting to false, so an attribute the server leaves out makes
    // Matches fail and the queue is written again.
    bool shared = true;
    bool accepting = false;
    // 0 is no IPP printer state, so a missing printer-state never counts as stopped.
    int state = 0;
};

struct QueueLookup {
    bool ok = false;
    std::optional<ServerQueue> queue; // nothing when there is no such queue
    std::string error;
};

// Empty when the attribute is absent or carries a different tag.
std::string StringValue(ipp_t* response, const char* name, ipp_tag_t tag) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, tag);
    const char* value = attribute == nullptr ? nullptr : ippGetString(attribute, 0, nullptr);
    return value == nullptr ? std::string() : std::string(value);
}

QueueLookup LookUpQueue(http_t* http, const std::string& name) {
    // Only the attributes that Matches and NotOursText read are requested.
    static const char* const kWanted[] = {
        "device-uri",        "printer-make-and-model",    "printer-op-policy",
        "printer-is-shared", "printer-is-accepting-jobs", "printer-state"};
    ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest takes the request and frees it.
    const Response response(cupsDoRequest(http, request, "/"));
    // This is checked before the response: a missing queue is a successful lookup with no queue.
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

// RegisterQueue sets this policy, and Matches requires it.
constexpr const char* kOpPolicy = "authenticated";

// The *ModelName of the PPD the server keeps for the queue; empty when it has none (a raw or
// driverless queue) or cannot hand it out.
std::string ServerPpdModelName(http_t* http, const std::string& name) {
    // The temporary file disappears when it is closed, on every path below.
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        return {};
    }
    std::string text;
    const std::string resource = "/printers/" + name + ".ppd";
    // On any other HTTP status, text stays empty and the ModelName lookup yields nothing.
    if (cupsGetFd(http, resource.c_str(), fileno(file)) == HTTP_STATUS_OK) {
        std::rewind(file);
        char buffer[4096];
        std::size_t got = 0;
        // Reading stops once about 1 MiB has been collected; a *ModelName beyond that is not
        // found.
        while (text.size() < 1 << 20 && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
    }
    std::fclose(file);
    std::istringstream ppd(text);
    return ReadPpdValue(ppd, "ModelName").value_or(std::string());
}

// A queue of ours: a kestro: device and our PPD, of whatever version.
bool IsOurs(http_t* http, const std::string& name, const ServerQueue& queue,
            const std::string& ourMakeAndModel) {
    // The device is checked first, so a queue with another device never costs a PPD download.
    if (!queue.deviceUri.starts_with("kestro:")) {
        return false;
    }
    // The cheap make-and-model comparison comes first, and the server's PPD is fetched only when
    // it fails. An empty ourMakeAndModel never matches on that score.
    return (!ourMakeAndModel.empty() && queue.makeAndModel == ourMakeAndModel) ||
           ServerPpdModelName(http, name) == kQueueModelName;
}

std::string NotOursText(const std::string& name, const ServerQueue& queue, const char* what) {
    return "the print server has a queue \"" + name + "\" that is not Lumidesk's (device " +
           (queue.deviceUri.empty() ? std::string("none") : queue.deviceUri) + ", model " +
           (queue.makeAndModel.empty() ? std::string("none") : queue.makeAndModel) +
           "); it is left alone (--force " + what + ")";
}

// A queue busy with a job is idle as far as setup goes: it is enabled and will finish it.
bool Matches(const ServerQueue& queue, const QueueSettings& settings) {
    // Every attribute RegisterQueue sets is compared except printer-info and the PPD itself.
    // Example: a shared queue fails this test, so the full add-modify is sent again.
    return queue.deviceUri == settings.deviceUri && queue.makeAndModel == settings.makeAndModel &&
           queue.opPolicy == kOpPolicy && !queue.shared && queue.accepting &&
           queue.state != IPP_PSTATE_STOPPED;
}

// A non-null file is sent as the request body, which is how the PPD reaches the server. The
// request is taken and freed by cupsDoFileRequest.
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
    // force skips the ownership test, so any queue of that name is rewritten.
    if (lookup.queue && !settings.force &&
        !IsOurs(http, settings.name, *lookup.queue, settings.makeAndModel)) {
        return Failure(NotOursText(settings.name, *lookup.queue, "takes it over"));
    }
    // Before the queue is enabled: a stopped queue holds jobs that would stop it again at once.
    if (!settings.spoolRoot.empty()) {
        // This runs before the match test too, so an already matching queue still has its spool
        // root repaired.
        if (auto error = capture::RepairSpoolRoot(settings.spoolRoot)) {
            return Failure(*error);
        }
    }
    // An already matching queue is reported as ok with changed false.
    if (lookup.queue && Matches(*lookup.queue, settings)) {
        return {true, false, {}};
    }

    // A single add-modify carries every attribute together with the PPD, and it creates the queue
    // or overwrites an existing one.
    ipp_t* request = NewPrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, settings.name);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 settings.deviceUri.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "Lumidesk fax");
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", 0);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-op-policy", nullptr, kOpPolicy);
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // Administrative operations go to the /admin/ resource.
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
    // changed is true because the server was asked to change the queue.
    return {true, true, {}};
}

QueueOutcome RemoveQueue(const std::string& name, const std::string& ourMakeAndModel, bool force) {
    const ServerConnection server = Connect();
    if (server.http == nullptr) {
        return Failure(server.error);
    }
    // force skips the lookup: the delete goes straight to the server, and a missing queue is
    // caught by its not-found status below.
    if (!force) {
        const QueueLookup lookup = LookUpQueue(server.http.get(), name);
        if (!lookup.ok) {
            return Failure(lookup.error);
        }
        if (!lookup.queue) {
            return {true, false, {}};
        }
        if (!IsOurs(server.http.get(), name, *lookup.queue, ourMakeAndModel)) {
            return Failure(NotOursText(name, *lookup.queue, "removes it"));
        }
    }
    const Response response(cupsDoRequest(
        server.http.get(), NewPrinterRequest(IPP_OP_CUPS_DELETE_PRINTER, name), "/admin/"));
    // This is checked before the response, so deleting an absent queue is a success with changed
    // false.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return {true, false, {}};
    }
    // A null response or an error status means the server did not delete the queue.
    if (response == nullptr || Refused()) {
        return Failure(RefusalText("remove the queue"));
    }
    return {true, true, {}};
}

} // namespace lumi::monitorsetup
