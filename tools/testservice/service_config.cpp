/*
 * Reads the test service's behaviour from an optional JSON file into a ServiceConfig, starting
 * from the struct's defaults and overwriting only the keys that are present. An empty path or a
 * file that cannot be opened yields the defaults with no message. Text that is not a JSON object
 * yields the defaults and a message in error. A key of the wrong type makes the library throw, and
 * the whole result then falls back to defaults rather than a partly filled config.
 */
#include "service_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace testservice {

ServiceConfig LoadConfig(const std::string& path, std::string* error) {
    ServiceConfig config;
    if (path.empty()) {
        return config;
    }
    std::ifstream in(path);
    if (!in) {
        return config;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Parsing with exceptions off returns a discarded value instead of throwing on bad syntax.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) {
            *error = "configuration " + path + " is not a JSON object";
        }
        return config;
    }
    try {
        // value() throws a type error when the key exists with an incompatible type; for example
        // "fax_seconds": "5" lands in the catch below.
        config.faxSeconds = j.value("fax_seconds", config.faxSeconds);
        config.pricePerPage = j.value("price_per_page", config.pricePerPage);
        config.maxPages = j.value("max_pages", config.maxPages);
        config.maxRecipients = j.value("max_recipients", config.maxRecipients);
        if (j.contains("final_status") && j["final_status"].is_object()) {
            for (const auto& [number, status] : j["final_status"].items()) {
                if (status.is_string()) {
                    // Entries whose status is not a string are skipped, not rejected.
                    config.finalStatus[number] = status.get<std::string>();
                }
            }
        }
        if (j.contains("faults") && j["faults"].is_array()) {
            for (const auto& f : j["faults"]) {
                if (!f.is_object()) {
                    continue;
                }
                Fault fault;
                fault.action = f.value("action", fault.action);
                fault.from = f.value("from", fault.from);
                fault.to = f.value("to", fault.to);
                // An entry with an "error" field but no "kind" becomes an error fault:
                // {"action":"X","error":3} gives kind "error" with code 3. Otherwise the kind
                // stays empty.
                fault.kind = f.value("kind", std::string(f.contains("error") ? "error" : ""));
                fault.error = f.value("error", 0);
                fault.milliseconds = f.value("milliseconds", 0);
                fault.bytes = f.value("bytes", std::size_t{0});
                fault.body = f.value("body", std::string());
                fault.value = f.value("value", std::string());
                config.faults.push_back(std::move(fault));
            }
        }
    } catch (const nlohmann::json::exception& e) {
        if (error) {
            *error = "configuration " + path + ": " + e.what();
        }
        // Fresh defaults discard any fields that were already set before the throw.
        return ServiceConfig{};
    }
    return config;
}

} // namespace testservice
