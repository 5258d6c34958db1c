#include "cli/contacts_command.h"

#include "cli/cli_service.h"
#include "cli/terminal_window.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "service/address_book.h"

#include <iostream>

namespace lumi::cli {

namespace {

// The contact list of the terminal: rows printed as they are added.
class PrintedContactList : public ContactList {
public:
    void removeAll() override {}
    void appendContact(int, std::u16string_view number, std::u16string_view name) override {
        std::cout << Utf16ToUtf8(number) << "\t" << Utf16ToUtf8(name) << "\n";
        ++rows;
    }
    int rows = 0;
};

int List(const AppContext& context) {
    const auto doc = ProfileLoad(context.configPath);
    int shown = 0;
    for (int n = 1; doc; ++n) {
        const std::u16string i = ToDecimal(n);
        const auto fax = doc->get(u"CONTACT_BOOK", u"fax" + i);
        const auto id = doc->get(u"CONTACT_BOOK", u"id" + i);
        if ((!fax || fax->empty()) && (!id || id->empty())) {
            break;
        }
        if (fax && !fax->empty()) {
            std::cout << Utf16ToUtf8(*fax) << "\t"
                      << Utf16ToUtf8(doc->get(u"CONTACT_BOOK", u"name" + i).value_or(u"")) << "\n";
            ++shown;
        }
    }
    if (shown == 0) {
        std::cerr << "(the contact book is empty)\n";
    }
    return 0;
}

} // namespace

int RunContactsCommand(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "list" && args[0] != "sync")) {
        std::cerr << "usage: lumidesk-cli contacts list|sync\n";
        return 2;
    }
    CliRecords r;
    if (args[0] == "list") {
        return List(r.context);
    }
    const bool delivered = RunUnderUpdatingWindow(r, RequestAddressBook);
    ServiceEnvironment& env = TheServiceEnvironment();
    PrintedContactList list;
    StoreAddressBook(&list, &r.context, env.buffer->bytes());
    return delivered ? 0 : 1;
}

} // namespace lumi::cli
