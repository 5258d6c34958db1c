#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// Secrets stored in settings files are sealed with a random key of the user's own
// (UserDataFolder()/key, mode 0600, made on first use) using libsodium's secretbox.
// The stored form is "lumi1:" followed by base64 of nonce and sealed bytes.

// The stored form of secret; nothing when no key could be had or made.
std::optional<std::u16string> ProtectSecret(std::u16string_view secret);

// True when stored is in the stored form (whether or not it opens with this user's key).
bool IsProtectedForm(std::u16string_view stored);

// The secret inside a stored form; nothing when the text is not in the stored form or does not
// open with this user's key (for instance a password saved in clear text by an older version).
std::optional<std::u16string> UnprotectSecret(std::u16string_view stored);

} // namespace lumi
