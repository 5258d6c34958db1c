/*
 * Seals and opens secrets with libsodium's secretbox under a per-user key file. ProtectSecret
 * loads the key, creating it when absent, and seals the UTF-8 form of the secret under a fresh
 * random nonce. It returns the tag followed by base64 of nonce and sealed bytes. UnprotectSecret
 * reverses this but only reads an existing key and does not make one. Key and plain-text buffers
 * made here are zeroed with sodium_memzero once used, and both entry points call sodium_init
 * before other libsodium calls.
 */
#include "platform/secret_protection.h"

#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include "platform/unique_fd.h"

#include <charconv>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace lumi {

namespace {

constexpr std::u16string_view kTag = u"lumi1:";
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

using Key = std::vector<unsigned char>;

std::optional<std::string> KeyPath(bool create) {
    const auto folder = UserDataFolder(create);
    if (!folder) {
        return std::nullopt;
    }
    return *folder + "/key";
}

std::optional<Key> ReadKey(const std::string& path) {
    auto bytes = ReadWholeFile(path, 4096);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Key> key;
    // A file of any other length is not taken as a key, so the caller sees nothing, yet the bytes
    // read are still wiped.
    if (bytes->size() == crypto_secretbox_KEYBYTES) {
        key.emplace(bytes->begin(), bytes->end());
    }
    sodium_memzero(bytes->data(), bytes->size());
    return key;
}

// "key.new-<pid>": a key being put in place by that process.
constexpr std::string_view kStagedPrefix = "key.new-";

// Staged keys of processes that died before putting them in place.
void RemoveStaleStagedKeys(const std::string& keyPath) {
    RemoveStaleFiles(
        keyPath.substr(0, keyPath.rfind('/')), [](std::string_view name) -> std::optional<pid_t> {
            // Only names made of the prefix and a whole positive decimal pid are offered;
            // "key.new-", "key.new-12x" and "key.new-0" are passed over.
            if (name.substr(0, kStagedPrefix.size()) != kStagedPrefix) {
                return std::nullopt;
            }
            name.remove_prefix(kStagedPrefix.size());
            pid_t pid = 0;
            const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
            if (name.empty() || ec != std::errc() || end != name.data() + name.size() || pid <= 0) {
                return std::nullopt;
            }
            return pid;
        });
}

// The user's key, made when there is none. Two processes making it at once agree on one key:
// the key file is linked into place only when no key is there yet.
std::optional<Key> LoadOrCreateKey() {
    const auto path = KeyPath(true);
    if (!path) {
        return std::nullopt;
    }
    RemoveStaleStagedKeys(*path);
    if (auto key = ReadKey(*path)) {
        return key;
    }
    Key fresh(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(fresh.data());
    const std::string staged = *path + ".new-" + std::to_string(::getpid());
    ::unlink(staged.c_str()); // one of an earlier process that had this id
    {
        // O_EXCL with O_NOFOLLOW refuses an existing file or symbolic link at the staged name, and
        // mode 0600 keeps the key to the user.
        UniqueFd fd(
            ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        const bool written =
            fd.get() >= 0 &&
            WriteAllBytes(fd.get(), std::string_view(reinterpret_cast<const char*>(fresh.data()),
                                                     fresh.size())) &&
            ::fsync(fd.get()) == 0;
        if (written) {
            // link fails when a key file already exists, so a key put in place by another process
            // in between is kept and this fresh one is dropped.
            [[maybe_unused]] const int linked = ::link(staged.c_str(), path->c_str());
        }
        ::unlink(staged.c_str());
    }
    sodium_memzero(fresh.data(), fresh.size());
    // Rereading returns whichever key won the race rather than fresh, so every process ends up
    // with the file's key.
    return ReadKey(*path);
}

} // namespace

std::optional<std::u16string> ProtectSecret(std::u16string_view secret) {
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    auto key = LoadOrCreateKey();
    if (!key) {
        return std::nullopt;
    }
    std::string plain = Utf16ToUtf8(secret);
    // Layout: 24-byte nonce, then the 16-byte MAC and cipher text that crypto_secretbox_easy
    // writes together.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key->data());
    sodium_memzero(plain.data(), plain.size());
    sodium_memzero(key->data(), key->size());

    // ENCODED_LEN counts a terminating NUL; cutting at it leaves only the base64 text. Example: a
    // 5-byte secret gives 24 + 16 + 5 = 45 bytes and 60 base64 characters.
    std::string encoded(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(), kBase64);
    encoded.resize(encoded.find('\0'));
    return std::u16string(kTag) + Utf8ToUtf16(encoded);
}

bool IsProtectedForm(std::u16string_view stored) {
    // Checks the prefix only; the rest may not even be valid base64.
    return stored.substr(0, kTag.size()) == kTag;
}

std::optional<std::u16string> UnprotectSecret(std::u16string_view stored) {
    if (stored.substr(0, kTag.size()) != kTag || sodium_init() < 0) {
        return std::nullopt;
    }
    const std::string encoded = Utf16ToUtf8(stored.substr(kTag.size()));
    // A bare tag seals nothing; it would also hand the decoder an empty (null) buffer.
    if (encoded.empty()) {
        return std::nullopt;
    }
    // Decoded data is always shorter than its base64 text, so encoded.size() bytes are room
    // enough.
    std::vector<unsigned char> box(encoded.size());
    std::size_t boxSize = 0;
    // Anything shorter than nonce plus MAC cannot be a sealed box; the check also keeps the
    // plain-text size below from going negative.
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxSize,
                          nullptr, kBase64) != 0 ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    // Unsealing only reads an existing key (create is false); without one nothing opens.
    const auto path = KeyPath(false);
    auto key = path ? ReadKey(*path) : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    const unsigned char* nonce = box.data();
    const unsigned char* sealed = box.data() + crypto_secretbox_NONCEBYTES;
    const std::size_t sealedSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string plain(sealedSize - crypto_secretbox_MACBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                   sealed, sealedSize, nonce, key->data()) == 0;
    // The key is wiped before the result is checked, so the failure path leaves no copy either.
    sodium_memzero(key->data(), key->size());
    if (!opened) {
        return std::nullopt;
    }
    std::u16string secret = Utf8ToUtf16(plain);
    sodium_memzero(plain.data(), plain.size());
    return secret;
}

} // namespace lumi
