// The account window's service operations and the address-book sync.

#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "service/address_book.h"
#include "service/reply_file.h"
#include "service/user_preferences.h"
#include "service_fixture.h"

namespace lumi::test {
namespace {

using AccountTest = ServiceTest;

// Gives the session a fake progress window, owned by the caller's slot, and points the status text
// at the status-line control, so the service shows its title and result there. The slot keeps the
// window alive while the session holds only a raw pointer to it.
FakeWindow& OpenUpdatingWindow(ServiceTest&, FaxSession& s, std::unique_ptr<FakeWindow>& slot) {
    slot = std::make_unique<FakeWindow>(s, u"");
    s.progressWindow = slot.get();
    s.progressText = updating_control::kStatusLine;
    return *slot;
}

// After a successful fetch, the title is message 59 and the status line reads "OK". The
// preferences are then read back from the result file the service wrote. The request sent from
// buffer_ must contain the GET_USER_PREFERENCES element.
TEST_F(AccountTest, GetUserPreferencesDeliversTheSettings) {
    StartService();
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_TRUE(GetUserPreferences(&context_, env_));
    EXPECT_EQ(w.title, Lang(59));
    EXPECT_EQ(w.text(updating_control::kStatusLine), u"OK");
    const UserPreferences p = ReadUserPreferences(*ResultFilePath());
    EXPECT_FALSE(p.redirectToEmail);
    EXPECT_TRUE(p.pdfFormat); // "pdf" without regard to case
    EXPECT_TRUE(p.smsAlert);
    EXPECT_FALSE(p.emailAlert);
    EXPECT_EQ(p.faxHeader, u"Tester & Co");
    EXPECT_TRUE(p.faxHeaderEditable);
    EXPECT_EQ(p.smsNumber, u"+15550199");
    EXPECT_NE(buffer_->text().find("<GET_USER_PREFERENCES>"), std::string_view::npos);
}

// One failing fetch: the fault configuration for the service, the login to use, and which Lang
// message the status line must show.
struct FailureCase {
    const char* name;
    std::string config;
    const char16_t* user;
    const char16_t* password;
    int messageString; // 0: "OK"
};

// Names the case in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesFailureTest : public ServiceTest,
                               public ::testing::WithParamInterface<FailureCase> {};

// Starts the service with the case's faults and login. The fetch must fail and leave the case's
// message on the status line.
TEST_P(PreferencesFailureTest, FailureShowsTheErrorsMessage) {
    StartService(GetParam().config);
    session_.userName = GetParam().user;
    session_.userPassword = GetParam().password;
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_FALSE(GetUserPreferences(&context_, env_));
    EXPECT_EQ(w.text(updating_control::kStatusLine),
              GetParam().messageString ? Lang(GetParam().messageString) : u"OK");
}

// A wrong password and a locked account each have their own message. An empty reply, a non-zero
// RESULT without an ERROR, and an ERROR of 0 without any RESULT all give message 140.
INSTANTIATE_TEST_SUITE_P(
    Failures, PreferencesFailureTest,
    ::testing::Values(FailureCase{"wrong_password", "{}", u"tester@example.test", u"nope", 84},
                      FailureCase{"empty_reply",
                                  R"({"faults": [{"action": "*", "kind": "empty"}]})",
                                  u"tester@example.test", u"secret-1", 140},
                      FailureCase{"locked", "{}", u"locked@example.test", u"secret-1", 85},
                      // Replies that do not say success are no success, and say nothing better.
                      FailureCase{"result_not_zero_without_error",
                                  R"({"faults": [{"action": "get_user_preferences", "kind": "raw",
                                      "body": "<API_RESULT><GET_USER_PREFERENCES><RESULT>1</RESULT></GET_USER_PREFERENCES></API_RESULT>"}]})",
                                  u"tester@example.test", u"secret-1", 140},
                      FailureCase{"no_result",
                                  R"({"faults": [{"action": "get_user_preferences", "kind": "raw",
                                      "body": "<API_RESULT><ERROR>0</ERROR></API_RESULT>"}]})",
                                  u"tester@example.test", u"secret-1", 140}),
    [](const auto& info) { return std::string(info.param.name); });

// An account or address-book operation that gets no reply names the cause; nothing in a reply
// that never came reads as the service's answer.
struct UnansweredCase {
    // The call under test. It takes the same context and environment as GetUserPreferences,
    // UpdateUserPreferences and RequestAddressBook.
    const char* name;
    bool (*operation)(AppContext*, ServiceEnvironment&);
};

void PrintTo(const UnansweredCase& c, std::ostream* os) {
    *os << c.name;
}

class UnansweredOperationTest : public ServiceTest,
                                public ::testing::WithParamInterface<UnansweredCase> {};

// Points the session at a loopback port the fixture reports as closed, so no reply ever arrives. A
// save body is loaded into buffer_ for the update case. Every operation must fail with the text
// that GetLangString builds from messages 130 and 132.
TEST_P(UnansweredOperationTest, TheCauseIsTheMessage) {
    session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    buffer_->setWideText(SavePreferencesBody(session_, UserPreferences{}));
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_FALSE(GetParam().operation(&context_, env_));
    EXPECT_EQ(w.text(updating_control::kStatusLine), GetLangString(table_, 130, Lang(132)));
}

// None of the lambdas captures anything, so each converts to the plain function pointer the case
// holds.
INSTANTIATE_TEST_SUITE_P(Operations, UnansweredOperationTest,
                         ::testing::Values(UnansweredCase{"get_preferences",
                                                          [](AppContext* c, ServiceEnvironment& e) {
                                                              return GetUserPreferences(c, e);
                                                          }},
                                           UnansweredCase{"update_preferences",
                                                          [](AppContext* c, ServiceEnvironment& e) {
                                                              return UpdateUserPreferences(c, e);
                                                          }},
                                           UnansweredCase{"address_book",
                                                          [](AppContext* c, ServiceEnvironment& e) {
                                                              return RequestAddressBook(c, e);
                                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A successful email change is saved and applied, so the session's user name becomes the new
// address. The second fetch then logs in with that address and must succeed.
TEST_F(AccountTest, ChangedLoginIsUsedFromThenOn) {
    StartService();
    OpenUpdatingWindow(*this, session_, window_);
    buffer_->setWideText(ChangeEmailBody(session_, u"renamed@example.test"));
    EXPECT_TRUE(UpdateUserPreferences(&context_, env_));
    // The account window stores the reply again after the window and reads it from there.
    const auto path = SaveReply(buffer_->text());
    ASSERT_TRUE(path);
    EXPECT_TRUE(
        ApplyAccountUpdate(session_, AccountCommand::ChangeEmail, u"renamed@example.test", *path));
    EXPECT_EQ(session_.userName, u"renamed@example.test");
    EXPECT_TRUE(GetUserPreferences(&context_, env_));
}

// A too-short password is refused with message 77. Applying the refused reply must also fail and
// leave the old password in the session.
TEST_F(AccountTest, RefusedChangeLeavesTheSessionAlone) {
    StartService();
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    buffer_->setWideText(ChangePasswordBody(session_, u"short"));
    EXPECT_FALSE(UpdateUserPreferences(&context_, env_));
    EXPECT_EQ(w.text(updating_control::kStatusLine), Lang(77));
    EXPECT_FALSE(ApplyAccountUpdate(session_, AccountCommand::ChangePassword, u"short",
                                    *SaveReply(buffer_->text())));
    EXPECT_EQ(session_.userPassword, u"secret-1");
}

// Preferences saved through an update must come back from the next fetch. pdfFormat is never set
// in p, so it must read back false.
TEST_F(AccountTest, SavedPreferencesAreKeptByTheService) {
    StartService();
    OpenUpdatingWindow(*this, session_, window_);
    UserPreferences p;
    p.redirectToEmail = true;
    p.faxHeaderEditable = true;
    p.faxHeader = u"New header";
    p.smsNumber = u"+15550123";
    buffer_->setWideText(SavePreferencesBody(session_, p));
    EXPECT_TRUE(UpdateUserPreferences(&context_, env_));
    EXPECT_TRUE(GetUserPreferences(&context_, env_));
    const UserPreferences back = ReadUserPreferences(*ResultFilePath());
    EXPECT_TRUE(back.redirectToEmail);
    EXPECT_FALSE(back.pdfFormat);
    EXPECT_EQ(back.faxHeader, u"New header");
    EXPECT_EQ(back.smsNumber, u"+15550123");
}

// One preferences reply's inner elements, and the three flags ReadUserPreferences must derive from
// them.
struct PreferenceReadCase {
    const char* name;
    const char* elements;
    bool pdf;
    bool editable;
    bool redirect;
};

// Names the case in test listings.
void PrintTo(const PreferenceReadCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferenceReadTest : public ServiceTest,
                           public ::testing::WithParamInterface<PreferenceReadCase> {};

// Wraps the elements in a GET_USER_PREFERENCES reply with RESULT 0 and writes it to a work file.
// ReadUserPreferences then parses that file directly, with no service involved.
TEST_P(PreferenceReadTest, ValuesAsTheAccountWindowAppliesThem) {
    const std::string path = Work("reply.xml");
    WriteFileAtomically(path, std::string("<API_RESULT><GET_USER_PREFERENCES><RESULT>0</RESULT>") +
                                  GetParam().elements + "</GET_USER_PREFERENCES></API_RESULT>");
    const UserPreferences p = ReadUserPreferences(path);
    EXPECT_EQ(p.pdfFormat, GetParam().pdf);
    EXPECT_EQ(p.faxHeaderEditable, GetParam().editable);
    EXPECT_EQ(p.redirectToEmail, GetParam().redirect);
}

// "pdf" counts as PDF and "TIFF" does not. Editable needs "1", since "true" reads as false.
// Redirection accepts "on". Empty or absent elements give false.
INSTANTIATE_TEST_SUITE_P(
    Replies, PreferenceReadTest,
    ::testing::Values(PreferenceReadCase{"pdf_lower",
                                         "<REDIRECTION_FILE_FORMAT>pdf</REDIRECTION_FILE_FORMAT>"
                                         "<FAX_HEADER_EDITABLE>1</FAX_HEADER_EDITABLE>"
                                         "<REDIRECTION_TO_EMAIL>on</REDIRECTION_TO_EMAIL>",
                                         true, true, true},
                      PreferenceReadCase{"tiff",
                                         "<REDIRECTION_FILE_FORMAT>TIFF</REDIRECTION_FILE_FORMAT>"
                                         "<FAX_HEADER_EDITABLE>0</FAX_HEADER_EDITABLE>",
                                         false, false, false},
                      PreferenceReadCase{"empty_and_true",
                                         "<REDIRECTION_FILE_FORMAT></REDIRECTION_FILE_FORMAT>"
                                         "<FAX_HEADER_EDITABLE>true</FAX_HEADER_EDITABLE>",
                                         false, false, false},
                      PreferenceReadCase{"missing", "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the rows StoreAddressBook hands to the list and counts the removeAll calls, so a test
// can tell a replaced list from one left untouched.
class FakeContactList : public ContactList {
public:
    void removeAll() override {
        rows.clear();
        ++removals;
    }
    void appendContact(int index, std::u16string_view number, std::u16string_view name) override {
        // Each appended index must equal the current row count. Rows must therefore follow on from
        // whatever the list already holds, starting at 0 after a removeAll.
        EXPECT_EQ(index, static_cast<int>(rows.size()));
        rows.emplace_back(number, name);
    }
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    int removals = 0;
};

class AddressBookTest : public ServiceTest {
protected:
    // Reads one CONTACT_BOOK key from the profile at context_.configPath. An unloadable profile
    // and a missing key both give nullopt.
    std::optional<std::u16string> Book(const std::u16string& key) {
        const auto doc = ProfileLoad(context_.configPath);
        return doc ? doc->get(u"CONTACT_BOOK", key) : std::nullopt;
    }
    // Writes a book of entries contacts numbered from 1. Each gets fax "+4930" plus its number and
    // name "Old" plus its number, alongside an OPTIONS entry a sync must keep. The final assertion
    // confirms the write: entry 1 has fax "+49301".
    void WriteOldBook(int entries) {
        ASSERT_TRUE(ApplicationDataFolder(true));
        ASSERT_TRUE(ProfileEdit(context_.configPath, [&](ProfileDocument& doc) {
            doc.set(u"OPTIONS", u"TIMEOUT", std::u16string_view(u"10000"));
            for (int n = 1; n <= entries; ++n) {
                const std::u16string i = ToDecimal(n);
                doc.set(u"CONTACT_BOOK", u"fax" + i, std::u16string_view(u"+4930" + i));
                doc.set(u"CONTACT_BOOK", u"name" + i, std::u16string_view(u"Old " + i));
                if (n != 1) { // the first old entry has a number but no id
                    doc.set(u"CONTACT_BOOK", u"id" + i, std::u16string_view(i));
                }
            }
        }));
        ASSERT_EQ(Book(u"fax1"), u"+49301");
    }
    FakeContactList list_;
};

// The service returns two contacts with numbers, so fax1 and fax2 are rewritten with them. Every
// old key from index 3 up must be gone, and the list is emptied and refilled with the same two
// rows in order.
TEST_F(AddressBookTest, SyncReplacesTheBookAndSkipsContactsWithoutNumber) {
    StartService();
    WriteOldBook(5);
    list_.rows = {{u"old", u"row"}};
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_TRUE(RequestAddressBook(&context_, env_));
    EXPECT_EQ(w.title, Lang(74));
    EXPECT_EQ(w.text(updating_control::kStatusLine), u"OK");
    StoreAddressBook(&list_, &context_, buffer_->text());

    EXPECT_EQ(Book(u"fax1"), u"+15550107");
    EXPECT_EQ(Book(u"name1"), u"Seven");
    EXPECT_EQ(Book(u"id1"), u"7");
    EXPECT_EQ(Book(u"fax2"), u"+15550109");
    EXPECT_EQ(Book(u"name2"), u"Nine");
    EXPECT_EQ(Book(u"id2"), u"9");
    for (const char16_t* gone : {u"fax3", u"name3", u"id3", u"fax4", u"id5", u"name5"}) {
        EXPECT_FALSE(Book(gone).has_value()) << Utf16ToUtf8(gone);
    }
    EXPECT_EQ(list_.rows, (std::vector<std::pair<std::u16string, std::u16string>>{
                              {u"+15550107", u"Seven"}, {u"+15550109", u"Nine"}}));
    // Other sections stay.
    const auto doc = ProfileLoad(context_.configPath);
    EXPECT_EQ(doc->get(u"OPTIONS", u"TIMEOUT"), u"10000");
}

// A wrong password fails the request with message 84. Storing what came back must leave the
// profile and the list as they were, with removeAll never called.
TEST_F(AddressBookTest, RefusedRequestChangesNothing) {
    StartService();
    WriteOldBook(2);
    list_.rows = {{u"+493012", u"Old"}};
    session_.userPassword = u"wrong";
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_FALSE(RequestAddressBook(&context_, env_));
    EXPECT_EQ(w.text(updating_control::kStatusLine), Lang(84));
    StoreAddressBook(&list_, &context_, buffer_->text());
    EXPECT_EQ(Book(u"fax1"), u"+49301");
    EXPECT_EQ(Book(u"id2"), u"2");
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_EQ(list_.removals, 0);
}

// Replies of an account change or an address-book sync that do not say success: a failure with a
// message, the session and the contact book as they were.
struct SilentReplyCase {
    // action is the service action the fault applies to. body is the raw reply text the service
    // returns for it.
    const char* name;
    const char* action;
    const char* body;
};

void PrintTo(const SilentReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentReplyTest : public AddressBookTest,
                        public ::testing::WithParamInterface<SilentReplyCase> {};

// The fault configuration is built by pasting action and body into a JSON template, so bodies must
// not contain a double quote. A book-sync case requests and stores the book; any other case sends
// and applies a password change. Either way the status line shows message 140 and nothing changes.
TEST_P(SilentReplyTest, IsAFailureThatChangesNothing) {
    const SilentReplyCase& c = GetParam();
    StartService(std::string(R"({"faults": [{"action": ")") + c.action +
                 R"(", "kind": "raw", "body": ")" + c.body + R"("}]})");
    WriteOldBook(2);
    list_.rows = {{u"+493012", u"Old"}};
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    if (std::string(c.action) == "update_address_book") {
        EXPECT_FALSE(RequestAddressBook(&context_, env_));
        StoreAddressBook(&list_, &context_, buffer_->text());
    } else {
        buffer_->setWideText(ChangePasswordBody(session_, u"renewed-1"));
        EXPECT_FALSE(UpdateUserPreferences(&context_, env_));
        EXPECT_FALSE(ApplyAccountUpdate(session_, AccountCommand::ChangePassword, u"renewed-1",
                                        *SaveReply(buffer_->text())));
    }
    EXPECT_EQ(w.text(updating_control::kStatusLine), Lang(140));
    EXPECT_EQ(session_.userPassword, u"secret-1");
    EXPECT_EQ(Book(u"fax1"), u"+49301");
    EXPECT_EQ(Book(u"id2"), u"2");
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_EQ(list_.removals, 0);
}

// A reply fails when RESULT is missing or non-zero, or when the document is bare; an ERROR of 0 on
// its own is not enough.
INSTANTIATE_TEST_SUITE_P(
    Replies, SilentReplyTest,
    ::testing::Values(
        SilentReplyCase{"book_without_result", "update_address_book",
                        "<API_RESULT><ERROR>0</ERROR><GET_ADDRESS_BOOK><CONTACT><ID>1</ID>"
                        "<NUMBER>+15550100</NUMBER><NAME>New</NAME></CONTACT></GET_ADDRESS_BOOK>"
                        "</API_RESULT>"},
        SilentReplyCase{"book_bare_document", "update_address_book", "<API_RESULT/>"},
        SilentReplyCase{"book_result_not_zero_without_error", "update_address_book",
                        "<API_RESULT><GET_ADDRESS_BOOK><RESULT>1</RESULT></GET_ADDRESS_BOOK>"
                        "</API_RESULT>"},
        SilentReplyCase{"update_result_not_zero_without_error", "update_user_preferences",
                        "<API_RESULT><ERROR>0</ERROR><UPDATE_USER_PREFERENCES><RESULT>2</RESULT>"
                        "</UPDATE_USER_PREFERENCES></API_RESULT>"},
        SilentReplyCase{"update_without_result", "update_user_preferences",
                        "<API_RESULT><ERROR>0</ERROR></API_RESULT>"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty reply fails with message 140. Storing it keeps the old book and never clears the list.
TEST_F(AddressBookTest, EmptyReplyIsUnreadableAndStoresNothing) {
    StartService(R"({"faults": [{"action": "update_address_book", "kind": "empty"}]})");
    WriteOldBook(1);
    FakeWindow& w = OpenUpdatingWindow(*this, session_, window_);
    EXPECT_FALSE(RequestAddressBook(&context_, env_));
    EXPECT_EQ(w.text(updating_control::kStatusLine), Lang(140));
    StoreAddressBook(&list_, &context_, buffer_->text());
    EXPECT_EQ(Book(u"fax1"), u"+49301");
    EXPECT_EQ(list_.removals, 0);
}

// No service is started here, because StoreAddressBook works from the given text alone. A
// successful reply with no CONTACT elements still replaces the book: every old key goes, and the
// list is cleared exactly once.
TEST_F(AddressBookTest, ReplyWithoutContactsEmptiesTheBook) {
    WriteOldBook(3);
    list_.rows = {{u"a", u"b"}};
    StoreAddressBook(&list_, &context_,
                     "<API_RESULT><ERROR>0</ERROR><GET_ADDRESS_BOOK><RESULT>0</RESULT>"
                     "</GET_ADDRESS_BOOK></API_RESULT>");
    for (const char16_t* gone : {u"fax1", u"name1", u"fax2", u"id2", u"fax3", u"id3"}) {
        EXPECT_FALSE(Book(gone).has_value()) << Utf16ToUtf8(gone);
    }
    EXPECT_TRUE(list_.rows.empty());
    EXPECT_EQ(list_.removals, 1);
}

// 2500 contacts replace 1000 old ones. Keys are numbered in reply order, so contact 1000 gets id
// "1000" and name "N1000", and fax2500 is the last key written.
TEST_F(AddressBookTest, LargeBookReplacesALargeOldOne) {
    WriteOldBook(1000);
    std::string reply = "<API_RESULT><GET_ADDRESS_BOOK><RESULT>0</RESULT>";
    for (int i = 1; i <= 2500; ++i) {
        const std::string n = std::to_string(i);
        reply += "<CONTACT><ID>" + n + "</ID><NUMBER>+1555" + n + "</NUMBER><NAME>N" + n +
                 "</NAME></CONTACT>";
    }
    reply += "</GET_ADDRESS_BOOK></API_RESULT>";
    StoreAddressBook(&list_, &context_, reply);
    EXPECT_EQ(list_.rows.size(), 2500u);
    EXPECT_EQ(Book(u"fax1"), u"+15551");
    EXPECT_EQ(Book(u"id1000"), u"1000");
    EXPECT_EQ(Book(u"name1000"), u"N1000");
    EXPECT_EQ(Book(u"fax2500"), u"+15552500");
    EXPECT_FALSE(Book(u"fax2501").has_value());
}

// The reply is encoded as little-endian UTF-16 behind an FF FE byte order mark, with each unit's
// low byte first. The non-ASCII name must reach the profile unchanged.
TEST_F(AddressBookTest, BookInUtf16IsStoredAsSent) {
    const std::u16string xml =
        u"<API_RESULT><GET_ADDRESS_BOOK><RESULT>0</RESULT><CONTACT><ID>1</ID>"
        u"<NUMBER>+1555</NUMBER><NAME>\u0416\u00e9</NAME></CONTACT></GET_ADDRESS_BOOK></"
        u"API_RESULT>";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : xml) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    StoreAddressBook(&list_, &context_, bytes);
    EXPECT_EQ(Book(u"name1"), u"\u0416\u00e9");
    EXPECT_EQ(list_.rows.size(), 1u);
}

// An 11-digit id keeps its first 9 characters. A 32-character number keeps its first 29. A
// 62-character name is cut to 59. A contact without an ID is dropped, so only two rows and two
// numbered entries remain.
TEST_F(AddressBookTest, ValuesAreCutToTheirFields) {
    const std::string name59(59, 'n');
    StoreAddressBook(&list_, &context_,
                     "<API_RESULT><GET_ADDRESS_BOOK><RESULT>0</RESULT>"
                     "<CONTACT><ID>12345678901</ID><NUMBER>+1234567890123456789012345678901"
                     "</NUMBER><NAME>" +
                         name59 +
                         "</NAME></CONTACT>"
                         "<CONTACT><ID>2</ID><NUMBER>+1555</NUMBER><NAME>" +
                         name59 +
                         "xyz</NAME></CONTACT>"
                         "<CONTACT><NUMBER>+1666</NUMBER><NAME>no id ends</NAME></CONTACT>"
                         "</GET_ADDRESS_BOOK></API_RESULT>");
    EXPECT_EQ(Book(u"id1"), u"123456789");
    EXPECT_EQ(Book(u"fax1"), u"+1234567890123456789012345678");
    EXPECT_EQ(Book(u"name1"), Utf8ToUtf16(name59)); // 59 characters are stored whole
    EXPECT_EQ(Book(u"name2"), Utf8ToUtf16(name59));
    EXPECT_FALSE(Book(u"fax3").has_value());
    EXPECT_EQ(list_.rows.size(), 2u);
}

} // namespace
} // namespace lumi::test
