/*
 * Runs the test service as a child process and gives tests access to its files. The constructor
 * writes the state and config files into the work directory, spawns the service with stdout
 * redirected to a log, and polls until the service writes its port to a port file. The destructor
 * stops the process with SIGTERM and waits for it. Capture helpers read the request files that the
 * service leaves under captures/. Free helpers clear the proxy variables, find a loopback port
 * with no listener and supply the default state JSON.
 */
#include "test_service_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace lumi::test {

namespace {

void WriteText(const std::string& path, const std::string& text) {
    // The text goes to a temporary file and is then renamed over path. A reader such as the
    // running service sees either the old file or the whole new one, never a partly written one.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The inner scope closes the stream, which flushes the text before the rename.
        out << text;
    }
    fs::rename(temp, path);
}

std::string ReadText(const std::string& path) {
    // A missing file yields an empty string, and the port polling below relies on that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TestServiceProcess::TestServiceProcess(const std::string& workDir, const std::string& stateJson,
                                       const std::string& configJson, int port)
    : dir_(workDir) {
    // create_directories also creates dir_ itself when it is absent.
    fs::create_directories(dir_ + "/captures");
    WriteText(statePath(), stateJson);
    setConfig(configJson);
    const std::string portFile = dir_ + "/port";
    // A port file left by an earlier run is removed so its port is never read as this service's.
    fs::remove(portFile);
    std::vector<std::string> args = {
        LUMIDESK_TESTSERVICE, "--state",       statePath(),   "--config", dir_ + "/config.json",
        "--ca-out",           caFile(),        "--port-file", portFile,   "--capture-dir",
        dir_ + "/captures",   "--max-seconds", "120",         "--port",   std::to_string(port)};
    // The argv entries point into the strings in args, so args must stay alive until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The service's stdout goes to service.log, which is truncated on each start.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ + "/service.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // On spawn failure pid_ stays -1 and port_ stays 0, so running() is false and the destructor
    // sends no signal.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Up to ten seconds for the service to listen.
    for (int i = 0; pid_ > 0 && i < 1000 && port_ == 0; ++i) {
        // An empty read means the service has not written its port yet; polling stops once a port
        // is read.
        const std::string text = ReadText(portFile);
        if (!text.empty()) {
            port_ = std::stoi(text);
            break;
        }
        int status = 0;
        // WNOHANG reaps a child that has already exited, and setting pid_ to -1 keeps the
        // destructor from signalling the reaped pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestServiceProcess::~TestServiceProcess() {
    if (pid_ > 0) {
        // The blocking waitpid reaps the child, so the process is gone before the fixture goes on
        // to release its work directory.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void TestServiceProcess::setConfig(const std::string& json) const {
    WriteText(dir_ + "/config.json", json);
}

std::vector<std::string> TestServiceProcess::captureNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ + "/captures")) {
        // Only .http files count as captures. Names are sorted, and captures() returns them in the
        // same order.
        if (entry.path().extension() == ".http") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TestServiceProcess::captures() const {
    std::vector<std::string> out;
    for (const auto& name : captureNames()) {
        out.push_back(ReadText(dir_ + "/captures/" + name));
    }
    return out;
}

void ClearProxyEnvironment() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        ::unsetenv(name);
    }
}

int ClosedLoopbackPort() {
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd); // nobody listens there now
    return ntohs(addr.sin_port);
}

// Besides the account described in the declaration, the state holds a locked account with a
// balance of 5, a contact with an empty number, no faxes, and 1001 as the next fax number.
std::string DefaultState() {
    return R"({
  "accounts": {
    "tester@example.test": {
      "password": "secret-1", "balance": 100.0, "locked": false,
      "preferences": {
        "REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "pdf", "SMS_ALERT": "ON",
        "EMAIL_ALERT": "OFF", "FAX_HEADER_STRING": "Tester & Co", "FAX_HEADER_EDITABLE": "1",
        "SMS_NUMBER": "+15550199"
      },
      "address_book": [
        {"id": "7", "number": "+15550107", "name": "Seven"},
        {"id": "8", "number": "", "name": "No number"},
        {"id": "9", "number": "+15550109", "name": "Nine"}
      ]
    },
    "locked@example.test": {"password": "secret-1", "balance": 5.0, "locked": true}
  },
  "faxes": {},
  "next_fax": 1001
})";
}

} // namespace lumi::test
