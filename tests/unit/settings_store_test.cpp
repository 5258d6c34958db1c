/*
 * Tests how settings move between the file and the program. RunStartUpSteps fills an AppContext, a
 * FaxSession and a LanguageTable from the program path and the user's settings file. It creates
 * that file, takes over a file left in the program folder, or seeds it from a system preset found
 * through XDG_CONFIG_DIRS. RunExitSettingsStep writes every key back, and ChangeSettings does the
 * same after applying a change to what the file holds at that moment. Start-up must run before the
 * exit or change steps, which use the context it filled. ApplySetting, DescribeSettings,
 * EnsureUnicodeFile and SystemConfigFolders are checked separately.
 */
#include "core/settings_store.h"
#include "core/startup.h"
#include "platform/known_folders.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace lumi {
namespace {

using test::ReadBytes;
using test::ReadUtf16File;
using test::TempHome;
using test::WriteBytes;
using test::WriteUtf16File;

// Fixture that runs start-up the way the program does, on a fresh TempHome per test.
class SettingsStoreTest : public testing::Test {
protected:
    // Start-up as the program does it, with a settings file holding text (none when nullptr).
    void Start(const char* text) {
        // With text, the user's file exists before start-up. Passing nullptr tests a first start.
        if (text) {
            WriteUtf16File(temp_.settingsPath(), text);
        }
        RunStartUpSteps(context_, session_, temp_.programPath(), table_);
    }
    // Reloads the file on every call, so it sees what is on disk now. The load result is
    // dereferenced unchecked, so the file must exist.
    std::optional<std::u16string> Stored(const char16_t* section, const char16_t* key) {
        return ProfileLoad(Utf8ToUtf16(temp_.settingsPath()))->get(section, key);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    TempHome temp_;
    LanguageTable table_;
    AppContext context_;
    FaxSession session_;
};

// A first start creates a file holding only the UTF-16 mark. The session then holds the defaults,
// and the language comes from the program folder's lang.ini.
TEST_F(SettingsStoreTest, FirstStartCreatesMarkedFileAndExitWritesEveryKey) {
    Start(nullptr);
    EXPECT_EQ(Utf16ToUtf8(context_.configPath), temp_.settingsPath());
    EXPECT_EQ(ReadBytes(temp_.settingsPath()), "\xFF\xFE");
    // The context points at the caller's session, and later steps reach the session through that
    // pointer.
    EXPECT_EQ(context_.faxSession, &session_);
    EXPECT_EQ(Utf16ToUtf8(context_.moduleFolder), temp_.programFolder());
    EXPECT_EQ(context_.languageCode.str(), u"en");
    EXPECT_EQ(Utf16ToUtf8(context_.languageFile), temp_.programFolder() + "lang.ini");
    EXPECT_EQ(GetLanguageName(table_), u"English");
    EXPECT_EQ(session_.timeout, 10000);
    EXPECT_EQ(session_.transitionReport, 1);
    EXPECT_EQ(session_.transitionReportAttach, 1);
    EXPECT_EQ(session_.threshold, 1);
    EXPECT_EQ(session_.dithering, 0);
    EXPECT_EQ(session_.serverName.str(), kDefaultServerName);
    EXPECT_EQ(session_.scriptPath.str(), u"scripts/fax_api/sendfax.php");
    EXPECT_EQ(session_.delimiter.str(), u",");
    EXPECT_EQ(session_.attempts, 2u);
    EXPECT_EQ(Utf16ToUtf8(session_.logoPath), temp_.programFolder() + "images/en_logo.gif");
    // The last folder used for mass files starts at the home folder.
    EXPECT_EQ(Utf16ToUtf8(session_.lastMassFileDir), temp_.home());

    // The exit writes every key in a fixed order, even those still at their defaults: SETTINGS,
    // then a blank line, then OPTIONS.
    RunExitSettingsStep(context_);
    EXPECT_EQ(ReadUtf16File(temp_.settingsPath()),
              "[SETTINGS]\r\nlang=en\r\nlangFile=" + temp_.programFolder() +
                  "lang.ini\r\n\r\n[OPTIONS]\r\nSHOW_ADVANCED=0\r\nSAVE_PASS=0\r\nCLOSE_WND=0\r\n"
                  "TRANSITION_REPORT=1\r\nTRANSITION_REPORT_ATTACH=1\r\nSHOW_PASS=0\r\n"
                  "DITHERING=0\r\nTHRESHOLD=1\r\nTIMEOUT=10000\r\nUSER_NAME=\r\nUSER_PASS=\r\n"
                  "SERV_NAME=api.telvane.example\r\nOBJ_NAME=scripts/fax_api/sendfax.php\r\n"
                  "SUBSCRIBE=https://www.telvane.example/signup\r\nLOGO=" +
                  temp_.programFolder() +
                  "images/en_logo.gif\r\nDELIMITER=,\r\nLAST_DIR_ADD_MASS_FILE=" + temp_.home() +
                  "\r\nCA_FILE=\r\n");
    // The settings file is readable by its owner alone (0600), and the folder holding it by its
    // owner alone (0700).
    struct stat st {};
    ASSERT_EQ(::stat(temp_.settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((temp_.home() + "/.config/lumidesk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A markless file left in the program folder takes priority over the user's existing file. It is
// moved out, and its values replace the user's: "admin" wins over "old user". The user's file
// stays UTF-16.
TEST_F(SettingsStoreTest, FileInProgramFolderMovesToUserFolderAndBecomesUtf16) {
    WriteUtf16File(temp_.settingsPath(), "[OPTIONS]\r\nUSER_NAME=old user\r\n");
    WriteBytes(temp_.programFolder() + "app_config.ini",
               "[OPTIONS]\nUSER_NAME=admin\nTIMEOUT=3000\n");
    Start(nullptr);
    EXPECT_FALSE(std::filesystem::exists(temp_.programFolder() + "app_config.ini"));
    EXPECT_EQ(ReadBytes(temp_.settingsPath()).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(session_.userName.str(), u"admin");
    EXPECT_EQ(session_.timeout, 3000);
}

// Installed under a prefix of its own: the program in <prefix>/bin, its resources in
// <prefix>/share/lumidesk, from where a settings file left behind is taken over too.
TEST_F(SettingsStoreTest, InstalledProgramFindsItsResourcesUnderShare) {
    const std::string prefix = temp_.root() + "/odd prefix";
    const std::string resources = prefix + "/share/lumidesk/";
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/share");
    // Moves the whole program folder, lang.ini and images included, to where an installed layout
    // keeps its resources.
    std::filesystem::rename(temp_.programFolder(), resources);
    WriteBytes(resources + "app_config.ini", "[SETTINGS]\nlang=de\n");

    // The program path lies under bin, so the module folder has to be derived from it.
    RunStartUpSteps(context_, session_, Utf8ToUtf16(prefix + "/bin/lumidesk"), table_);
    EXPECT_EQ(Utf16ToUtf8(context_.moduleFolder), resources);
    EXPECT_EQ(Utf16ToUtf8(context_.languageFile), resources + "lang.ini");
    EXPECT_EQ(GetLanguageName(table_), u"Deutsch");
    EXPECT_EQ(Utf16ToUtf8(session_.logoPath), resources + "images/de_logo.gif");
    EXPECT_EQ(Utf16ToUtf8(context_.configPath), temp_.settingsPath());
    // The left-behind file is moved into the user's settings file, which is why its lang=de takes
    // effect.
    EXPECT_FALSE(std::filesystem::exists(resources + "app_config.ini"));
}

// EnsureUnicodeFile returns true only when the file already was UTF-16 with a mark. A missing file
// is created holding just the mark. An ANSI file is widened byte by byte, so its 8 bytes plus the
// 2-byte mark make 18. A UTF-8 marked file is decoded, so "ä" comes through.
TEST(EnsureUnicodeFile, ConvertsAnsiAndUtf8MarkedFiles) {
    TempHome temp;
    const std::string path = temp.root() + "/f.ini";
    const auto p = Utf8ToUtf16(path);
    EXPECT_FALSE(EnsureUnicodeFile(p));
    EXPECT_EQ(ReadBytes(path), "\xFF\xFE");
    EXPECT_TRUE(EnsureUnicodeFile(p));

    WriteBytes(path, "[s]\nk=v\n");
    EXPECT_FALSE(EnsureUnicodeFile(p));
    EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0\n\0", 18));

    WriteBytes(path, "\xEF\xBB\xBF[s]\nk=\xC3\xA4\n");
    EXPECT_FALSE(EnsureUnicodeFile(p));
    EXPECT_EQ(ReadUtf16File(path), "[s]\nk=ä\n");
}

// One rule for reading OPTIONS. check is a plain function pointer, so the captureless lambdas
// below convert to it.
struct OptionCase {
    const char* name;
    const char* options; // lines of [OPTIONS]
    void (*check)(const FaxSession&);
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOptionsTest : public SettingsStoreTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ReadOptionsTest, AppliesReadingRule) {
    // The temporary string's c_str stays valid until Start returns, because the temporary lives to
    // the end of the full expression.
    Start((std::string("[OPTIONS]\r\n") + GetParam().options).c_str());
    GetParam().check(session_);
}

// The reading rules. A TIMEOUT below 1000 is raised to 1000, and an empty one gives the default
// 10000. THRESHOLD is forced to 0 or 1, and DITHERING is derived from it alone, whatever the file
// says. Flags take any nonzero number as 1, and text such as "x" reads as 0. SHOW_PASS is never
// read. DELIMITER is cut to three characters before "tab", in any case, becomes a tab. LOGO keeps
// its folder but gets the language's file name. USER_NAME's 320 characters are cut to 259. A
// password that does not open is kept as typed text.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadOptionsTest,
    testing::Values(
        OptionCase{"timeout_500", "TIMEOUT=500\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.timeout, 1000);
                   }},
        OptionCase{"timeout_0", "TIMEOUT=0\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.timeout, 1000);
                   }},
        OptionCase{"timeout_negative", "TIMEOUT=-5\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.timeout, 1000);
                   }},
        OptionCase{"timeout_1000", "TIMEOUT=1000\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.timeout, 1000);
                   }},
        OptionCase{"timeout_empty", "TIMEOUT=\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.timeout, 10000);
                   }},
        OptionCase{"threshold_0", "THRESHOLD=0\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.threshold, 0);
                       EXPECT_EQ(s.dithering, 1);
                   }},
        OptionCase{"threshold_7", "THRESHOLD=7\r\nDITHERING=1\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.threshold, 1);
                       EXPECT_EQ(s.dithering, 0);
                   }},
        OptionCase{"flags_nonzero", "SHOW_ADVANCED=5\r\nCLOSE_WND=-1\r\nSAVE_PASS=x\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.showAdvanced, 1);
                       EXPECT_EQ(s.closeWindow, 1);
                       EXPECT_EQ(s.savePassword, 0);
                   }},
        OptionCase{"show_pass_not_read", "SHOW_PASS=1\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.showPassword, 0);
                   }},
        OptionCase{"delimiter_tab_lower", "DELIMITER=tab\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.delimiter.str(), u"\t");
                   }},
        OptionCase{"delimiter_TAB", "DELIMITER=TAB\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.delimiter.str(), u"\t");
                   }},
        OptionCase{"delimiter_four", "DELIMITER=;;;;\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.delimiter.str(), u";;;");
                   }},
        // Cut to three characters first, then compared.
        OptionCase{"delimiter_tabs", "DELIMITER=tabs\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.delimiter.str(), u"\t");
                   }},
        OptionCase{"delimiter_empty", "DELIMITER=\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.delimiter.str(), u"");
                   }},
        OptionCase{"server_port", "SERV_NAME=127.0.0.1:8443\r\nCA_FILE=/etc/ca.pem\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.serverName.str(), u"127.0.0.1:8443");
                       EXPECT_EQ(s.caFile.str(), u"/etc/ca.pem");
                   }},
        OptionCase{"logo_absolute", "LOGO=/srv/brand/logo.gif\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.logoPath.str(), u"/srv/brand/en_logo.gif");
                   }},
        OptionCase{"user_name_cut",
                   "USER_NAME="
                   "0123456789012345678901234567890123456789012345678901234567890123456789"
                   "0123456789012345678901234567890123456789012345678901234567890123456789"
                   "0123456789012345678901234567890123456789012345678901234567890123456789"
                   "0123456789012345678901234567890123456789012345678901234567890123456789"
                   "0123456789012345678901234567890123456789\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.userName.size(), 259u);
                   }},
        OptionCase{"clear_password", "USER_PASS=old clear pw\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.userPassword.str(), u"old clear pw");
                   }},
        OptionCase{"tampered_password", "USER_PASS=lumi1:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n",
                   [](const FaxSession& s) {
                       EXPECT_EQ(s.userPassword.str(),
                                 u"lumi1:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=");
                   }}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// Each write reports whether it landed and, if not, why. passwordUnsealed stays false here because
// no password was saved.
TEST_F(SettingsStoreTest, ExitWriteSaysWhetherItLanded) {
    Start(nullptr);
    const SettingsWriteResult written = RunExitSettingsStep(context_);
    EXPECT_TRUE(written.written);
    EXPECT_EQ(written.cause, "");
    EXPECT_FALSE(written.passwordUnsealed);

    // A folder where the file should be cannot be replaced, whoever runs this.
    std::filesystem::remove(temp_.settingsPath());
    // A directory in place of the file makes the write refuse with its own cause text.
    std::filesystem::create_directory(temp_.settingsPath());
    const SettingsWriteResult refused = RunExitSettingsStep(context_);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.cause, "not a regular file");

    // Nor can a file in a folder that does not exist.
    context_.configPath = Utf8ToUtf16(temp_.root() + "/missing/app_config.ini");
    const SettingsWriteResult missing = RunExitSettingsStep(context_);
    EXPECT_FALSE(missing.written);
    // The cause for a missing folder is the system's error text for that failure.
    EXPECT_EQ(missing.cause, "No such file or directory");
}

// A change made after start-up on the settings as the file holds them then: what another program
// wrote meanwhile stays, the change lands, and the records show both.
TEST_F(SettingsStoreTest, ChangeKeepsWhatOthersWroteSinceStartUp) {
    Start("[OPTIONS]\r\nTIMEOUT=2000\r\nUSER_NAME=before\r\n");
    // Another writer changes TIMEOUT after start-up.
    ASSERT_TRUE(
        ProfileWriteString(Utf8ToUtf16(temp_.settingsPath()), u"OPTIONS", u"TIMEOUT", u"5000"));
    // ChangeSettings reloads the file, runs the callback, then writes all keys. That is why the
    // session's timeout picks up 5000 instead of overwriting it with 2000.
    const SettingsWriteResult written = ChangeSettings(
        context_, [this] { return ApplySetting(context_, u"USER_NAME", u"after"); }, table_);
    EXPECT_TRUE(written.written);
    EXPECT_EQ(Stored(u"OPTIONS", u"TIMEOUT"), u"5000");
    EXPECT_EQ(Stored(u"OPTIONS", u"USER_NAME"), u"after");
    EXPECT_EQ(session_.timeout, 5000);
    // Every key is still written as the exit writes it.
    EXPECT_EQ(Stored(u"OPTIONS", u"SERV_NAME"), kDefaultServerName);
}

// At exit DITHERING is written from the derived value. SHOW_PASS is always written as 0, and a tab
// delimiter is written as "TAB" so it reads back as a tab.
TEST_F(SettingsStoreTest, ThresholdZeroIsWrittenBackAsDithering) {
    Start("[OPTIONS]\r\nTHRESHOLD=0\r\nSHOW_PASS=1\r\nDELIMITER=tab\r\n");
    RunExitSettingsStep(context_);
    EXPECT_EQ(Stored(u"OPTIONS", u"DITHERING"), u"1");
    EXPECT_EQ(Stored(u"OPTIONS", u"THRESHOLD"), u"0");
    EXPECT_EQ(Stored(u"OPTIONS", u"SHOW_PASS"), u"0");
    EXPECT_EQ(Stored(u"OPTIONS", u"DELIMITER"), u"TAB");
}

// The password is written only when savePassword is set. Otherwise USER_PASS is written empty,
// even though the session holds a typed one.
TEST_F(SettingsStoreTest, PasswordIsSealedOnDiskOnlyWhenSaved) {
    Start("[OPTIONS]\r\nSAVE_PASS=0\r\nUSER_PASS=from old file\r\n");
    EXPECT_EQ(session_.userPassword.str(), u"from old file");
    session_.userPassword = u"typed during the run";
    RunExitSettingsStep(context_);
    EXPECT_EQ(Stored(u"OPTIONS", u"USER_PASS"), u"");

    session_.savePassword = 1;
    RunExitSettingsStep(context_);
    const std::string onDisk = ReadUtf16File(temp_.settingsPath());
    EXPECT_EQ(onDisk.find("typed during"), std::string::npos);
    // When it is saved, it is stored sealed under the "lumi1:" prefix, and the clear text appears
    // nowhere in the file.
    EXPECT_EQ(Stored(u"OPTIONS", u"USER_PASS")->rfind(u"lumi1:", 0), 0u);

    AppContext again;
    FaxSession next;
    // A second start-up in the same home unseals it with that user's key.
    RunStartUpSteps(again, next, temp_.programPath(), table_);
    EXPECT_EQ(next.userPassword.str(), u"typed during the run");
}

// langFile is resolved as follows. A relative name that exists in the program folder is used
// there. An absolute path that exists is kept. Anything missing falls back to the program folder's
// lang.ini. The resolved path is what the exit writes back.
TEST_F(SettingsStoreTest, LanguageFileResolution) {
    WriteUtf16File(temp_.programFolder() + "custom.ini", "[en]\r\nlang=Custom English\r\n");
    struct Case {
        std::string langFile;
        std::string resolved;
    };
    const std::string prog = temp_.programFolder();
    for (const Case& c :
         {Case{"custom.ini", prog + "custom.ini"}, Case{"missing.ini", prog + "lang.ini"},
          Case{prog + "custom.ini", prog + "custom.ini"},
          Case{"/nonexistent/lang.ini", prog + "lang.ini"}}) {
        WriteUtf16File(temp_.settingsPath(), "[SETTINGS]\r\nlangFile=" + c.langFile + "\r\n");
        // Each iteration starts from fresh state, so nothing carries over from the previous case.
        AppContext context;
        FaxSession session;
        LanguageTable table;
        RunStartUpSteps(context, session, temp_.programPath(), table);
        EXPECT_EQ(Utf16ToUtf8(context.languageFile), c.resolved) << c.langFile;
        RunExitSettingsStep(context);
        EXPECT_EQ(Utf16ToUtf8(*Stored(u"SETTINGS", u"langFile")), c.resolved) << c.langFile;
    }
}

// The language code names the logo file, and the exit writes that full path as LOGO.
TEST_F(SettingsStoreTest, GermanLanguageNamesTheLogo) {
    Start("[SETTINGS]\r\nlang=de\r\n");
    EXPECT_EQ(GetLanguageCode(table_), u"de");
    EXPECT_EQ(Utf16ToUtf8(session_.logoPath), temp_.programFolder() + "images/de_logo.gif");
    RunExitSettingsStep(context_);
    EXPECT_EQ(Utf16ToUtf8(*Stored(u"OPTIONS", u"LOGO")),
              temp_.programFolder() + "images/de_logo.gif");
}

// Without lang.ini, texts come back empty and the code is empty, so the logo name starts with "_".
TEST_F(SettingsStoreTest, MissingLanguageFileLeavesTextsEmptyAndLogoUnnamed) {
    std::filesystem::remove(temp_.programFolder() + "lang.ini");
    Start(nullptr);
    EXPECT_EQ(GetLangString(table_, 1), u"");
    EXPECT_EQ(Utf16ToUtf8(session_.logoPath), temp_.programFolder() + "images/_logo.gif");
}

// Damaged files still give a usable start-up. The first file's 38 bytes end right after
// "TIMEOUT=", so the default 10000 applies. Bad UTF-8 or a NUL does not stop the next line from
// being read. A 10 MB name is cut to the 260 width, and the TIMEOUT after it is still read. After
// every exit the file is UTF-16 with a mark.
TEST_F(SettingsStoreTest, BadSettingsFilesGiveDefaultsAndCuts) {
    const std::vector<std::string> files = {
        std::string("\xFF\xFE[\0O\0P\0T\0I\0O\0N\0S\0]\0\n\0T\0I\0M\0E\0O\0U\0T\0=\0\x32",
                    38),                                                           // odd
        "[OPTIONS]\nUSER_NAME=\xFF\xFE\xC3(\nTIMEOUT=2000\n",                      // bad UTF-8
        std::string("[OPTIONS]\nUSER_NAME=a\0b\nTIMEOUT=3000\n", 36),              // NUL
        "[OPTIONS]\nUSER_NAME=" + std::string(10 << 20, 'n') + "\nTIMEOUT=4000\n", // 10 MB
    };
    const int timeouts[] = {10000, 2000, 3000, 4000};
    for (std::size_t i = 0; i < files.size(); ++i) {
        WriteBytes(temp_.settingsPath(), files[i]);
        AppContext context;
        FaxSession session;
        RunStartUpSteps(context, session, temp_.programPath(), table_);
        EXPECT_EQ(session.timeout, timeouts[i]) << i;
        EXPECT_LE(session.userName.size(), 259u) << i;
        EXPECT_EQ(session.serverName.str(), kDefaultServerName) << i;
        RunExitSettingsStep(context);
        EXPECT_EQ(ReadBytes(temp_.settingsPath()).substr(0, 2), "\xFF\xFE") << i;
    }
}

// ApplySetting matches keys without regard to case and applies the same rules as start-up: 20 is
// raised to 1000, and a missing langFile falls back. It refuses DITHERING, because that value is
// derived from THRESHOLD, and it refuses unknown keys.
TEST_F(SettingsStoreTest, ApplySettingUsesTheReadingRules) {
    Start(nullptr);
    EXPECT_TRUE(ApplySetting(context_, u"timeout", u"20"));
    EXPECT_EQ(session_.timeout, 1000);
    EXPECT_TRUE(ApplySetting(context_, u"THRESHOLD", u"0"));
    EXPECT_EQ(session_.dithering, 1);
    EXPECT_TRUE(ApplySetting(context_, u"langFile", u"nothing-here.ini"));
    EXPECT_EQ(Utf16ToUtf8(context_.languageFile), temp_.programFolder() + "lang.ini");
    EXPECT_FALSE(ApplySetting(context_, u"DITHERING", u"1"));
    EXPECT_FALSE(ApplySetting(context_, u"NO_SUCH_KEY", u"1"));

    session_.userPassword = u"hunter2";
    session_.savePassword = 1;
    // DescribeSettings never shows the password text. A saved password is shown as "(saved)".
    for (const auto& setting : DescribeSettings(context_)) {
        EXPECT_EQ(Utf16ToUtf8(setting.value).find("hunter2"), std::string::npos);
        if (setting.key == u"USER_PASS") {
            EXPECT_EQ(setting.value, u"(saved)");
        }
    }
}

// Settings an office presets in a system configuration folder, taken by a user's new file.
constexpr char kOfficePreset[] = "[SETTINGS]\r\nlang=de\r\n\r\n[OPTIONS]\r\n"
                                 "SERV_NAME=fax.office.example:8443\r\n"
                                 "CA_FILE=/etc/lumidesk/office-ca.pem\r\nTIMEOUT=20000\r\n"
                                 "USER_PASS=lumi1:c2VhbGVkIGZvciBzb21lb25lIGVsc2U=\r\n";

// One preset lookup case. taken says whether the preset seeded the user's new file, and server is
// the SERV_NAME the session must end up with.
struct PresetCase {
    const char* name;
    const char* configDirs;                                 // under the test's root, ':' between
    std::vector<std::pair<const char*, std::string>> files; // path under the root, bytes
    const char* own;                                        // the user's own file, if any
    const char* found;                                      // preset path under the root, or ""
    bool taken;
    const char* problem; // a fragment of the problem, or "" for none
    const char16_t* server;
};

// Builds UTF-16 little-endian bytes with their mark, writing each code unit low byte first.
std::string Utf16Bytes(std::string_view utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Built once, during static initialisation, and shared by the cases below.
const std::string kOffice = Utf16Bytes(kOfficePreset);
const std::string kOther = Utf16Bytes("[OPTIONS]\r\nSERV_NAME=other.example\r\n");

class SettingsPresetTest : public testing::TestWithParam<PresetCase> {
protected:
    TempHome temp_;
    LanguageTable table_;
    AppContext context_;
    FaxSession session_;
};

// Also checks that start-up writes nothing but the user's own file.
TEST_P(SettingsPresetTest, NewUserFileTakesTheFirstPresetFound) {
    const PresetCase& c = GetParam();
    std::string dirs;
    // Prefixes each ':'-separated entry with the root, so "a:b" becomes "<root>/a:<root>/b".
    for (std::string_view rest = c.configDirs; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        dirs += (dirs.empty() ? "" : ":") + temp_.root() + "/" + std::string(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    ::setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
    std::vector<std::string> before;
    for (const auto& [path, bytes] : c.files) {
        const std::string full = temp_.root() + "/" + path;
        // The marker "(folder)" makes a directory at that path instead of a file.
        if (bytes == "(folder)") {
            std::filesystem::create_directories(full);
        } else {
            WriteBytes(full, bytes);
        }
        // Records each path's contents to compare after the exit write.
        before.push_back(ReadBytes(full));
    }
    if (c.own) {
        WriteUtf16File(temp_.settingsPath(), c.own);
    }
    const std::string ownBefore = c.own ? ReadBytes(temp_.settingsPath()) : "";

    const SettingsPreset preset = RunStartUpSteps(context_, session_, temp_.programPath(), table_);
    // An empty found means no preset path is reported at all.
    EXPECT_EQ(preset.path, *c.found ? temp_.root() + "/" + c.found : "");
    EXPECT_EQ(preset.taken, c.taken);
    if (*c.problem) {
        EXPECT_NE(preset.problem.find(c.problem), std::string::npos) << preset.problem;
        // The problem text shown to the user names the preset's path.
        EXPECT_NE(SettingsPresetProblemText(preset).find(preset.path), std::string::npos);
    } else {
        EXPECT_EQ(preset.problem, "");
    }
    EXPECT_EQ(session_.serverName.str(), c.server);
    if (c.own) {
        // An existing own file is left untouched. When no preset is taken, a new file holds only
        // the mark.
        EXPECT_EQ(ReadBytes(temp_.settingsPath()), ownBefore);
    } else if (!c.taken) {
        EXPECT_EQ(ReadBytes(temp_.settingsPath()), "\xFF\xFE");
    }
    // The exit write goes to the user's file alone.
    RunExitSettingsStep(context_);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_EQ(ReadBytes(temp_.root() + "/" + c.files[i].first), before[i]) << i;
    }
}

// The first config folder that holds lumidesk/app_config.ini wins, and a folder without one, or
// with a file named lumidesk, is passed over. A preset that exists but cannot be used stops the
// search. In that case the preset is not taken, a problem is reported, later folders are ignored
// and defaults apply. The reasons shown are a directory in place of the file, bytes that are not
// text, and no section. An own file means presets are not looked at at all.
INSTANTIATE_TEST_SUITE_P(
    Presets, SettingsPresetTest,
    testing::Values(
        PresetCase{"Taken",
                   "a",
                   {{"a/lumidesk/app_config.ini", kOffice}},
                   nullptr,
                   "a/lumidesk/app_config.ini",
                   true,
                   "",
                   u"fax.office.example:8443"},
        PresetCase{"AnsiPresetTaken",
                   "a",
                   {{"a/lumidesk/app_config.ini", "[OPTIONS]\nSERV_NAME=ansi.example\n"}},
                   nullptr,
                   "a/lumidesk/app_config.ini",
                   true,
                   "",
                   u"ansi.example"},
        PresetCase{"OwnFileWins",
                   "a",
                   {{"a/lumidesk/app_config.ini", kOffice}},
                   "[OPTIONS]\r\nSERV_NAME=own.example\r\n",
                   "",
                   false,
                   "",
                   u"own.example"},
        PresetCase{"FirstFolderWins",
                   "a:b",
                   {{"a/lumidesk/app_config.ini", kOffice}, {"b/lumidesk/app_config.ini", kOther}},
                   nullptr,
                   "a/lumidesk/app_config.ini",
                   true,
                   "",
                   u"fax.office.example:8443"},
        PresetCase{"FolderWithoutPresetPassedOver",
                   "a:b",
                   {{"b/lumidesk/app_config.ini", kOther}},
                   nullptr,
                   "b/lumidesk/app_config.ini",
                   true,
                   "",
                   u"other.example"},
        PresetCase{"FileInPlaceOfFolderPassedOver",
                   "a:b",
                   {{"a/lumidesk", "not a folder"}, {"b/lumidesk/app_config.ini", kOther}},
                   nullptr,
                   "b/lumidesk/app_config.ini",
                   true,
                   "",
                   u"other.example"},
        PresetCase{
            "UnreadableIgnored",
            "a:b",
            {{"a/lumidesk/app_config.ini", "(folder)"}, {"b/lumidesk/app_config.ini", kOther}},
            nullptr,
            "a/lumidesk/app_config.ini",
            false,
            "Is a directory",
            kDefaultServerName.data()},
        PresetCase{
            "BinaryIgnored",
            "a",
            {{"a/lumidesk/app_config.ini", std::string("[OPTIONS]\nSERV_NAME=x\n\0\x01", 24)}},
            nullptr,
            "a/lumidesk/app_config.ini",
            false,
            "not a text file",
            kDefaultServerName.data()},
        PresetCase{"WithoutSettingsIgnored",
                   "a",
                   {{"a/lumidesk/app_config.ini", "SERV_NAME=no section\n"}},
                   nullptr,
                   "a/lumidesk/app_config.ini",
                   false,
                   "holds no settings",
                   kDefaultServerName.data()}),
    [](const testing::TestParamInfo<PresetCase>& info) { return info.param.name; });

// The parameter replaces the preset's USER_PASS value.
class PresetPasswordTest : public testing::TestWithParam<const char*> {};

TEST_P(PresetPasswordTest, StaysBehindAndTheRestIsTaken) {
    TempHome temp;
    std::string preset = kOfficePreset;
    // Replaces everything from "lumi1:" up to that line's CRLF.
    preset.replace(preset.find("lumi1:"),
                   preset.find("\r\n", preset.find("lumi1:")) - preset.find("lumi1:"), GetParam());
    WriteBytes(temp.systemFolder() + "/app_config.ini", Utf16Bytes(preset));
    AppContext context;
    FaxSession session;
    LanguageTable table;
    ASSERT_TRUE(RunStartUpSteps(context, session, temp.programPath(), table).taken);
    const auto own = ProfileLoad(Utf8ToUtf16(temp.settingsPath()));
    ASSERT_TRUE(own);
    // USER_PASS is left out of the user's file entirely, not written empty, while the other preset
    // keys are taken.
    EXPECT_EQ(own->get(u"OPTIONS", u"USER_PASS"), std::nullopt);
    EXPECT_EQ(own->get(u"OPTIONS", u"CA_FILE"), u"/etc/lumidesk/office-ca.pem");
    EXPECT_EQ(session.timeout, 20000);
    EXPECT_EQ(context.languageCode.str(), u"de");
    EXPECT_EQ(session.userPassword.str(), u"");
    // The user's file is written as UTF-16, as a new file always is.
    EXPECT_EQ(own->encoding(), ProfileEncoding::Utf16Le);
}

// Sealed, it opens only with the key of the user who saved it; clear, it would sit in the clear
// in every user's file.
INSTANTIATE_TEST_SUITE_P(Passwords, PresetPasswordTest,
                         testing::Values("lumi1:c2VhbGVkIGZvciBzb21lb25lIGVsc2U=",
                                         "office-password"));

// An XDG_CONFIG_DIRS value and the folders SystemConfigFolders must give for it.
struct ConfigDirsCase {
    const char* value; // nullptr: unset
    std::vector<std::string> folders;
};

class SystemConfigFoldersTest : public testing::TestWithParam<ConfigDirsCase> {};

TEST_P(SystemConfigFoldersTest, FollowsXdgConfigDirs) {
    const TempHome temp;
    if (GetParam().value) {
        ::setenv("XDG_CONFIG_DIRS", GetParam().value, 1);
    } else {
        ::unsetenv("XDG_CONFIG_DIRS");
    }
    EXPECT_EQ(SystemConfigFolders(), GetParam().folders);
}

// When the value is unset or empty, "/etc/xdg/lumidesk" is used. Each entry gets "/lumidesk"
// appended after any trailing slash is removed. Relative and empty entries are dropped, and if
// none is left the default applies.
INSTANTIATE_TEST_SUITE_P(
    Values, SystemConfigFoldersTest,
    testing::Values(ConfigDirsCase{nullptr, {"/etc/xdg/lumidesk"}},
                    ConfigDirsCase{"", {"/etc/xdg/lumidesk"}},
                    ConfigDirsCase{"/opt/office/xdg/:/etc/xdg",
                                   {"/opt/office/xdg/lumidesk", "/etc/xdg/lumidesk"}},
                    ConfigDirsCase{"relative/xdg::/srv/xdg", {"/srv/xdg/lumidesk"}},
                    ConfigDirsCase{"relative", {"/etc/xdg/lumidesk"}}));

} // namespace
} // namespace lumi
