#include "service/address_book.h"

#include "core/contact_book.h"
#include "core/fax_session.h"
#include "core/settings_store.h"
#include "platform/desktop_identity.h"
#include "platform/profile.h"
#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "service/service_post.h"
#include "service/user_preferences.h"

#include <unordered_map>
#include <vector>

namespace lumi {

namespace {

constexpr std::u16string_view kSection = u"CONTACT_BOOK";
constexpr std::size_t kValueWidth = 260;
constexpr std::size_t kIdWidth = 10;
constexpr std::size_t kNumberWidth = 30;
constexpr std::size_t kContactNameWidth = 60;

std::u16string Key(std::u16string_view prefix, int n) {
    return std::u16string(prefix) + ToDecimal(n);
}

std::u16string Lower(std::u16string_view key) {
    std::u16string lower(key);
    for (auto& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

} // namespace

bool RequestAddressBook(AppContext* context, ServiceEnvironment& env) {
    if (!context || !context->faxSession) {
        return false;
    }
    const FaxSession& s = *context->faxSession;
    std::u16string body;
    AppendFormField(body, kWideBodyCapacity, u"action", u"update_address_book");
    AppendFormField(body, kWideBodyCapacity, u"username", s.userName);
    AppendFormField(body, kWideBodyCapacity, u"password", s.userPassword);
    env.buffer->setWideText(body);
    WipeText(body); // it holds the password
    ShowOperationTitle(s, GetLangString(*env.language, 74));
    ImpersonateDesktopUser(); // "result.xml" is the desktop user's, whichever thread runs this
    const auto lock = LockResultFile();
    if (!ReplyCame(env, s, PostAndStore(env, s, env.buffer->wideText()))) {
        return false;
    }
    const ReplyDocument reply = ReplyDocument::FromBytes(env.buffer->bytes());
    if (!reply.readable()) {
        ShowOperationMessage(s, ResultMessage(*env.language, kUnreadableReply));
        return false;
    }

    // Only a RESULT of "0" delivers the book; a reply without one has delivered nothing.
    const bool ok = EqualsIgnoreAsciiCase(
        reply.text(u"API_RESULT/GET_ADDRESS_BOOK/RESULT", 0, kValueWidth), u"0");
    ShowOperationMessage(s, ResultMessage(*env.language, ok ? 0 : FailureCode(reply)));
    return ok;
}

bool RequestAddressBook(AppContext* context) {
    return RequestAddressBook(context, TheServiceEnvironment());
}

void StoreAddressBook(ContactList* list, AppContext* context, std::string_view reply) {
    if (!context) {
        return;
    }
    {
        const auto lock = LockResultFile();
        SaveReply(reply);
    }
    // Parsed once: a book of thousands of contacts is read value by value.
    const ReplyDocument document = ReplyDocument::FromBytes(reply);
    if (!document.readable() ||
        !EqualsIgnoreAsciiCase(document.text(u"API_RESULT/GET_ADDRESS_BOOK/RESULT", 0, kValueWidth),
                               u"0")) {
        return;
    }
    struct Contact {
        std::u16string id, number, name;
    };
    std::vector<Contact> contacts;
    for (int i = 0;; ++i) {
        Contact c{document.text(u"API_RESULT/GET_ADDRESS_BOOK/CONTACT/ID", i, kIdWidth), {}, {}};
        if (c.id.empty()) {
            break;
        }
        c.number = document.text(u"API_RESULT/GET_ADDRESS_BOOK/CONTACT/NUMBER", i, kNumberWidth);
        c.name = document.text(u"API_RESULT/GET_ADDRESS_BOOK/CONTACT/NAME", i, kContactNameWidth);
        if (!c.number.empty()) {
            contacts.push_back(std::move(c));
        }
    }

    // Under the settings file's lock, on the file as it is now: other programs write it too.
    UpdateSettings(context->configPath.view(), [&](ProfileDocument& doc) {
        // The section is read once and rewritten in one pass: books run to thousands of entries.
        std::unordered_map<std::u16string, std::u16string> old;
        for (auto& [key, value] : doc.entries(kSection)) {
            old.try_emplace(Lower(key), std::move(value));
        }
        const auto has = [&](const std::u16string& key) {
            const auto it = old.find(Lower(key));
            return it != old.end() && !BoundedText::Cut(it->second, kValueWidth).empty();
        };
        std::vector<ProfileDocument::Edit> edits;
        // The old book: entries from 1 on, until one has neither number nor id.
        for (int n = 1;; ++n) {
            const bool hasFax = has(Key(u"fax", n));
            if (hasFax) {
                edits.emplace_back(Key(u"fax", n), std::nullopt);
                edits.emplace_back(Key(u"name", n), std::nullopt);
            }
            const bool hasId = has(Key(u"id", n));
            if (hasId) {
                edits.emplace_back(Key(u"id", n), std::nullopt);
            }
            if (!hasFax && !hasId) {
                break;
            }
        }
        int written = 0;
        for (const Contact& c : contacts) {
            ++written;
            edits.emplace_back(Key(u"id", written), c.id);
            edits.emplace_back(Key(u"fax", written), c.number);
            edits.emplace_back(Key(u"name", written), c.name);
        }
        doc.setMany(kSection, edits);
        // The book as it now reads back is the service's: a later change shows against this.
        doc.set(kSection, kSyncedBookKey, ContactBookDigest(ContactBookOf(doc)));
    });

    if (list) {
        list->removeAll();
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            list->appendContact(static_cast<int>(i), contacts[i].number, contacts[i].name);
        }
    }
}

} // namespace lumi
