#pragma once

#include "core/app_context.h"
#include "core/language_table.h"

#include <QDialog>

namespace lumi {

// "Add new contact" (resource 111): a number and an optional name, exchanged through the
// session's faxId (number) and prebilling (name). Opening puts them into the edits and empties
// them; Add (1071) hands the edits' texts back through them; Close (1029) or Esc (2) leaves them
// empty. Without a session exec() returns 2 at once. Opened to change a contact, the window says
// so: it is titled "Edit contact" and 1071 reads "Save".
class AddContactWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAdded = 1071;
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;

    enum class Purpose { Add, Edit };

    AddContactWindow(AppContext& context, QWidget* owner, LanguageTable& table = TheLanguageTable(),
                     Purpose purpose = Purpose::Add);

    int exec() override;
    void reject() override;

private:
    void add();

    FaxSession* session_;
};

} // namespace lumi
