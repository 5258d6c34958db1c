/*
 * Implements the prefs verb by running the account window's service operations from the terminal.
 * "show" fetches the preferences and prints them. "set email" and "set password" send a change
 * body. "set KEY VALUE" pairs first fetch the current preferences, apply the changes and send
 * every setting back. Each reply is taken from the shared service buffer and saved as the reply
 * file while LockResultFile is held. After a login or password change, the new values are also
 * written into the settings.
 */
#include "cli/prefs_command.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/secret_input.h"
#include "cli/terminal_window.h"
#include "core/startup.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/reply_file.h"
#include "service/user_preferences.h"

#include <iostream>
#include <map>

namespace lumi::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: lumidesk-cli prefs show\n"
    "       lumidesk-cli prefs set email NEW-LOGIN\n"
    "       lumidesk-cli prefs set password          (reads it from standard input)\n"
    "       lumidesk-cli prefs set KEY VALUE [KEY VALUE]...\n"
    "         keys: header, redirect on|off, format pdf|tiff, sms-alert on|off,\n"
    "               email-alert on|off, sms-number\n";

int Usage(const std::string& problem = {}) {
    return WrongUse(kUsage, problem);
}

const char* OnOff(bool v) {
    return v ? "on" : "off";
}

std::optional<bool> ParseOnOff(const std::string& v) {
    if (v == "on") {
        return true;
    }
    if (v == "off") {
        return false;
    }
    return std::nullopt;
}

void Show(const UserPreferences& p) {
    std::cout << "header       = " << Utf16ToUtf8(p.faxHeader)
              << (p.faxHeaderEditable ? "" : "   (fixed by the service)") << "\n"
              << "redirect     = " << OnOff(p.redirectToEmail) << "\n"
              << "format       = " << (p.pdfFormat ? "pdf" : "tiff") << "\n"
              << "sms-alert    = " << OnOff(p.smsAlert) << "\n"
              << "email-alert  = " << OnOff(p.emailAlert) << "\n"
              << "sms-number   = " << Utf16ToUtf8(p.smsNumber) << "\n";
}

// The reply of the operation just run, stored as the account window stores it afterwards, and read
// from what was received.
ReplyDocument StoredReply() {
    // Reads whatever bytes the last service operation left in the shared buffer. Every caller
    // holds LockResultFile while this saves and parses them.
    const std::string_view reply = TheServiceEnvironment().buffer->bytes();
    SaveReply(reply);
    return ReplyDocument::FromBytes(reply);
}

int Update(CliRecords& r, AccountCommand command, const std::u16string& body,
           std::u16string_view newValue) {
    // The request body goes into the shared service buffer before the update operation runs.
    TheServiceEnvironment().buffer->setWideText(body);
    const bool ok = RunUnderUpdatingWindow(r, UpdateUserPreferences);
    const auto lock = LockResultFile();
    // When the run fails, the || short-circuits, so StoredReply is not called and no reply is
    // saved or applied.
    if (!ok || !ApplyAccountUpdate(r.session, command, newValue, StoredReply())) {
        return 1;
    }
    if (command != AccountCommand::SavePreferences) {
        // The new login or password is the one saved, set on the settings as the file holds them
        // now, so that what other programs wrote meanwhile stays.
        const std::u16string name = r.session.userName.str();
        // This is a non-const copy so that WipeText can clear it once the settings have been
        // changed.
        std::u16string password = r.session.userPassword.str();
        ChangeSettings(r.context, [&] {
            r.session.userName = name;
            r.session.userPassword = password;
            return true;
        });
        WipeText(password);
    }
    return 0;
}

} // namespace

int RunPrefsCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    if (args.empty()) {
        return Usage();
    }
    if (args[0] == "show" && args.size() == 1) {
        CliRecords r;
        if (!RunUnderUpdatingWindow(r, GetUserPreferences)) {
            return 1;
        }
        const auto lock = LockResultFile();
        Show(ReadUserPreferences(StoredReply()));
        return 0;
    }
    // Only "set" and "show" are verbs here, and NotTaken names any other word. A "show" that has
    // extra arguments passes this check and is refused by the next one.
    if (args[0] != "set" && args[0] != "show") {
        return Usage(NotTaken(args[0]));
    }
    if (args[0] != "set" || args.size() < 2) {
        return Usage();
    }
    if (args[1] == "password") {
        // A password given as an argument is refused with status 2, before anything is read or
        // sent.
        if (args.size() != 2) {
            return Fail(2, "give the new password on standard input, not on the command line");
        }
        const std::u16string password = Utf8ToUtf16(ReadSecretLine("New password: "));
        CliRecords r;
        return Update(r, AccountCommand::ChangePassword, ChangePasswordBody(r.session, password),
                      password);
    }
    if (args[1] == "email") {
        if (args.size() != 3) {
            return Usage();
        }
        CliRecords r;
        const std::u16string email = Utf8ToUtf16(args[2]);
        return Update(r, AccountCommand::ChangeEmail, ChangeEmailBody(r.session, email), email);
    }
    // "set" plus KEY VALUE pairs always gives an odd count. For example, "set format pdf" has 3
    // arguments, while "set format" has 2 and gets the usage text.
    if (args.size() % 2 != 1) {
        return Usage();
    }
    // Saving sends every setting: the current ones, with the changes given.
    CliRecords r;
    if (!RunUnderUpdatingWindow(r, GetUserPreferences)) {
        return 1;
    }
    UserPreferences p;
    {
        const auto lock = LockResultFile();
        p = ReadUserPreferences(StoredReply());
    }
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& key = args[i];
        const std::string& value = args[i + 1];
        // This is parsed once for every key, but only the on/off keys use it. A key such as
        // "header" simply ignores it.
        std::optional<bool> flag = ParseOnOff(value);
        if (key == "header") {
            // Failing here stops the whole call before anything is sent, so earlier pairs in the
            // same call are not saved either.
            if (!p.faxHeaderEditable) {
                return Fail(1, "the service does not let this account change its fax header");
            }
            p.faxHeader = Utf8ToUtf16(value);
        } else if (key == "sms-number") {
            p.smsNumber = Utf8ToUtf16(value);
        } else if (key == "format" && (value == "pdf" || value == "tiff")) {
            p.pdfFormat = value == "pdf";
        } else if (key == "redirect" && flag) {
            p.redirectToEmail = *flag;
        } else if (key == "sms-alert" && flag) {
            p.smsAlert = *flag;
        } else if (key == "email-alert" && flag) {
            p.emailAlert = *flag;
        } else {
            // An unknown key or a bad value, such as "format png", also stops the call with
            // nothing sent.
            return Usage("unknown preference or value: " + key + " " + value);
        }
    }
    // The empty new value reflects that saving preferences changes neither the login nor the
    // password.
    return Update(r, AccountCommand::SavePreferences, SavePreferencesBody(r.session, p), u"");
}

} // namespace lumi::cli
