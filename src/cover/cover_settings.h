#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumi::cover {

// What the settings file keeps of covers, in [OPTIONS]: whether a send has one (COVER_PAGE), the
// design (COVER_TEMPLATE) and the sender block (FROM_NAME, FROM_COMPANY, FROM_FAX, FROM_PHONE,
// FROM_EMAIL). Subject and message belong to one fax and are not kept.
struct CoverSettings {
    bool coverPage = false;
    std::u16string templateName = u"classic";
    std::u16string fromName;
    std::u16string fromCompany;
    std::u16string fromFax;
    std::u16string fromPhone;
    std::u16string fromEmail;
    bool operator==(const CoverSettings&) const = default;
};

// Missing keys (or file) read as the defaults above.
CoverSettings ReadCoverSettings(std::u16string_view configPath);

// Writes every key in one atomic step under the file's lock, leaving the rest of the file as it
// is; the reason when it could not be written.
std::optional<std::string> WriteCoverSettings(std::u16string_view configPath,
                                              const CoverSettings& settings);

// Writes one of the keys above as the settings file keeps it (COVER_PAGE as 0 or 1, an empty
// value removes the key), leaving the rest of the file as it is. False for another key; the
// reason when the file could not be written.
struct CoverSettingWrite {
    bool known = false;
    std::optional<std::string> problem;
};
CoverSettingWrite WriteCoverSetting(std::u16string_view configPath, std::u16string_view key,
                                    std::u16string_view value);

// True for the keys above (any case).
bool IsCoverSettingKey(std::u16string_view key);
// Sets one of them as the file would hold it; false for another key.
bool ApplyCoverSetting(CoverSettings& settings, std::u16string_view key, std::u16string_view value);

} // namespace lumi::cover
