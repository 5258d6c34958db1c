#pragma once

#include "core/fax_session.h"

#include <optional>
#include <string>

namespace lumi {

// The 8-bit bodies of the fax actions. Every text value goes through ToAnsiText; every listed
// text part is present, an empty value giving an empty part.

// The numbers file of the session as it is sent (up to its first zero byte): when massFaxFile
// names a file that exists and opens; nothing otherwise.
std::optional<std::string> ReadNumbersFile(const FaxSession& session);

// True when massFaxFile is non-empty and names an existing file.
bool NumbersFileInUse(const FaxSession& session);

// "authentication": action, username, password, numbers[1..3], pagescount, the numbers file when
// given; the close delimiter.
std::string AuthenticationBody(const FaxSession& session,
                               const std::optional<std::string>& numbersFile);

// "transfer" up to the document's bytes: action, username, password, numbers[1..3], pagescount,
// attempts, SID, TXAttachType, the numbers file when given, the document part's header.
std::string TransferHead(const FaxSession& session, const std::optional<std::string>& numbersFile);

// "get_fax_status": action, username, password, pagescount, faxId; the close delimiter.
std::string StatusQueryBody(const FaxSession& session);

// "YES", "NO" or "NOT_AT_ALL" from the report flags.
std::string TransmissionAttachType(const FaxSession& session);

} // namespace lumi
