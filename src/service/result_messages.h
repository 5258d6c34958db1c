#pragma once

#include "core/language_table.h"
#include "service/service_transport.h"

#include <string>
#include <string_view>

namespace lumi {

// The error code of an action whose reply came but could not be read (not XML, not an API_RESULT
// document, cut, or in an encoding that cannot be decoded).
inline constexpr int kUnreadableReply = -3;

// The message of a service result or error code: "OK" for 0, the code itself for 105, 106 and 109,
// otherwise a language string (95 for every code not in the table; 140 for kUnreadableReply).
std::u16string ResultMessage(LanguageTable& table, int code);

// The text of one recipient's status code as the service sends it (exact, case-sensitive).
std::u16string FaxStatusText(LanguageTable& table, std::u16string_view status);

// What the user is told when no reply came: "Cannot reach the fax service (<cause>)." for the
// failures that never reached it, the untrusted certificate, the broken connection, the service
// that did not answer in time, or the failed request. Empty for None and Cancelled, which are
// nothing to report.
std::u16string NetworkFailureText(LanguageTable& table, TransportError error);

// "Trying again in <seconds> s…"
std::u16string RetryCountdownText(LanguageTable& table, int seconds);

// The language string ResultMessage takes for a code; 0 when the code's text is not a language
// string.
int ResultMessageString(int code);

} // namespace lumi
