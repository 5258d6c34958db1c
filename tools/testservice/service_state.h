#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace testservice {

// Accounts, faxes, preferences and address books, kept in a JSON file that is rewritten (whole
// and atomically) after every change. Layout:
//   { "accounts": { "<login>": { "password", "balance", "locked",
//                               "preferences": { "REDIRECTION_TO_EMAIL", ... },
//                               "address_book": [ { "id", "number", "name" } ] } },
//     "faxes": { "<id>": { "owner", "pages", "accepted_ms", "canceled",
//                          "document_bytes", "attach", "sid", "attempts",
//                          "recipients": [ { "number", "final" } ] } },
//     "next_fax": 1001 }
class ServiceState {
public:
    // Loads path, or starts with the demo account when there is no such file.
    bool load(const std::string& path, std::string* error);
    bool save() const;
    nlohmann::json& data() { return data_; }

    // The demo account (demo@lumidesk.test / demo-password) with a small address book.
    static nlohmann::json DemoState();

private:
    std::string path_;
    nlohmann::json data_;
};

std::int64_t NowMilliseconds();

} // namespace testservice
