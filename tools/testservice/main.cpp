// lumidesk-testservice: a local HTTPS fax service that speaks the service protocol of Lumidesk's
// client. See README.md for its options, state, configuration and codes.

#include "fax_api.h"
#include "form_reader.h"
#include "service_config.h"
#include "service_state.h"
#include "tls_identity.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <iconv.h>
#include <iostream>
#include <map>
#include <mutex>
#include <openssl/pem.h>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

using namespace testservice;

// xml (UTF-8, declared so) in another character set, its declaration naming that set; nothing when
// iconv does not know the set or a character has no form in it.
std::optional<std::string> Reencode(std::string xml, const std::string& charset) {
    // The declaration is rewritten before conversion, so it is converted along with the rest of
    // the document.
    const std::string declared = "encoding=\"UTF-8\"";
    if (const auto at = xml.find(declared); at != std::string::npos) {
        xml.replace(at, declared.size(), "encoding=\"" + charset + "\"");
    }
    const iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // The buffer allows four output bytes per input byte, plus some slack, so that one iconv call
    // has room for the whole text.
    std::string out(xml.size() * 4 + 16, '\0');
    char* in = xml.data();
    std::size_t inLeft = xml.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    // The second call, with no input, writes any sequence that a stateful character set needs at
    // the end.
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    // The unused tail of the buffer is trimmed off.
    out.resize(out.size() - toLeft);
    return out;
}

// The client's Content-Type must equal this text exactly.
constexpr const char* kExpectedContentType = "multipart/form-data; boundary=--AaB03x";
// The original Content-Type travels under this name: the HTTP library would otherwise parse a
// multipart body itself, and this service checks the body byte for byte.
constexpr const char* kFormTypeHeader = "X-Testservice-Form-Type";
// 16u << 20 is 16 MiB, the most body bytes kept for one capture file.
constexpr std::size_t kCaptureLimit = 16u << 20;

struct Options {
    std::string statePath = "testservice-state.json";
    std::string configPath;
    std::string caOut;
    std::string certFile, keyFile, caFile;
    std::string portFile;
    std::string captureDir;
    std::string script = "/scripts/fax_api/sendfax.php";
    int port = 0;
    int maxSeconds = 0;
};

int Usage() {
    std::cerr << "usage: lumidesk-testservice [--state FILE] [--config FILE] [--ca-out FILE]\n"
                 "         [--cert FILE --key FILE --ca FILE] [--port N] [--port-file FILE]\n"
                 "         [--capture-dir DIR] [--script PATH] [--max-seconds N]\n";
    return 2;
}

// Every option takes a value. The call returns false, and main exits through Usage with 2, for an
// unknown option, an option at the end with no value, or a number that is negative or has extra
// characters: "--port 8x" fails because from_chars stops before the x.
bool ParseOptions(int argc, char** argv, Options& o) {
    const std::map<std::string, std::string*> texts = {
        {"--state", &o.statePath},    {"--config", &o.configPath},
        {"--ca-out", &o.caOut},       {"--cert", &o.certFile},
        {"--key", &o.keyFile},        {"--ca", &o.caFile},
        {"--port-file", &o.portFile}, {"--capture-dir", &o.captureDir},
        {"--script", &o.script}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (auto it = texts.find(arg); it != texts.end()) {
            *it->second = value;
        } else if (arg == "--port" || arg == "--max-seconds") {
            int number = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (ec != std::errc() || end != value.data() + value.size() || number < 0) {
                return false;
            }
            (arg == "--port" ? o.port : o.maxSeconds) = number;
        } else {
            return false;
        }
    }
    // "fax" becomes "/fax", because route paths start with a slash.
    if (o.script.empty() || o.script.front() != '/') {
        o.script.insert(o.script.begin(), '/');
    }
    return true;
}

// The text is written to path.tmp and then renamed over path, so a reader polling the file sees
// either none of it or all of it. Returns false when writing or renaming fails.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Only the text is escaped, and only its < and & characters; the title is inserted as given.
std::string HtmlPage(int status, const std::string& title, const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c == '<'   ? std::string("&lt;")
                   : c == '&' ? std::string("&amp;")
                              : std::string(1, c);
    }
    return "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1><p>" + escaped + "</p></body></html>\n";
}

// One instance serves all server threads. mutex_ guards state_, counters_ and captured_; stopping_
// is atomic because the watcher thread sets it.
class Service {
public:
    explicit Service(Options options) : o_(std::move(options)) {}

    bool loadState() {
        std::string error;
        if (!state_.load(o_.statePath, &error)) {
            std::cerr << "lumidesk-testservice: " << error << "\n";
            return false;
        }
        return true;
    }

    // The whole body is read before any check, so even a rejected request has its body consumed
    // and captured.
    void handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
        const std::size_t keep = o_.captureDir.empty() ? 0 : kCaptureLimit;
        FormReader form;
        std::string body;
        std::uint64_t received = 0;
        reader([&](const char* data, std::size_t n) {
            received += n;
            if (keep && body.size() < keep) {
                body.append(data, std::min(n, keep - body.size()));
            }
            form.feed(std::string_view(data, n));
            // Returning true keeps the reader going after the form has failed, so received still
            // counts every byte for the Content-Length comparison.
            return true;
        });
        std::string problem;
        const std::string contentType = req.get_header_value(kFormTypeHeader);
        if (contentType != kExpectedContentType) {
            problem = "Content-Type must be \"" + std::string(kExpectedContentType) + "\", not \"" +
                      contentType + "\"";
        } else if (!req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
            problem = "the request has no Content-Length";
        } else if (std::to_string(received) != req.get_header_value("Content-Length")) {
            problem = "Content-Length does not match the body";
        } else if (!form.finish()) {
            problem = form.error();
        }
        std::unique_lock lock(mutex_);
        // The configuration is read anew on every request, so edits take effect with the next
        // request.
        const ServiceConfig config = LoadConfig(o_.configPath, nullptr);
        const std::string action = problem.empty() ? ActionOf(form) : std::string();
        // Capture happens before the rejection, so a malformed request is saved too, under the
        // name "malformed".
        capture(req, body, action);
        if (!problem.empty()) {
            badRequest(res, problem);
            return;
        }
        // Counts only requests that passed the checks above, per action, starting at 1. A fault's
        // from and to compare against this count.
        const int sequence = ++counters_[action];
        const Fault* apiFault = nullptr;
        const Fault* transportFault = nullptr;
        int delay = 0;
        // A fault matches when its action is "*" or this action and the count lies in [from, to].
        // Slow faults add up, so 200 and 300 ms give 500 ms. Of the API kinds and of the other
        // kinds, the first one in configuration order wins.
        for (const Fault& f : config.faults) {
            if ((f.action != "*" && f.action != action) || sequence < f.from || sequence > f.to) {
                continue;
            }
            if (f.kind == "slow") {
                delay += f.milliseconds;
            } else if (f.kind == "error" || f.kind == "fax_id") {
                apiFault = apiFault ? apiFault : &f;
            } else {
                transportFault = transportFault ? transportFault : &f;
            }
        }
        ApiAnswer answer;
        try {
            answer = HandleAction(state_, config, form, apiFault);
        } catch (const std::exception& e) {
            // A state file edited by hand may hold values of the wrong type.
            lock.unlock();
            res.status = 500;
            res.set_content(HtmlPage(500, "Internal Server Error", e.what()), "text/html");
            return;
        }
        // The lock is released before the pause, so a slow answer does not hold up other requests.
        lock.unlock();
        if (answer.malformed) {
            badRequest(res, answer.reason);
            return;
        }
        pauseFor(delay);
        if (transportFault) {
            applyTransportFault(*transportFault, answer, res);
            return;
        }
        res.set_content(answer.xml, "text/xml; charset=utf-8");
    }

    void stop() { stopping_ = true; }

private:
    void badRequest(httplib::Response& res, const std::string& why) {
        res.status = 400;
        res.set_content(HtmlPage(400, "Bad Request", why), "text/html; charset=utf-8");
    }

    // Sleeps in 20 ms slices, so stop() ends a long pause within about one slice. Zero returns at
    // once.
    void pauseFor(int milliseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void applyTransportFault(const Fault& f, const ApiAnswer& answer, httplib::Response& res) {
        if (f.kind == "html") {
            res.status = 500;
            res.set_content(HtmlPage(500, "Internal Server Error", "The service is not available."),
                            "text/html; charset=utf-8");
        } else if (f.kind == "drop") {
            // Headers promise a body that never comes: the connection is closed mid-answer.
            res.set_content_provider(
                answer.xml.size(), "text/xml",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else if (f.kind == "huge") {
            std::string xml = "<?xml version=\"1.0\"?>\n<API_RESULT><ERROR>0</ERROR><PAD>";
            const std::string close = "</PAD></API_RESULT>\n";
            // The wrapper alone is 75 bytes, so bytes = 1000 gives 925 'x' characters, and any
            // smaller request gives the bare 75-byte document.
            const std::size_t size = std::max(f.bytes, xml.size() + close.size());
            xml.append(size - xml.size() - close.size(), 'x');
            xml += close;
            res.set_content(xml, "text/xml");
        } else if (f.kind == "nul") {
            std::string xml = answer.xml;
            // 12 is the length of "<API_RESULT>", so the NUL goes right after the opening tag.
            const auto cut = xml.find("<API_RESULT>") + 12;
            xml.insert(cut, std::string("\0", 1));
            res.set_content(xml, "text/xml");
        } else if (f.kind == "raw") {
            res.set_content(f.body, "text/xml");
        } else if (f.kind == "empty") {
            res.set_content("", "text/xml");
        } else if (f.kind == "encoding") {
            if (const auto encoded = Reencode(answer.xml, f.value)) {
                res.set_content(*encoded, "text/xml; charset=" + f.value);
            } else {
                res.status = 500;
                res.set_content(HtmlPage(500, "Internal Server Error",
                                         "The answer has no form in " + f.value + "."),
                                "text/html; charset=utf-8");
            }
        } else {
            res.set_content(answer.xml, "text/xml; charset=utf-8");
        }
    }

    // Rebuilds the request roughly as the client sent it. Connection address entries and the
    // substituted octet-stream Content-Type are dropped, the form type header is renamed back, and
    // headers are sorted by name without regard to case; the sort is stable, so repeated names
    // keep their order.
    void capture(const httplib::Request& req, const std::string& body, const std::string& action) {
        if (o_.captureDir.empty()) {
            return;
        }
        std::ostringstream text;
        text << req.method << " " << req.path << " " << req.version << "\r\n";
        // Headers by name, without regard to case; the Content-Type the client sent in its place.
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& [name, value] : req.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT" || name == "Content-Type") {
                continue;
            }
            headers.emplace_back(name == kFormTypeHeader ? std::string("Content-Type") : name,
                                 value);
        }
        std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
        });
        for (const auto& [name, value] : headers) {
            text << name << ": " << value << "\r\n";
        }
        text << "\r\n" << body;
        char name[64];
        // Files are numbered in one sequence across all actions, for example
        // "/0003-malformed.http" for the third capture.
        std::snprintf(name, sizeof name, "/%04d-%s.http", ++captured_,
                      action.empty() ? "malformed" : action.c_str());
        WriteFileAtomically(o_.captureDir + name, text.str());
    }

    Options o_;
    ServiceState state_;
    std::mutex mutex_;
    std::map<std::string, int> counters_;
    int captured_ = 0;
    std::atomic<bool> stopping_{false};
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return Usage();
    }
    // Signals are taken by a thread of their own, which stops the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // SIGPIPE is ignored, so writing to a connection the client closed gives an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    TlsIdentity identity = options.certFile.empty()
                               ? MakeTlsIdentity()
                               : LoadTlsIdentity(options.certFile, options.keyFile, options.caFile);
    if (!identity.serverCert || !identity.serverKey) {
        std::cerr << "lumidesk-testservice: no TLS certificate\n";
        return 1;
    }
    // The CA is written only when the identity has one and an output path was given.
    if (!options.caOut.empty() && identity.caCert &&
        !WriteFileAtomically(options.caOut, ToPem(identity.caCert.get()))) {
        std::cerr << "lumidesk-testservice: cannot write " << options.caOut << "\n";
        return 1;
    }
    Service service(options);
    if (!service.loadState()) {
        return 1;
    }

    httplib::SSLServer server(identity.serverCert.get(), identity.serverKey.get());
    if (!server.is_valid()) {
        std::cerr << "lumidesk-testservice: TLS set-up failed\n";
        return 1;
    }
    // A Content-Type header is inserted even when the request had none; it holds an empty value,
    // which then fails the exact comparison in handle. Returning Unhandled lets routing go on to
    // the Post handler.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& request = const_cast<httplib::Request&>(req);
        const std::string type = request.get_header_value("Content-Type");
        request.headers.erase("Content-Type");
        request.headers.emplace(kFormTypeHeader, type);
        request.headers.emplace("Content-Type", "application/octet-stream");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post(options.script, [&service](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
        service.handle(req, res, reader);
    });
    // The body is filled only when none was set, so the 400 and 500 pages from handle are kept.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(HtmlPage(res.status, "Error", "No such page."), "text/html");
        }
    });
    // Each connection carries one request.
    server.set_keep_alive_max_count(1);

    // Port 0 lets the system choose a free port. Either way, only the loopback address is bound.
    const int port = options.port == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        std::cerr << "lumidesk-testservice: cannot listen on 127.0.0.1\n";
        return 1;
    }
    // Checks every 100 ms for a signal, the --max-seconds limit, or a server that is not running
    // five seconds after start. Then it stops the service first, so pending pauses end, and then
    // the server.
    std::thread watcher([&] {
        const auto start = std::chrono::steady_clock::now();
        timespec slice{0, 100 * 1000 * 1000};
        for (;;) {
            // sigtimedwait returns the signal number when one arrives and -1 when the slice runs
            // out.
            if (sigtimedwait(&signals, nullptr, &slice) > 0) {
                break;
            }
            if (options.maxSeconds > 0 && std::chrono::steady_clock::now() - start >
                                              std::chrono::seconds(options.maxSeconds)) {
                break;
            }
            // The five-second grace covers the moment before listen_after_bind has started
            // running.
            if (!server.is_running() &&
                std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                break;
            }
        }
        service.stop();
        server.stop();
    });
    std::cout << "lumidesk-testservice: https://127.0.0.1:" << port << options.script << std::endl;
    if (!options.portFile.empty()) {
        // The file is written after bind but before listening starts. Connections made in between
        // wait in the socket's backlog.
        WriteFileAtomically(options.portFile, std::to_string(port) + "\n");
    }
    server.listen_after_bind();
    // If listening ended for another reason, stopping here makes is_running false, so the
    // watcher's loop ends once its grace has passed.
    server.stop();
    watcher.join();
    return 0;
}
