#pragma once

#include <string>

namespace lumi::cli {

// One line from standard input: typed at a terminal without echo (after the prompt), or the first
// line of what is piped in. A trailing CR is dropped.
std::string ReadSecretLine(const char* prompt = "Password: ");

// One ordinary line from standard input after the prompt (shown only at a terminal).
std::string ReadLine(const char* prompt);

} // namespace lumi::cli
