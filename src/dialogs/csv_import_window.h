#pragma once

#include "core/app_context.h"
#include "core/language_table.h"

#include <QDialog>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace lumi {

// The CSV import window (resource 114): lists the fields of the first line of the CSV text that
// the session's handOff names, split by the delimiter of edit 1084 or a tab (box 1088), and lets
// the user tick the one field that holds the fax number. OK (1) stores the delimiter in the session
// and ends with 1 once a field is ticked; Cancel (1029) or Esc (2) end with their id, keeping what
// Refresh and the tab box did to the delimiter. Without a session exec() returns 2 at once.
class CsvImportWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAccepted = 1;
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;

    CsvImportWindow(AppContext& context, QWidget* owner, LanguageTable& table = TheLanguageTable());

    int exec() override;
    void reject() override;

    // The ticked field, counting from 1; nothing when no row is ticked.
    std::optional<int> ChosenCsvField() const;

private:
    void ListCsvFields();
    void keepOneTick(QTreeWidgetItem* changed);
    void tabToggled(bool ticked);
    void accept() override;
    QTreeWidget* list() const;

    FaxSession* session_;
    LanguageTable& table_;
    const std::u16string* csvText_ = nullptr;
};

} // namespace lumi
