/*
 * Holds the service's persistent JSON document and the path it is saved to. load must run first:
 * it sets the path that save writes to, seeds the demo account when the file cannot be opened, and
 * fills in missing or mistyped top-level sections. After that, callers of data() can index
 * accounts, faxes and next_fax without checks. save rewrites the whole document to a temporary
 * file and renames it over the real one.
 */
#include "service_state.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testservice {

// Wall-clock milliseconds since the Unix epoch, used for timestamps such as accepted_ms.
std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A fixed document in the header's layout; next_fax starts at the same 1001 that load uses when
// the counter is missing.
nlohmann::json ServiceState::DemoState() {
    return nlohmann::json::parse(R"({
      "accounts": {
        "demo@lumidesk.test": {
          "password": "demo-password", "balance": 25.0, "locked": false,
          "preferences": {
            "REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF",
            "SMS_ALERT": "OFF", "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "Lumidesk demo",
            "FAX_HEADER_EDITABLE": "1", "SMS_NUMBER": ""
          },
          "address_book": [
            {"id": "1", "number": "+15550100", "name": "Front desk"},
            {"id": "2", "number": "+15550101", "name": "Accounts"},
            {"id": "3", "number": "+15550102", "name": "Warehouse"},
            {"id": "4", "number": "+15550103", "name": "Legal"}
          ]
        }
      },
      "faxes": {},
      "next_fax": 1001
    })");
}

bool ServiceState::load(const std::string& path, std::string* error) {
    path_ = path;
    std::ifstream in(path);
    if (!in) {
        // A missing file is replaced by the demo state and written at once, so load's result is
        // save's result. A failed write returns false without setting error.
        data_ = DemoState();
        return save();
    }
    std::stringstream text;
    text << in.rdbuf();
    data_ = nlohmann::json::parse(text.str(), nullptr, false);
    if (data_.is_discarded() || !data_.is_object()) {
        if (error) {
            *error = "state file " + path + " is not a JSON object";
        }
        // On this path data_ keeps the discarded value, and path_ is already set.
        return false;
    }
    // Repairing the top-level sections lets a hand-written file with only some of them still load.
    if (!data_.contains("accounts") || !data_["accounts"].is_object()) {
        data_["accounts"] = nlohmann::json::object();
    }
    if (!data_.contains("faxes") || !data_["faxes"].is_object()) {
        data_["faxes"] = nlohmann::json::object();
    }
    if (!data_.contains("next_fax") || !data_["next_fax"].is_number_integer()) {
        data_["next_fax"] = 1001;
    }
    return true;
}

bool ServiceState::save() const {
    // With no path there is nothing to write, and that counts as success; load("") therefore gives
    // the demo state and returns true.
    if (path_.empty()) {
        return true;
    }
    // The data goes to a temporary file first and is then renamed, so the state file is replaced
    // whole rather than left half-written.
    const std::string temp = path_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << data_.dump(2) << "\n";
        // The stream is checked while still open, and it closes at the brace before the rename.
        if (!out) {
            return false;
        }
    }
    return std::rename(temp.c_str(), path_.c_str()) == 0;
}

} // namespace testservice
