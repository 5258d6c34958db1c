#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// Where requests go: "https://<host>[:<port>]/<script>". The host comes from SERV_NAME ("host" or
// "host:port", a bracketed IPv6 address allowed), the script from OBJ_NAME.
struct ServiceEndpoint {
    std::string url;
    std::string caFile; // PEM file of trusted authorities; empty: the system's store
};

// Nothing when the host or script would change more of the address than themselves (a user part,
// another path, a query or fragment in the host; spaces or control characters anywhere) or the
// port is not a number from 1 to 65535.
std::optional<ServiceEndpoint> MakeServiceEndpoint(std::u16string_view serverName,
                                                   std::u16string_view scriptPath,
                                                   std::u16string_view caFile);

} // namespace lumi
