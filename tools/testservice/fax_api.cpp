/*
 * Answers the requests of a test fax service: each request is an ordered list of form parts, and
 * each answer is an XML document with an ERROR code followed by one section per step. HandleAction
 * takes the action from the first part and checks the parts against that action's rules with
 * CheckParts. It may then replace the answer with a configured fault, and otherwise passes the
 * request to AccountAnswer or FaxAnswer. Both authenticate against the accounts in the shared
 * ServiceState, read or change accounts and faxes there, and call save() only after a change has
 * succeeded. A fax's status is worked out from the time since it was accepted and from its
 * recipients' stored final statuses.
 */
#include "fax_api.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

namespace testservice {

namespace {

using nlohmann::json;

// Only &, < and > are escaped, because values only ever appear as element text and never inside
// attributes: "R&D <1>" becomes "R&amp;D &lt;1&gt;".
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Element("COST", "0.60") gives <COST>0.60</COST>; the value is escaped, the name is not.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + Escape(value) + "</" + name + ">";
}

// A section with its RESULT first and any further elements after it, e.g. Result("VALIDATION", 1)
// gives <VALIDATION><RESULT>1</RESULT></VALIDATION>.
std::string Result(const std::string& section, int result, const std::string& more = {}) {
    return "<" + section + ">" + Element("RESULT", std::to_string(result)) + more + "</" + section +
           ">";
}

// The whole answer: the XML declaration, then API_RESULT holding ERROR before the sections; an
// empty sections string gives an answer with only ERROR.
std::string Document(int error, const std::string& sections) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<API_RESULT>" +
           Element("ERROR", std::to_string(error)) + sections + "</API_RESULT>\n";
}

// Two decimals, rounded: 0.6 becomes "0.60" and 3 becomes "3.00".
std::string Amount(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// What one part of an action's request must look like.
struct PartRule {
    // The part's form name, compared exactly.
    const char* name;
    // An optional part may be left out, but when present it must still sit in its place in the
    // order.
    bool required;
    // A file part must carry exactly this file name and content type; the two are compared only
    // for file parts.
    bool file = false;
    const char* filename = nullptr;
    const char* contentType = nullptr;
};

// Checks that the parts are, in order, a subsequence of rules holding every required one, with
// the file attributes the rules give. For the bodies put together field by field (account and
// address book) an empty value never appears.
std::optional<std::string> CheckParts(const std::vector<FormPart>& parts,
                                      const std::vector<PartRule>& rules, bool emptyValuesLeftOut) {
    // r walks the rules once, in step with the parts, so parts must come in rule order. With rules
    // action, username, password and parts action, password, the part password meets the required
    // rule username, and the answer is "missing part username before password".
    std::size_t r = 0;
    for (const FormPart& part : parts) {
        while (r < rules.size() && part.name != rules[r].name) {
            if (rules[r].required) {
                return std::string("missing part ") + rules[r].name + " before " + part.name;
            }
            ++r;
        }
        // Running past the last rule means no rule is left for this part; this also catches a part
        // sent twice, since its second copy finds no later rule of its name.
        if (r == rules.size()) {
            return "unexpected or misplaced part " + part.name;
        }
        const PartRule& rule = rules[r];
        if (part.isFile != rule.file) {
            return "part " + part.name +
                   (rule.file ? " must be a file part" : " must be a text part");
        }
        if (rule.file && (part.filename != rule.filename || part.contentType != rule.contentType)) {
            return "file part " + part.name + " has the wrong file name or type";
        }
        // An empty text value is refused only for the field-by-field actions; the other actions
        // may send empty fields.
        if (!rule.file && emptyValuesLeftOut && part.value.empty()) {
            return "empty field " + part.name + " (empty fields are left out)";
        }
        ++r;
    }
    // Rules after the last part must all be optional, e.g. a transfer without its document part is
    // reported as "missing part document".
    for (; r < rules.size(); ++r) {
        if (rules[r].required) {
            return std::string("missing part ") + rules[r].name;
        }
    }
    return std::nullopt;
}

// The numbers file may be left out, but when sent it needs this exact file name and text/plain;
// the document is required and is the last rule of a transfer.
const PartRule kNumbersFile{"numbers_file", false, true, "numbers_file", "text/plain"};
const PartRule kDocument{"document", true, true, "image.tif", "application/octet-stream"};

// Rules per action, in the order the parts must arrive. An unknown action gets an empty list,
// which HandleAction answers with error 102; update_user_preferences is not here, since its rules
// depend on the parts and come from UpdateRules.
std::vector<PartRule> RulesFor(const std::string& action) {
    if (action == "authentication") {
        return {{"action", true},     {"username", true},   {"password", true},
                {"numbers[1]", true}, {"numbers[2]", true}, {"numbers[3]", true},
                {"pagescount", true}, kNumbersFile};
    }
    if (action == "transfer") {
        return {{"action", true},       {"username", true},   {"password", true},
                {"numbers[1]", true},   {"numbers[2]", true}, {"numbers[3]", true},
                {"pagescount", true},   {"attempts", true},   {"SID", true},
                {"TXAttachType", true}, kNumbersFile,         kDocument};
    }
    if (action == "get_fax_status") {
        return {{"action", true},
                {"username", true},
                {"password", true},
                {"pagescount", true},
                {"faxId", true}};
    }
    // For these two actions username and password are optional; when either is left out,
    // Authenticate answers 107.
    if (action == "get_user_preferences" || action == "update_address_book") {
        return {{"action", true}, {"username", false}, {"password", false}};
    }
    return {};
}

// Text parts by name, file parts left out; CheckParts lets no ruled name through twice, so no
// value is overwritten here.
std::map<std::string, std::string> Fields(const std::vector<FormPart>& parts) {
    std::map<std::string, std::string> fields;
    for (const auto& p : parts) {
        if (!p.isFile) {
            fields[p.name] = p.value;
        }
    }
    return fields;
}

// The text must be 1 to 9 decimal digits, so std::stoi always fits in an int: "007" gives 7, while
// "", "-1", "1.5" and "1234567890" give nothing.
std::optional<int> Digits(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// Strips spaces, tabs, CR and LF from both ends: "  +49 30 \r" becomes "+49 30", and a text
// holding only such characters becomes empty.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Allows digits, spaces, hyphens and brackets, with a plus only as the first character, and needs
// 3 to 20 digits: "+49 (30) 123-456" passes with 10 digits, "12" and "49+30" fail.
bool ValidNumber(const std::string& number) {
    int digits = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (!(c == ' ' || c == '-' || c == '(' || c == ')' || (c == '+' && i == 0))) {
            return false;
        }
    }
    return digits >= 3 && digits <= 20;
}

// The account the credentials open, or the error code: 107 wrong, 108 locked.
std::pair<json*, int> Authenticate(ServiceState& state,
                                   const std::map<std::string, std::string>& f) {
    // A missing username or password and an unknown user give the same 107 as a wrong password;
    // locked is checked only after the password matched, so 108 is reached only with the right
    // password.
    auto& accounts = state.data()["accounts"];
    const auto user = f.find("username");
    const auto pass = f.find("password");
    if (user == f.end() || pass == f.end() || !accounts.contains(user->second)) {
        return {nullptr, 107};
    }
    json& account = accounts[user->second];
    if (account.value("password", std::string()) != pass->second) {
        return {nullptr, 107};
    }
    if (account.value("locked", false)) {
        return {nullptr, 108};
    }
    return {&account, 0};
}

// The recipients gathered from one request and the first error met, 0 if none.
struct Destinations {
    std::vector<std::string> numbers;
    int error = 0;
};

Destinations CollectDestinations(const ServiceConfig& config,
                                 const std::map<std::string, std::string>& f,
                                 const FormReader& form) {
    Destinations d;
    // Each numbers[i] field may hold several numbers separated by commas; blanks around them and
    // empty entries are dropped, so " +4930123456, ,33155501234" gives two numbers. A bad entry
    // stops the collection at once with 104.
    for (const char* field : {"numbers[1]", "numbers[2]", "numbers[3]"}) {
        const std::string value = f.count(field) ? f.at(field) : std::string();
        std::size_t start = 0;
        while (start <= value.size()) {
            const auto comma = value.find(',', start);
            const std::string one = Trim(value.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!one.empty()) {
                if (!ValidNumber(one)) {
                    d.error = 104;
                    return d;
                }
                d.numbers.push_back(one);
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    // Numbers from every numbers_file part follow, one per line, blank lines skipped; a bad line
    // gives 114 instead of 104, which tells the two sources apart.
    for (const auto& part : form.parts()) {
        if (part.name != "numbers_file") {
            continue;
        }
        std::size_t start = 0;
        const std::string& text = part.value;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            const std::string line = Trim(
                text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (!line.empty()) {
                if (!ValidNumber(line)) {
                    d.error = 114;
                    return d;
                }
                d.numbers.push_back(line);
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // Counted across all sources: none at all gives 103, more than config.maxRecipients gives 115,
    // and duplicates are kept and counted.
    if (d.numbers.empty()) {
        d.error = 103;
    } else if (static_cast<int>(d.numbers.size()) > config.maxRecipients) {
        d.error = 115;
    }
    return d;
}

// pagescount must be digits and at least 1, else 101, so "0" and "three" give 101; more than
// config.maxPages gives 113.
int CheckPages(const ServiceConfig& config, const std::map<std::string, std::string>& f) {
    const auto pages = Digits(f.count("pagescount") ? f.at("pagescount") : std::string());
    if (!pages || *pages < 1) {
        return 101;
    }
    return *pages > config.maxPages ? 113 : 0;
}

// The AUTHENTICATION and VALIDATION sections that the authentication and transfer answers begin
// with.
std::string AuthSections(int auth, int validation) {
    return Result("AUTHENTICATION", auth) + Result("VALIDATION", validation);
}

ApiAnswer FaxAnswer(ServiceState& state, const ServiceConfig& config, const FormReader& form,
                    const std::string& action, const Fault* fault) {
    const auto f = Fields(form.parts());
    ApiAnswer answer;
    // Authentication runs first for every fax action; authError is used only when no account was
    // found.
    const auto [account, authError] = Authenticate(state, f);
    // A failed transfer also carries a TRANSFER section with RESULT 1; the authentication action
    // has no such section.
    const std::string failedTransfer = action == "transfer" ? Result("TRANSFER", 1) : "";
    if (action == "get_fax_status") {
        if (!account) {
            answer.xml = Document(authError, Result("GET_FAX_STATUS", 1));
            return answer;
        }
        // faxId and username are required parts for this action, so at() finds them.
        const std::string id = f.at("faxId");
        auto& faxes = state.data()["faxes"];
        // An unknown id and a fax of another owner both answer 200, so the answer does not tell
        // whether someone else's fax exists.
        if (!faxes.contains(id) || faxes[id].value("owner", "") != f.at("username")) {
            answer.xml = Document(200, Result("GET_FAX_STATUS", 1));
            return answer;
        }
        const json& fax = faxes[id];
        if (fax.value("canceled", false)) {
            answer.xml = Document(201, Result("GET_FAX_STATUS", 1));
            return answer;
        }
        // With T = config.faxSeconds: before T/2 the status is empty, until T it is OP, and from
        // then on it is the recipient's stored final status, OK unless configured. With faxSeconds
        // 10, a fax 3 s old shows an empty status, 7 s old OP and 12 s old its final status.
        const double elapsed =
            static_cast<double>(NowMilliseconds() - fax.value("accepted_ms", std::int64_t{0}));
        const double total = config.faxSeconds * 1000.0;
        const int pages = fax.value("pages", 1);
        std::string entries;
        for (const auto& r : fax["recipients"]) {
            std::string status = r.value("final", "OK");
            if (elapsed < total / 2) {
                status = "";
            } else if (elapsed < total) {
                status = "OP";
            }
            // Only an OK recipient is charged, pages × pricePerPage: 3 pages at 0.10 give COST
            // 0.30; any other status gives 0.00.
            const double cost = status == "OK" ? pages * config.pricePerPage : 0.0;
            // A fax_id fault shows the fault's value in place of the real id in every entry.
            const std::string shownId = fault && fault->kind == "fax_id" ? fault->value : id;
            entries += "<FAX>" + Element("FAX_ID", shownId) +
                       Element("RECIPIENT", r.value("number", "")) + Element("COST", Amount(cost)) +
                       Element("STATUS", status) + "</FAX>";
        }
        answer.xml = Document(0, Result("GET_FAX_STATUS", 0, entries));
        return answer;
    }
    // For authentication and transfer, a failed login marks both sections with 1 and carries the
    // login error as ERROR.
    if (!account) {
        answer.xml = Document(authError, AuthSections(1, 1) + failedTransfer);
        return answer;
    }
    // Page errors come before recipient errors: with a bad pagescount and no recipients the answer
    // is 101, not 103.
    int error = CheckPages(config, f);
    const Destinations d = CollectDestinations(config, f, form);
    if (!error) {
        error = d.error;
    }
    if (action == "authentication") {
        // The authentication action ends here: login passed, and validation is 1 exactly when a
        // page or recipient check failed, with that code as ERROR.
        answer.xml = Document(error, AuthSections(0, error ? 1 : 0));
        return answer;
    }
    // transfer
    const std::string attach = f.at("TXAttachType");
    // TXAttachType, attempts and SID are required for transfer, so at() finds them.
    const auto attempts = Digits(f.at("attempts"));
    const std::string sid = f.at("SID");
    // Each later check runs only while no error is set, so the first failing one decides the code:
    // attempts 1 to 10 and an attach type of YES, NO or NOT_AT_ALL (101), an SID of at most 50
    // printable ASCII characters (116), a non-empty document (111), a TIFF header (112), enough
    // balance (110).
    if (!error && (!attempts || *attempts < 1 || *attempts > 10 ||
                   (attach != "YES" && attach != "NO" && attach != "NOT_AT_ALL"))) {
        error = 101;
    }
    if (!error && (sid.size() > 50 || !std::all_of(sid.begin(), sid.end(),
                                                   [](char c) { return c >= 0x20 && c < 0x7f; }))) {
        error = 116;
    }
    if (!error && form.documentSize() == 0) {
        error = 111;
    }
    // The document is the last part, since CheckParts requires it and its rule is the last one for
    // transfer. Its first four bytes must be the little-endian (II*\0) or big-endian (MM\0*) TIFF
    // signature.
    const std::string& head = form.parts().back().value;
    if (!error && head.compare(0, 4, std::string("II*\0", 4)) != 0 &&
        head.compare(0, 4, std::string("MM\0*", 4)) != 0) {
        error = 112;
    }
    // pagescount is read again only when no error is set, when it is known to be valid; on error
    // pages stays 0, so the prebilling is 0 as well.
    const int pages = error ? 0 : *Digits(f.at("pagescount"));
    // Prebilling is pages × recipients × pricePerPage: 3 pages to 2 recipients at 0.10 give 0.60.
    const double prebilling = pages * static_cast<double>(d.numbers.size()) * config.pricePerPage;
    // The 1e-9 margin keeps a balance equal to the prebilling from failing on rounding: 3 × 2 ×
    // 0.10 comes out slightly above 0.60 in doubles, yet a balance of 0.60 must pass.
    if (!error && account->value("balance", 0.0) + 1e-9 < prebilling) {
        error = 110;
    }
    if (error) {
        answer.xml = Document(error, AuthSections(0, 1) + failedTransfer);
        return answer;
    }
    json& data = state.data();
    // Fax ids are F plus a running counter kept in the state, taken and then raised by one, so F7
    // is followed by F8; the prebilling is then taken off the balance.
    const std::string id = "F" + std::to_string(data["next_fax"].get<long long>());
    data["next_fax"] = data["next_fax"].get<long long>() + 1;
    (*account)["balance"] = account->value("balance", 0.0) - prebilling;
    json recipients = json::array();
    for (const auto& number : d.numbers) {
        // Each recipient's final status is looked up in config.finalStatus by its trimmed number,
        // OK when none is configured.
        const auto final = config.finalStatus.find(number);
        recipients.push_back({{"number", number},
                              {"final", final == config.finalStatus.end() ? "OK" : final->second}});
    }
    // The record holds what the status query reads later (owner, pages, acceptance time, canceled
    // flag, recipients) along with the transfer's other settings.
    data["faxes"][id] = {{"owner", f.at("username")},
                         {"pages", pages},
                         {"accepted_ms", NowMilliseconds()},
                         {"canceled", false},
                         {"document_bytes", form.documentSize()},
                         {"attach", attach},
                         {"sid", sid},
                         {"attempts", *attempts},
                         {"recipients", recipients}};
    // Saved only on this successful path, before the answer is built.
    state.save();
    answer.xml =
        Document(0, AuthSections(0, 0) +
                        Result("TRANSFER", 0,
                               Element("FAX_ID", id) + Element("PREBILLING", Amount(prebilling))));
    return answer;
}

// The preferences reported, in this order; a key missing from the account is sent as an empty
// element.
const char* kPreferenceKeys[] = {
    "REDIRECTION_TO_EMAIL", "REDIRECTION_FILE_FORMAT", "SMS_ALERT", "EMAIL_ALERT",
    "FAX_HEADER_STRING",    "FAX_HEADER_EDITABLE",     "SMS_NUMBER"};

bool ValidEmail(const std::string& email) {
    const auto at = email.find('@');
    return email.size() <= 100 && at != std::string::npos && at > 0 &&
           email.find('.', at) != std::string::npos && email.find(' ') == std::string::npos &&
           email.find('@', at + 1) == std::string::npos;
}

ApiAnswer AccountAnswer(ServiceState& state, const FormReader& form, const std::string& action) {
    const auto f = Fields(form.parts());
    ApiAnswer answer;
    // update_address_book answers in a GET_ADDRESS_BOOK section; only the three field-by-field
    // actions reach this function.
    const std::string section = action == "get_user_preferences"      ? "GET_USER_PREFERENCES"
                                : action == "update_user_preferences" ? "UPDATE_USER_PREFERENCES"
                                                                      : "GET_ADDRESS_BOOK";
    const auto [account, authError] = Authenticate(state, f);
    if (!account) {
        answer.xml = Document(authError, Result(section, 1));
        return answer;
    }
    if (action == "get_user_preferences") {
        std::string values;
        // A copy of the stored preferences, empty if the account has none.
        const json prefs = account->value("preferences", json::object());
        for (const char* key : kPreferenceKeys) {
            values += Element(key, prefs.value(key, std::string()));
        }
        answer.xml = Document(0, Result(section, 0, values));
        return answer;
    }
    if (action == "update_address_book") {
        std::string contacts;
        // The contacts are listed as stored, each as ID, NUMBER and NAME; the request itself adds
        // nothing to them.
        for (const auto& c : account->value("address_book", json::array())) {
            contacts += "<CONTACT>" + Element("ID", c.value("id", "")) +
                        Element("NUMBER", c.value("number", "")) +
                        Element("NAME", c.value("name", "")) + "</CONTACT>";
        }
        answer.xml = Document(0, Result(section, 0, contacts));
        return answer;
    }
    // update_user_preferences: one of three tails.
    int error = 0;
    json& prefs = (*account)["preferences"];
    // Only one tail is acted on, chosen in the same order as UpdateRules: newEmail, then
    // newPassword, then redirectToEmail.
    if (f.count("newEmail")) {
        const std::string email = f.at("newEmail");
        auto& accounts = state.data()["accounts"];
        if (!ValidEmail(email)) {
            error = 401;
        } else if (email != f.at("username") && accounts.contains(email)) {
            // Keeping one's own address is allowed; any other address already in use gives 402.
            error = 402;
        } else {
            // The account is copied before the erase, because account points into the entry being
            // erased. The copy is stored under the new address, and every fax of the old owner
            // moves to it.
            json moved = *account;
            accounts.erase(f.at("username"));
            accounts[email] = moved;
            for (auto& [id, fax] : state.data()["faxes"].items()) {
                if (fax.value("owner", "") == f.at("username")) {
                    fax["owner"] = email;
                }
            }
        }
    } else if (f.count("newPassword")) {
        const std::string password = f.at("newPassword");
        // Passwords shorter than 6 characters give 403; "abc123" is long enough.
        if (password.size() < 6) {
            error = 403;
        } else {
            (*account)["password"] = password;
        }
    } else if (f.count("redirectToEmail")) {
        const auto onOff = [](const std::string& v) {
            return v == "ON" || v == "OFF";
        };
        const std::string redirect = f.at("redirectToEmail");
        // redirectFileFormat and smsAlert are required in this tail, so at() finds them.
        const std::string format = f.at("redirectFileFormat");
        const std::string sms = f.at("smsAlert");
        // The ON/OFF and PDF/TIFF checks come first (101), then the fax header (405), then the SMS
        // number (404); nothing is stored unless all three pass.
        if (!onOff(redirect) || (format != "PDF" && format != "TIFF") || !onOff(sms) ||
            (f.count("emailAlert") && !onOff(f.at("emailAlert")))) {
            error = 101;
        } else if (f.count("faxHeader") && (prefs.value("FAX_HEADER_EDITABLE", "0") != "1" ||
                                            f.at("faxHeader").size() > 50)) {
            // A fax header may be sent only when the account's FAX_HEADER_EDITABLE is "1", and it
            // may hold at most 50 characters.
            error = 405;
        } else if (f.count("smsNumber") && !ValidNumber(f.at("smsNumber"))) {
            error = 404;
        } else {
            if (f.count("faxHeader")) {
                prefs["FAX_HEADER_STRING"] = f.at("faxHeader");
            }
            prefs["REDIRECTION_TO_EMAIL"] = redirect;
            prefs["REDIRECTION_FILE_FORMAT"] = format;
            prefs["SMS_ALERT"] = sms;
            if (f.count("emailAlert")) {
                prefs["EMAIL_ALERT"] = f.at("emailAlert");
            }
            // A request without smsNumber clears the stored one, while a missing faxHeader or
            // emailAlert keeps the stored value.
            prefs["SMS_NUMBER"] = f.count("smsNumber") ? f.at("smsNumber") : "";
        }
    } else {
        // None of the three tails present gives 101.
        error = 101;
    }
    // Only a successful update is saved.
    if (!error) {
        state.save();
    }
    answer.xml = Document(error, Result(section, error ? 1 : 0));
    return answer;
}

// The tail is chosen by the first of newEmail, newPassword and redirectToEmail found anywhere in
// the parts. With none of them, only action, username and password are allowed, and AccountAnswer
// answers 101.
std::vector<PartRule> UpdateRules(const std::vector<FormPart>& parts) {
    std::vector<PartRule> rules = {{"action", true}, {"username", false}, {"password", false}};
    const auto has = [&](const char* name) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](const auto& p) { return p.name == name; });
    };
    if (has("newEmail")) {
        rules.push_back({"newEmail", true});
    } else if (has("newPassword")) {
        rules.push_back({"newPassword", true});
    } else if (has("redirectToEmail")) {
        // faxHeader must come before redirectToEmail; the three fields after it are required.
        rules.insert(rules.end(), {{"faxHeader", false},
                                   {"redirectToEmail", true},
                                   {"redirectFileFormat", true},
                                   {"smsAlert", true},
                                   {"emailAlert", false},
                                   {"smsNumber", false}});
    }
    return rules;
}

} // namespace

// The action is the value of the first part, which must be a text part named action; anything else
// gives an empty string, which HandleAction treats as malformed.
std::string ActionOf(const FormReader& form) {
    const auto& parts = form.parts();
    if (parts.empty() || parts.front().name != "action" || parts.front().isFile) {
        return {};
    }
    return parts.front().value;
}

ApiAnswer HandleAction(ServiceState& state, const ServiceConfig& config, const FormReader& form,
                       const Fault* fault) {
    ApiAnswer answer;
    const std::string action = ActionOf(form);
    // A malformed answer carries a reason instead of XML.
    if (action.empty()) {
        answer.malformed = true;
        answer.reason = "the first part is not the action";
        return answer;
    }
    // These actions build their bodies field by field, so CheckParts also refuses empty text
    // values for them.
    const bool fieldByField = action == "get_user_preferences" ||
                              action == "update_user_preferences" ||
                              action == "update_address_book";
    std::vector<PartRule> rules =
        action == "update_user_preferences" ? UpdateRules(form.parts()) : RulesFor(action);
    // No rules means an unknown action: error 102 with no sections.
    if (rules.empty()) {
        answer.xml = Document(102, "");
        return answer;
    }
    // Part checks come before faults, so a malformed request is reported as malformed even when a
    // fault is set.
    if (auto problem = CheckParts(form.parts(), rules, fieldByField)) {
        answer.malformed = true;
        answer.reason = *problem;
        return answer;
    }
    // An error fault answers with its own code and the action's section marked 1, without
    // authenticating or touching the state.
    if (fault && fault->kind == "error") {
        const std::string section = action == "authentication"         ? "AUTHENTICATION"
                                    : action == "transfer"             ? "TRANSFER"
                                    : action == "get_fax_status"       ? "GET_FAX_STATUS"
                                    : action == "get_user_preferences" ? "GET_USER_PREFERENCES"
                                    : action == "update_user_preferences"
                                        ? "UPDATE_USER_PREFERENCES"
                                        : "GET_ADDRESS_BOOK";
        answer.xml = Document(fault->error, Result(section, 1));
        return answer;
    }
    if (fieldByField) {
        return AccountAnswer(state, form, action);
    }
    return FaxAnswer(state, config, form, action, fault);
}

} // namespace testservice
