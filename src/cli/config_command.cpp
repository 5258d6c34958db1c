/*
 * Runs "config show" and "config set" after the start-up steps have loaded the settings. show
 * lists the settings and then the cover page's settings read from the same file, but refuses when
 * that file exists and cannot be read. set writes cover keys through the cover writer. Every other
 * key goes through ApplySetting inside ChangeSettings, which works on the file as it is at write
 * time. USER_PASS is read from standard input, and only while SAVE_PASS is set; the typed text and
 * its UTF-16 copy are wiped after use.
 */
#include "cli/config_command.h"

#include "cli/command_line.h"
#include "cli/secret_input.h"

#include "core/settings_store.h"
#include "core/startup.h"
#include "cover/cover_settings.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace lumi::cli {

namespace {

// The exit status when the value did not reach the settings file.
constexpr int kNotStored = 1;

constexpr std::string_view kUsage =
    "usage: lumidesk-cli config show\n"
    "       lumidesk-cli config set KEY VALUE\n"
    "       lumidesk-cli config set USER_PASS      (reads the password from standard "
    "input)\n";

int Usage(const std::string& problem = {}) {
    return WrongUse(kUsage, problem);
}

void Show(const AppContext& context) {
    std::cout << "settings file: " << Utf16ToUtf8(context.configPath) << "\n";
    std::u16string section;
    for (const auto& setting : DescribeSettings(context)) {
        // A header is printed each time the section changes, so settings of one section share a
        // header only when they come together.
        if (setting.section != section) {
            section = setting.section;
            std::cout << "[" << Utf16ToUtf8(section) << "]\n";
        }
        std::string value = Utf16ToUtf8(setting.value);
        // A value of a single tab is shown by name, since printed raw it would look empty.
        if (value == "\t") {
            value = "(tab)";
        }
        std::cout << "  " << Utf16ToUtf8(setting.key) << " = " << value << "\n";
    }
    // The cover page's settings live in [OPTIONS] too.
    if (section != u"OPTIONS") {
        // Printed only when the list above did not end in [OPTIONS], so the cover settings read as
        // part of that section.
        std::cout << "[OPTIONS]\n";
    }
    const cover::CoverSettings covers = cover::ReadCoverSettings(context.configPath.view());
    std::cout << "  COVER_PAGE = " << (covers.coverPage ? 1 : 0) << "\n";
    // Each key is paired with a pointer into covers, and the loop prints the string it points to.
    for (const auto& [key, value] : {std::pair{"COVER_TEMPLATE", &covers.templateName},
                                     {"FROM_NAME", &covers.fromName},
                                     {"FROM_COMPANY", &covers.fromCompany},
                                     {"FROM_FAX", &covers.fromFax},
                                     {"FROM_PHONE", &covers.fromPhone},
                                     {"FROM_EMAIL", &covers.fromEmail}}) {
        std::cout << "  " << key << " = " << Utf16ToUtf8(*value) << "\n";
    }
}

// Why the settings file is there but could not be read, or nothing when it was read (or there is
// none, and the defaults are the user's settings).
std::optional<std::string> UnreadableCause(const std::string& file) {
    struct stat st {};
    // A missing file (ENOENT) counts as no file, and the defaults are shown; any other lstat error
    // is a cause.
    if (::lstat(file.c_str(), &st) != 0) {
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
    }
    // For a link, stat follows it, and from then on st describes the target.
    if (S_ISLNK(st.st_mode) && ::stat(file.c_str(), &st) != 0) {
        return "it is a symbolic link to a file that does not exist";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    // errno is cleared so that a read failing without setting it is told as the file being too
    // large.
    errno = 0;
    if (!ReadWholeFile(file)) {
        return errno != 0 ? std::strerror(errno) : "it is too large";
    }
    return std::nullopt;
}

} // namespace

int RunConfigCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    if (args.empty()) {
        return Usage();
    }
    AppContext context;
    FaxSession session;
    RunStartUp(context, session);

    if (args[0] == "show" && args.size() == 1) {
        // Defaults listed for a file that is there but unreadable would pass for the user's own.
        const std::string file = Utf16ToUtf8(context.configPath);
        if (const auto cause = UnreadableCause(file)) {
            std::cerr << "lumidesk-cli: cannot read the settings file " << file << ": " << *cause
                      << "\n";
            return 1;
        }
        Show(context);
        return 0;
    }
    // A first word other than set or show is named in the message; show with extra words, or set
    // with a wrong count, gets the plain usage.
    if (args[0] != "set" && args[0] != "show") {
        return Usage(NotTaken(args[0]));
    }
    if (args[0] != "set" || args.size() < 2 || args.size() > 3) {
        return Usage();
    }
    const std::u16string key = Utf8ToUtf16(args[1]);
    const bool password = EqualsIgnoreAsciiCase(key, u"USER_PASS");
    // Only USER_PASS may leave out its value, which is then read from standard input.
    if (args.size() == 2 && !password) {
        return Usage();
    }
    // A password on the command line is refused with status 2, like other wrong use.
    if (password && args.size() == 3) {
        std::cerr << "lumidesk-cli: give the password on standard input, not on the command line\n";
        return 2;
    }
    if (password && !session.savePassword) {
        // The exit write stores USER_PASS only while SAVE_PASS is set; don't ask for a password
        // that would be dropped.
        std::cerr << "lumidesk-cli: USER_PASS was not stored: the password is kept in the "
                     "settings only while SAVE_PASS is 1 (lumidesk-cli config set SAVE_PASS 1)\n";
        return kNotStored;
    }
    // Cover keys are written straight to the file, without ApplySetting or ChangeSettings.
    if (cover::IsCoverSettingKey(key)) {
        // The cover page's settings: kept beside the others in [OPTIONS].
        const cover::CoverSettingWrite written =
            cover::WriteCoverSetting(context.configPath.view(), key, Utf8ToUtf16(args[2]));
        const std::string file = Utf16ToUtf8(context.configPath);
        if (written.problem) {
            std::cerr << "lumidesk-cli: " << args[1] << " was not stored: cannot write " << file
                      << ": " << *written.problem << "\n";
            return kNotStored;
        }
        std::cout << "set " << args[1] << " in " << file << "\n";
        return 0;
    }
    // typed is wiped right after conversion, and value after its last use on both paths below.
    std::string typed = password ? ReadSecretLine() : args[2];
    std::u16string value = Utf8ToUtf16(typed);
    WipeText(typed);
    // This first ApplySetting, on the start-up settings, only tests whether the key can be set;
    // the value is applied again to the settings as they are read for the write.
    if (!ApplySetting(context, key, value)) {
        WipeText(value);
        std::cerr << "lumidesk-cli: " << args[1]
                  << " is not a setting that can be set (see 'lumidesk-cli config show')\n";
        return 2;
    }
    // Set on the settings as the file holds them now, not as they were at start-up: another
    // program may have changed them meanwhile.
    const SettingsWriteResult written = ChangeSettings(context, [&] {
        ApplySetting(context, key, value);
        // Changing LOGO or lang also renames the logo after the language, within the same write.
        if (EqualsIgnoreAsciiCase(key, u"LOGO") || EqualsIgnoreAsciiCase(key, u"lang")) {
            NameLogoAfterLanguage(session);
        }
        return true;
    });
    WipeText(value);
    const std::string file = Utf16ToUtf8(context.configPath);
    if (!written.written) {
        std::cerr << "lumidesk-cli: " << args[1] << " was not stored: cannot write " << file << ": "
                  << written.cause << "\n";
        return kNotStored;
    }
    // The file was written but the password was not stored, so the command still fails with
    // kNotStored.
    if (password && written.passwordUnsealed) {
        std::cerr << "lumidesk-cli: USER_PASS was not stored: the password could not be sealed "
                     "with the user's key ("
                  << UserDataFolder(false).value_or("the user's data folder")
                  << "/key), and it is never stored in clear\n";
        return kNotStored;
    }
    std::cout << "set " << args[1] << " in " << file << "\n";
    return 0;
}

} // namespace lumi::cli
