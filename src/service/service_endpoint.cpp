#include "service/service_endpoint.h"

#include "platform/unicode.h"

#include <charconv>

namespace lumi {

namespace {

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsIpv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

bool ValidPort(std::string_view port) {
    // More than five digits can never lie within 1..65535. from_chars must use every character, so
    // "80x" and "+80" both fail.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// "host", "host:port", "[v6]" or "[v6]:port" as it goes into the address; nothing when invalid.
std::optional<std::string> Authority(const std::string& server) {
    std::string_view rest = server;
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        // close < 2 rejects "[]": the brackets must hold at least one character.
        if (close == std::string_view::npos || close < 2) {
            return std::nullopt;
        }
        for (char c : rest.substr(1, close - 1)) {
            if (!IsIpv6Char(c)) {
                return std::nullopt;
            }
        }
        // The brackets are kept, since the URL needs them to tell the address's colons from the
        // port's.
        host = std::string(rest.substr(0, close + 1));
        rest.remove_prefix(close + 1);
    } else {
        const auto colon = rest.find(':');
        host = std::string(rest.substr(0, colon));
        // rest keeps the colon when there is one. "host:443" leaves ":443"; "host" leaves nothing.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
        if (host.empty()) {
            return std::nullopt;
        }
        for (char c : host) {
            if (!IsHostChar(c)) {
                return std::nullopt;
            }
        }
    }
    if (rest.empty()) {
        return host;
    }
    if (rest.front() != ':' || !ValidPort(rest.substr(1))) {
        return std::nullopt;
    }
    return host + std::string(rest);
}

bool ValidScript(std::string_view script) {
    for (unsigned char c : script) {
        // Space, control characters, DEL, '#' and '\\' make the path invalid. A '#' would start a
        // fragment, and a space would split the request line.
        if (c <= 0x20 || c == 0x7f || c == '#' || c == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<ServiceEndpoint> MakeServiceEndpoint(std::u16string_view serverName,
                                                   std::u16string_view scriptPath,
                                                   std::u16string_view caFile) {
    const auto authority = Authority(Utf16ToUtf8(serverName));
    std::string script = Utf16ToUtf8(scriptPath);
    if (!authority || !ValidScript(script)) {
        return std::nullopt;
    }
    // "fax.php" becomes "/fax.php", and an empty path becomes "/", so the script always follows
    // the authority after a slash.
    if (script.empty() || script.front() != '/') {
        script.insert(script.begin(), '/');
    }
    return ServiceEndpoint{"https://" + *authority + script, Utf16ToUtf8(caFile)};
}

} // namespace lumi
