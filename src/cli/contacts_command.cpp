/*
 * Handles the "contacts" command. "list" reads the contact book straight from the settings file.
 * "add", "edit" and "remove" read the book, change it by one edit and write it back. "sync" asks
 * the service for its address book under the updating window, then hands the buffered bytes to
 * StoreAddressBook, which prints each row through a PrintedContactList. RunContactsCommand picks
 * the branch from the first argument, and each branch takes the settings path from a CliRecords.
 */
#include "cli/contacts_command.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/terminal_window.h"
#include "core/contact_book.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "service/address_book.h"

#include <charconv>
#include <iostream>
#include <optional>

namespace lumi::cli {

namespace {

// The contact list of the terminal: rows printed as they are added.
class PrintedContactList : public ContactList {
public:
    // Rows are printed as they come, so there is nothing on the terminal to take back.
    void removeAll() override {}
    // Each contact becomes one line of number, a tab and name. The leading int is not used.
    void appendContact(int, std::u16string_view number, std::u16string_view name) override {
        std::cout << Utf16ToUtf8(number) << "\t" << Utf16ToUtf8(name) << "\n";
        ++rows;
    }
    // Number of contacts printed so far.
    int rows = 0;
};

// Walks CONTACT_BOOK's keys fax1/id1/name1, fax2/id2/name2 and so on from n = 1, and stops at the
// first n that has neither a fax nor an id. If the settings cannot be loaded, doc is empty, the
// loop never runs and the book is reported empty. Always returns 0.
int List(const AppContext& context) {
    const auto doc = ProfileLoad(context.configPath);
    int shown = 0;
    for (int n = 1; doc; ++n) {
        const std::u16string i = ToDecimal(n);
        const auto fax = doc->get(u"CONTACT_BOOK", u"fax" + i);
        const auto id = doc->get(u"CONTACT_BOOK", u"id" + i);
        // An entry with an id but no fax is passed over without ending the walk. For example, with
        // fax1 set, fax2 empty but id2 set, and nothing at 3: row 1 is printed, row 2 is skipped
        // and the walk stops at 3.
        if ((!fax || fax->empty()) && (!id || id->empty())) {
            break;
        }
        if (fax && !fax->empty()) {
            std::cout << Utf16ToUtf8(*fax) << "\t"
                      << Utf16ToUtf8(doc->get(u"CONTACT_BOOK", u"name" + i).value_or(u"")) << "\n";
            ++shown;
        }
    }
    // Goes to standard error so that standard output holds only contact rows.
    if (shown == 0) {
        std::cerr << "(the contact book is empty)\n";
    }
    return 0;
}

constexpr std::string_view kUsage =
    "usage: lumidesk-cli contacts list|sync\n"
    "       lumidesk-cli contacts add NUMBER [NAME]\n"
    "       lumidesk-cli contacts edit INDEX NUMBER [NAME]   (a name left out stays)\n"
    "       lumidesk-cli contacts remove INDEX\n"
    "         INDEX counts the contacts from 1 in the order of the book\n";

int Usage(const std::string& problem = {}) {
    return WrongUse(kUsage, problem);
}

// A contact's place in the book from its number counted from 1; nothing for anything else.
std::optional<std::size_t> ParseIndex(const std::string& text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign, space or trailing text, and 0 is refused because INDEX counts from
    // 1. "3" gives place 2; "0", "-1", "3x" and "" give nothing.
    if (error != std::errc() || stop != end || value == 0) {
        return std::nullopt;
    }
    return value - 1;
}

// Changes the book by one edit and writes it back as the contact book's Apply does.
int Change(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    CliRecords r;
    // The book is read before the verb and argument count are checked, so a wrong use still reads
    // the settings file first.
    std::vector<Contact> book = ReadContactBook(r.context.configPath.view());
    bool changed = false;
    // With no NAME the contact is added with an empty name.
    if (verb == "add" && (args.size() == 2 || args.size() == 3)) {
        changed = AddContact(book, Utf8ToUtf16(args[1]),
                             args.size() == 3 ? Utf8ToUtf16(args[2]) : std::u16string());
    } else if (verb == "edit" && (args.size() == 3 || args.size() == 4)) {
        const auto index = ParseIndex(args[1]);
        // The name is held here so the string_view handed to EditContact stays valid for the call.
        // With no NAME, nullopt is passed, which the usage text describes as keeping the old name.
        const std::u16string name = args.size() == 4 ? Utf8ToUtf16(args[3]) : std::u16string();
        // An index that does not parse short-circuits, so changed stays false and EditContact is
        // not called.
        changed = index && EditContact(book, *index, Utf8ToUtf16(args[2]),
                                       args.size() == 4 ? std::optional<std::u16string_view>(name)
                                                        : std::nullopt);
    } else if (verb == "remove" && args.size() == 2) {
        const auto index = ParseIndex(args[1]);
        changed = index && RemoveContact(book, *index);
    } else {
        return Usage();
    }
    // One message covers every refusal (bad or out-of-range index, empty number) and gives the
    // book's size so the user can pick a valid INDEX.
    if (!changed) {
        return Fail(1, "no such contact, or an empty number (the book has " +
                           std::to_string(book.size()) + " contacts)");
    }
    // The file is written only when the edit changed the book.
    if (const ContactBookWrite written = ApplyContactBook(r.context.configPath.view(), book);
        !written.written) {
        return Fail(1, "the settings file could not be written: " +
                           Utf16ToUtf8(r.context.configPath.view()) + ": " + written.cause);
    }
    return 0;
}

} // namespace

int RunContactsCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    if (args.empty()) {
        return Usage();
    }
    // The editing verbs are sent on before the argument count check below, because they take more
    // than one argument.
    if (args[0] == "add" || args[0] == "edit" || args[0] == "remove") {
        return Change(args);
    }
    if (args[0] != "list" && args[0] != "sync") {
        return Usage(NotTaken(args[0]));
    }
    // "list" and "sync" take nothing after the verb.
    if (args.size() != 1) {
        return Usage(NotTaken(args[1]));
    }
    CliRecords r;
    if (args[0] == "list") {
        return List(r.context);
    }
    // The exit status follows the delivery. The buffer's bytes are still handed to
    // StoreAddressBook and printed whether or not delivery succeeded.
    const bool delivered = RunUnderUpdatingWindow(r, RequestAddressBook);
    ServiceEnvironment& env = TheServiceEnvironment();
    PrintedContactList list;
    StoreAddressBook(&list, &r.context, env.buffer->bytes());
    return delivered ? 0 : 1;
}

} // namespace lumi::cli
