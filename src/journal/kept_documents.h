#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumi {

// Days a sent fax document is kept for sending again and for proof, unless SENT_KEEP_DAYS (in the
// OPTIONS section of the settings) says otherwise; 0 keeps none.
inline constexpr int kDefaultSentKeepDays = 30;
inline constexpr std::u16string_view kSentKeepDaysKey = u"SENT_KEEP_DAYS";

// SENT_KEEP_DAYS of the settings file (the default when missing; never below 0).
int SentKeepDays(std::u16string_view settingsPath);

// $XDG_DATA_HOME/lumidesk/sent (empty when there is no home).
std::string DefaultSentFolder();

// The SHA-256 of the file's content in hexadecimal; nothing when it cannot be read.
std::optional<std::string> DocumentHash(const std::string& path);

struct KeptDocument {
    std::string path;  // the kept copy; empty when none could be made
    std::string cause; // why not, in words
};

// Keeps the fax document of send `id` in folder (made 0700) as "<id>.tif", mode 0600: a hard
// link when mayLink is set (the program's own document, which nobody changes after the send),
// else, or when linking is not possible, a copy.
KeptDocument KeepDocument(const std::string& document, const std::string& folder, std::int64_t id,
                          bool mayLink);

// Removes the kept documents of folder older than keepDays days at `now` (all of them for 0).
// Only "<number>.tif" files of this user are touched.
void RemoveOldKeptDocuments(const std::string& folder, int keepDays, std::int64_t now);

} // namespace lumi
