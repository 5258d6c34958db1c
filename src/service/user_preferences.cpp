/*
 * Builds, sends and reads the account window's requests. GetUserPreferences and
 * UpdateUserPreferences both go through ExchangeAndFinish, which posts a UTF-16 form body, stores
 * the reply and shows its outcome in the window's status line. The three body builders compose the
 * update bodies that UpdateUserPreferences later takes from the exchange buffer.
 * ReadUserPreferences, ReplyResultIsZero and ApplyAccountUpdate read a reply again, from a
 * ReplyDocument or a stored file, and only ApplyAccountUpdate writes to the session.
 */
#include "service/user_preferences.h"

#include "platform/desktop_identity.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "service/service_post.h"

namespace lumi {

namespace {

// Capacity handed to AppendFormField for the fetch request's body; the update bodies use
// kWideBodyCapacity instead.
constexpr std::size_t kRequestWidth = 771;
constexpr std::size_t kValueWidth = 260;

std::u16string Read(const ReplyDocument& reply, std::u16string_view query) {
    return reply.text(query, 0, kValueWidth);
}

// Texts from the account window's fields are cut to kAccountFieldWidth before they enter a body or
// the session.
std::u16string Cut(std::u16string_view text) {
    return BoundedText::Cut(text, kAccountFieldWidth);
}

// The three fields that open every update body, in this order; capacity is passed on to each
// AppendFormField call.
std::u16string AccountBodyStart(const FaxSession& s, std::size_t capacity) {
    std::u16string body;
    AppendFormField(body, capacity, u"action", u"update_user_preferences");
    AppendFormField(body, capacity, u"username", s.userName);
    AppendFormField(body, capacity, u"password", s.userPassword);
    return body;
}

// The outcome of both operations: the section's RESULT, else the ERROR code, and its message. A
// reply that cannot be read, or that says neither success nor what went wrong, is a failure with
// the unreadable reply's message.
bool FinishOperation(ServiceEnvironment& env, const FaxSession& s, const ReplyDocument& reply,
                     std::u16string_view resultQuery) {
    // Checked first, so an unreadable reply shows kUnreadableReply rather than a code looked up in
    // it.
    if (!reply.readable()) {
        ShowOperationMessage(s, ResultMessage(*env.language, kUnreadableReply));
        return false;
    }
    // Only a RESULT of "0" counts as success and shows message 0; any other value, an empty one
    // included, shows the message for FailureCode's code.
    const bool ok = EqualsIgnoreAsciiCase(Read(reply, resultQuery), u"0");
    ShowOperationMessage(s, ResultMessage(*env.language, ok ? 0 : FailureCode(reply)));
    return ok;
}

// Posts body and reads its result while holding the lock on "result.xml", which is the desktop
// user's whichever thread runs this.
bool ExchangeAndFinish(ServiceEnvironment& env, const FaxSession& s, const std::u16string& body,
                       std::u16string_view resultPath) {
    // The impersonation comes before the lock, so the lock is taken as the desktop user; the lock
    // lives until return, covering both storing the reply and reading it.
    ImpersonateDesktopUser();
    const auto lock = LockResultFile();
    // When no reply came, the operation ends here without reading the buffer.
    if (!ReplyCame(env, s, PostAndStore(env, s, body))) {
        return false;
    }
    // The reply is parsed from the exchange buffer's bytes, which PostAndStore has just filled.
    return FinishOperation(env, s, ReplyDocument::FromBytes(env.buffer->bytes()), resultPath);
}

} // namespace

bool GetUserPreferences(AppContext* context, ServiceEnvironment& env) {
    if (!context || !context->faxSession) {
        return false;
    }
    const FaxSession& s = *context->faxSession;
    ShowOperationTitle(s, GetLangString(*env.language, 59));
    std::u16string body;
    AppendFormField(body, kRequestWidth, u"action", u"get_user_preferences");
    AppendFormField(body, kRequestWidth, u"username", s.userName);
    AppendFormField(body, kRequestWidth, u"password", s.userPassword);
    const bool ok = ExchangeAndFinish(env, s, body, u"API_RESULT/GET_USER_PREFERENCES/RESULT");
    WipeText(body); // it held the password
    return ok;
}

bool GetUserPreferences(AppContext* context) {
    return GetUserPreferences(context, TheServiceEnvironment());
}

bool UpdateUserPreferences(AppContext* context, ServiceEnvironment& env) {
    if (!context || !context->faxSession) {
        return false;
    }
    const FaxSession& s = *context->faxSession;
    // The post converts into the buffer, so the body is taken out of it first.
    const std::u16string body = env.buffer->wideText();
    ShowOperationTitle(s, GetLangString(*env.language, 59));
    return ExchangeAndFinish(env, s, body, u"API_RESULT/UPDATE_USER_PREFERENCES/RESULT");
}

bool UpdateUserPreferences(AppContext* context) {
    return UpdateUserPreferences(context, TheServiceEnvironment());
}

UserPreferences ReadUserPreferences(const std::string& replyPath) {
    return ReadUserPreferences(ReplyDocument::FromFile(replyPath));
}

UserPreferences ReadUserPreferences(const ReplyDocument& reply) {
    UserPreferences p;
    // Every word of the reply counts without regard to ASCII case.
    const auto onOff = [](std::u16string_view v) {
        return EqualsIgnoreAsciiCase(v, u"ON");
    };
    // redirectToEmail makes the same test as onOff; pdfFormat is true only for "PDF", so "TIFF",
    // an empty value or any other value reads as false.
    p.redirectToEmail = EqualsIgnoreAsciiCase(
        Read(reply, u"API_RESULT/GET_USER_PREFERENCES/REDIRECTION_TO_EMAIL"), u"ON");
    p.pdfFormat = EqualsIgnoreAsciiCase(
        Read(reply, u"API_RESULT/GET_USER_PREFERENCES/REDIRECTION_FILE_FORMAT"), u"PDF");
    p.smsAlert = onOff(Read(reply, u"API_RESULT/GET_USER_PREFERENCES/SMS_ALERT"));
    p.emailAlert = onOff(Read(reply, u"API_RESULT/GET_USER_PREFERENCES/EMAIL_ALERT"));
    p.faxHeader = Read(reply, u"API_RESULT/GET_USER_PREFERENCES/FAX_HEADER_STRING");
    // An exact match on "1": "true" or " 1" reads as not editable.
    p.faxHeaderEditable =
        Read(reply, u"API_RESULT/GET_USER_PREFERENCES/FAX_HEADER_EDITABLE") == u"1";
    p.smsNumber = Read(reply, u"API_RESULT/GET_USER_PREFERENCES/SMS_NUMBER");
    return p;
}

bool ReplyResultIsZero(const std::string& replyPath, std::u16string_view section) {
    return ReplyResultIsZero(ReplyDocument::FromFile(replyPath), section);
}

// The query is built from section; for example, "UPDATE_USER_PREFERENCES" gives
// "API_RESULT/UPDATE_USER_PREFERENCES/RESULT".
bool ReplyResultIsZero(const ReplyDocument& reply, std::u16string_view section) {
    return EqualsIgnoreAsciiCase(Read(reply, u"API_RESULT/" + std::u16string(section) + u"/RESULT"),
                                 u"0");
}

bool ApplyAccountUpdate(FaxSession& session, AccountCommand command, std::u16string_view newValue,
                        const std::string& replyPath) {
    return ApplyAccountUpdate(session, command, newValue, ReplyDocument::FromFile(replyPath));
}

bool ApplyAccountUpdate(FaxSession& session, AccountCommand command, std::u16string_view newValue,
                        const ReplyDocument& reply) {
    // The session stays untouched unless the service reported RESULT 0, so a refused change keeps
    // the old login in use.
    if (!ReplyResultIsZero(reply, u"UPDATE_USER_PREFERENCES")) {
        return false;
    }
    // SavePreferences changes nothing that the session keeps, so for it only the reply's verdict
    // is returned.
    if (command == AccountCommand::ChangeEmail) {
        session.userName = Cut(newValue);
    } else if (command == AccountCommand::ChangePassword) {
        session.userPassword = Cut(newValue);
    }
    return true;
}

std::u16string ChangeEmailBody(const FaxSession& s, std::u16string_view newEmail) {
    std::u16string body = AccountBodyStart(s, kWideBodyCapacity);
    AppendFormField(body, kWideBodyCapacity, u"newEmail", Cut(newEmail));
    return body;
}

std::u16string ChangePasswordBody(const FaxSession& s, std::u16string_view newPassword) {
    std::u16string body = AccountBodyStart(s, kWideBodyCapacity);
    AppendFormField(body, kWideBodyCapacity, u"newPassword", Cut(newPassword));
    return body;
}

std::u16string SavePreferencesBody(const FaxSession& s, const UserPreferences& form) {
    std::u16string body = AccountBodyStart(s, kWideBodyCapacity);
    // The header goes into the body only when the preferences allow editing it.
    if (form.faxHeaderEditable) {
        AppendFormField(body, kWideBodyCapacity, u"faxHeader", Cut(form.faxHeader));
    }
    AppendFormField(body, kWideBodyCapacity, u"redirectToEmail",
                    form.redirectToEmail ? u"ON" : u"OFF");
    AppendFormField(body, kWideBodyCapacity, u"redirectFileFormat",
                    form.pdfFormat ? u"PDF" : u"TIFF");
    AppendFormField(body, kWideBodyCapacity, u"smsAlert", form.smsAlert ? u"ON" : u"OFF");
    // The e-mail alert is sent only while faxes are not redirected to e-mail.
    if (!form.redirectToEmail) {
        AppendFormField(body, kWideBodyCapacity, u"emailAlert", form.emailAlert ? u"ON" : u"OFF");
    }
    AppendFormField(body, kWideBodyCapacity, u"smsNumber", Cut(form.smsNumber));
    return body;
}

} // namespace lumi
