#pragma once

#include "core/app_context.h"
#include "service/service_environment.h"

#include <string_view>

namespace lumi {

// The list side of the contact book, as the contact book window (or the terminal) shows it.
class ContactList {
public:
    virtual ~ContactList() = default;
    virtual void removeAll() = 0;
    // Appends a row at index: the number as the item, the name as its first sub-item.
    virtual void appendContact(int index, std::u16string_view number, std::u16string_view name) = 0;
};

// Fetches the service's address book ("update_address_book"): sets the Updating window's title,
// posts the request, stores the reply and writes the result's message into the window's status
// line. True when the service delivered it (a readable reply without RESULT counts as delivered);
// the buffer then holds the reply. A reply that cannot be read fails with its own message.
bool RequestAddressBook(AppContext* context, ServiceEnvironment& env);
bool RequestAddressBook(AppContext* context);

// Replaces the CONTACT_BOOK section of the settings file and the rows of list with the contacts of
// reply (its bytes, parsed once), when its RESULT is "0"; otherwise changes nothing. The section is
// rewritten in one atomic step. list may be null.
void StoreAddressBook(ContactList* list, AppContext* context, std::string_view reply);

} // namespace lumi
