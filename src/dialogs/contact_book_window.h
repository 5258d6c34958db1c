#pragma once

#include "core/app_context.h"
#include "core/contact_book.h"
#include "core/language_table.h"
#include "service/service_environment.h"

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace lumi {

// The contact book (resource 112): the contacts of the settings file with a tick each and an edit
// and a delete mark. Send (1075) appends the ticked numbers, each with a line feed, to the text
// that the session's handOff names when the window opens, and ends with 1075; Apply (1078) writes
// the list back, or tells why it could not (QMessageBox "contactBookNotSaved") and stays enabled;
// Sync (1079) replaces book and list with the service's address book through the Updating window;
// Close (1029) or Esc (2) end without touching the file, dropping what was not applied. "Add new
// contact" (1077) shows only with SHOW_ADVANCED 1. F2 and Delete, and the list's context menu
// ("editContact", "deleteContact"), do the edit and delete marks' work on the current row.
// Without a session exec() returns 2 at once.
class ContactBookWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSent = 1075;
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;
    // Columns of the list: the number with its tick, the name, then the two marks.
    static constexpr int kNumberColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kEditColumn = 2;
    static constexpr int kDeleteColumn = 3;

    // env is the environment the service operations run in (its buffer holds the sync's reply).
    ContactBookWindow(AppContext& context, QWidget* owner,
                      ServiceEnvironment& env = TheServiceEnvironment(),
                      LanguageTable& table = TheLanguageTable());

    int exec() override;
    void reject() override;

    // Appends a row (row -1) or replaces the two texts of a row, keeping its tick and marks.
    void PutContactRow(std::u16string_view number, std::u16string_view name, int row);

private:
    void NameMarks(QTreeWidgetItem& item) const;
    void LoadContactBook();
    void CollectCheckedNumbers();
    void SaveContactBook();
    void sync();
    void addContact();
    void editRow(int row);
    void deleteRow(int row);
    void rowClicked(int row, int column);
    std::vector<Contact> listedContacts() const;
    void enableApply(bool enabled);
    QTreeWidget* list() const;

    AppContext& context_;
    FaxSession* session_;
    ServiceEnvironment& env_;
    LanguageTable& table_;
    std::u16string* sink_ = nullptr;
};

} // namespace lumi
