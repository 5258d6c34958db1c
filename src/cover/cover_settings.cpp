/*
 * Reads and writes the cover options in the OPTIONS section of a profile file. Six text keys and
 * the COVER_PAGE switch are matched ignoring ASCII case, and ApplyCoverSetting is the one place
 * that turns a stored value into a CoverSettings member, used when the whole file is read and by
 * IsCoverSettingKey. WriteCoverSettings writes every key at once and WriteCoverSetting a single
 * one, each through ProfileUpdate, reporting the profile's cause or a fixed message when the file
 * is not written.
 */
#include "cover/cover_settings.h"

#include "platform/profile.h"
#include "platform/unicode.h"

#include <array>

namespace lumi::cover {

namespace {

constexpr std::u16string_view kSection = u"OPTIONS";
// Values are read into 260 units, as names and numbers are.
constexpr std::size_t kValueWidth = 260;

using Member = std::u16string CoverSettings::*;
constexpr std::array<std::pair<std::u16string_view, Member>, 6> kTexts{{
    {u"COVER_TEMPLATE", &CoverSettings::templateName},
    {u"FROM_NAME", &CoverSettings::fromName},
    {u"FROM_COMPANY", &CoverSettings::fromCompany},
    {u"FROM_FAX", &CoverSettings::fromFax},
    {u"FROM_PHONE", &CoverSettings::fromPhone},
    {u"FROM_EMAIL", &CoverSettings::fromEmail},
}};
constexpr std::u16string_view kCoverPage = u"COVER_PAGE";

std::u16string Cut(std::u16string_view value) {
    // Keeps at most kValueWidth - 1 units, 259, so a 300-unit value is stored as its first 259.
    return std::u16string(value.substr(0, kValueWidth - 1));
}

} // namespace

CoverSettings ReadCoverSettings(std::u16string_view configPath) {
    CoverSettings settings;
    const std::optional<ProfileDocument> doc = ProfileLoad(configPath);
    // A profile that cannot be loaded gives the default settings; so does each key it lacks, since
    // only keys present are applied.
    if (!doc) {
        return settings;
    }
    if (const auto value = doc->get(kSection, kCoverPage)) {
        ApplyCoverSetting(settings, kCoverPage, *value);
    }
    for (const auto& [key, member] : kTexts) {
        if (const auto value = doc->get(kSection, key)) {
            ApplyCoverSetting(settings, key, *value);
        }
    }
    return settings;
}

std::optional<std::string> WriteCoverSettings(std::u16string_view configPath,
                                              const CoverSettings& settings) {
    const FileUpdateResult result = ProfileUpdate(configPath, [&](ProfileDocument& doc) {
        std::vector<ProfileDocument::Edit> edits;
        edits.emplace_back(std::u16string(kCoverPage), settings.coverPage ? u"1" : u"0");
        for (const auto& [key, member] : kTexts) {
            const std::u16string& value = settings.*member;
            edits.emplace_back(std::u16string(key),
                               value.empty() ? std::nullopt : std::optional<std::u16string>(value));
        }
        doc.setMany(kSection, edits);
    });
    if (result.written) {
        return std::nullopt;
    }
    return result.cause.empty() ? std::string("the file could not be written") : result.cause;
}

CoverSettingWrite WriteCoverSetting(std::u16string_view configPath, std::u16string_view key,
                                    std::u16string_view value) {
    CoverSettingWrite write;
    std::u16string name;
    std::optional<std::u16string> stored;
    if (EqualsIgnoreAsciiCase(key, kCoverPage)) {
        name = kCoverPage;
        // The switch is stored only as "1" or "0": "cover_page" set to "7" is written as
        // COVER_PAGE=1, under the key's canonical spelling.
        stored = ParseProfileInt(value) != 0 ? u"1" : u"0";
    }
    for (const auto& [known, member] : kTexts) {
        if (EqualsIgnoreAsciiCase(key, known)) {
            name = known;
            if (!value.empty()) {
                stored = Cut(value);
            }
        }
    }
    // An unknown key returns before the file is updated, with known not set.
    if (name.empty()) {
        return write;
    }
    write.known = true;
    const FileUpdateResult result =
        ProfileUpdate(configPath, [&](ProfileDocument& doc) { doc.set(kSection, name, stored); });
    if (!result.written) {
        write.problem = result.cause.empty() ? "the file could not be written" : result.cause;
    }
    return write;
}

bool IsCoverSettingKey(std::u16string_view key) {
    CoverSettings scratch;
    // Only the return matters: the empty value goes into a throwaway CoverSettings.
    return ApplyCoverSetting(scratch, key, u"");
}

bool ApplyCoverSetting(CoverSettings& settings, std::u16string_view key,
                       std::u16string_view value) {
    if (EqualsIgnoreAsciiCase(key, kCoverPage)) {
        settings.coverPage = ParseProfileInt(value) != 0;
        return true;
    }
    for (const auto& [name, member] : kTexts) {
        if (EqualsIgnoreAsciiCase(key, name)) {
            settings.*member = Cut(value);
            // An empty template name falls back to the one a default CoverSettings holds, so a
            // blank COVER_TEMPLATE never leaves the settings without one.
            if (member == &CoverSettings::templateName && settings.templateName.empty()) {
                settings.templateName = CoverSettings{}.templateName;
            }
            return true;
        }
    }
    return false;
}

} // namespace lumi::cover
