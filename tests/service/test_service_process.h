#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace lumi::test {

// A lumidesk-testservice of the test's own on 127.0.0.1 and a random free port, with its own
// authority, state, configuration and request captures in workDir, listening on port (a free one
// when 0). Stopped (and waited for) when the object goes; it also stops by itself after two
// minutes.
class TestServiceProcess {
public:
    TestServiceProcess(const std::string& workDir, const std::string& stateJson,
                       const std::string& configJson = "{}", int port = 0);
    ~TestServiceProcess();
    TestServiceProcess(const TestServiceProcess&) = delete;
    TestServiceProcess& operator=(const TestServiceProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string serverName() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string caFile() const { return dir_ + "/ca.pem"; }
    std::string statePath() const { return dir_ + "/state.json"; }

    // Replaces the configuration; it holds from the next request on.
    void setConfig(const std::string& json) const;
    // The captured requests, oldest first: each the request line, the headers sorted by name and
    // the body as it came.
    std::vector<std::string> captures() const;
    std::vector<std::string> captureNames() const;

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Requests go straight to the loopback service, whatever proxy the environment names.
void ClearProxyEnvironment();

// A port on 127.0.0.1 where nothing listens.
int ClosedLoopbackPort();

// The demo state of the tests: account "tester@example.test" / "secret-1" with a balance of 100,
// editable fax header and two contacts.
std::string DefaultState();

} // namespace lumi::test
