#pragma once

#include "core/app_context.h"
#include "core/fax_session.h"
#include "service/result_reader.h"
#include "service/service_environment.h"

#include <string>
#include <string_view>

namespace lumi {

// Room of the UTF-16 bodies that the account and address-book windows compose, terminating zero
// included.
inline constexpr std::size_t kWideBodyCapacity = 524288;
// Texts the account window takes from its fields: at most 259 characters.
inline constexpr std::size_t kAccountFieldWidth = 260;

// The account window's settings, as it shows them and as "save preferences" sends them.
struct UserPreferences {
    bool redirectToEmail = false; // 1069 ticked, else 1070
    bool pdfFormat = false;       // 1072 ticked, else 1073
    bool smsAlert = false;        // 1078, else 1079
    bool emailAlert = false;      // 1075, else 1076
    std::u16string faxHeader;     // 1067
    bool faxHeaderEditable = false;
    std::u16string smsNumber; // 1082
};

// Fetches the user's preferences ("get_user_preferences"): sets the Updating window's title, posts
// the request, stores the reply and writes the result's message into the window's status line.
// True when the service delivered them; the buffer then holds the reply. A reply that cannot be
// read fails with its own message.
bool GetUserPreferences(AppContext* context, ServiceEnvironment& env);
bool GetUserPreferences(AppContext* context);

// Posts the "update_user_preferences" body that the buffer holds (UTF-16, as one of the three
// body functions below made it). True when the service made the change.
bool UpdateUserPreferences(AppContext* context, ServiceEnvironment& env);
bool UpdateUserPreferences(AppContext* context);

// The preferences in a "get_user_preferences" reply (or the stored one), read as the account
// window applies them.
UserPreferences ReadUserPreferences(const ReplyDocument& reply);
UserPreferences ReadUserPreferences(const std::string& replyPath);

// True when the reply (or the stored one) of the given section says RESULT "0" (without regard to
// case).
bool ReplyResultIsZero(const ReplyDocument& reply, std::u16string_view section);
bool ReplyResultIsZero(const std::string& replyPath, std::u16string_view section);

// The account window's commands that change the account.
enum class AccountCommand { ChangeEmail, ChangePassword, SavePreferences };

// After an update: when the reply (or the stored one) says the change was made, a new login or
// password becomes the session's, so later requests use it. False when the change was not made.
bool ApplyAccountUpdate(FaxSession& session, AccountCommand command, std::u16string_view newValue,
                        const ReplyDocument& reply);
bool ApplyAccountUpdate(FaxSession& session, AccountCommand command, std::u16string_view newValue,
                        const std::string& replyPath);

// The three bodies of the account window's commands. Fields with an empty value are left out.
std::u16string ChangeEmailBody(const FaxSession& session, std::u16string_view newEmail);
std::u16string ChangePasswordBody(const FaxSession& session, std::u16string_view newPassword);
std::u16string SavePreferencesBody(const FaxSession& session, const UserPreferences& form);

} // namespace lumi
