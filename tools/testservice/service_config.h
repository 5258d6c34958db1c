#pragma once

#include <map>
#include <string>
#include <vector>

namespace testservice {

// A fault the service puts on requests of one action, on demand.
struct Fault {
    std::string action = "*"; // the action it applies to, "*" for every action
    int from = 1;             // applies to the from-th to the to-th request of that action
    int to = 1 << 30;
    std::string kind;      // error, html, slow, drop, huge, nul, raw, fax_id, empty, encoding
    int error = 0;         // kind "error": the code sent in ERROR
    int milliseconds = 0;  // kind "slow": the delay before the answer
    std::size_t bytes = 0; // kind "huge": the size of the reply
    std::string body;      // kind "raw": the reply as it stands
    std::string value;     // kind "fax_id": the FAX_ID sent back instead of the queried one;
                           // kind "encoding": the character set of the answer
};

// The service's behaviour, read from the configuration file before every request, so a test can
// change it between requests.
struct ServiceConfig {
    double faxSeconds = 0;      // from acceptance to the final status of every recipient
    double pricePerPage = 0.10; // per page and recipient
    int maxPages = 100;
    int maxRecipients = 50;
    std::map<std::string, std::string> finalStatus; // number -> final status (default "OK")
    std::vector<Fault> faults;
};

// The configuration in path; the defaults when path is empty or missing. A file that does not
// parse gives the defaults too, with a complaint in error.
ServiceConfig LoadConfig(const std::string& path, std::string* error);

} // namespace testservice
