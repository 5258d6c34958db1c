#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "core/mass_fax_numbers.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTreeWidget;

namespace lumi {

// Lets the user pick a file of numbers, starting in a folder; nothing when the choice was
// cancelled.
using NumbersFileChooser =
    std::function<std::optional<QString>(QWidget& owner, const QString& startFolder)>;

// The open-file dialog for text and CSV files (object name "chooseNumbersFile").
std::optional<QString> ChooseNumbersFile(QWidget& owner, const QString& startFolder);

// The message that names entries that cannot be fax numbers, one a line, as they are shown (at
// most ten of them, and how many more there are).
QString UndialableNumbersMessage(LanguageTable& table, const QStringList& entries);

// The mass fax list (resource 113): destination numbers typed one by one, taken from the contact
// book, the clipboard or a text or CSV file, each listed once with its position and a delete mark.
// OK (1) writes them into this instance's numbers file, names it in the session's massFaxFile and
// ends with 1. A list with entries that cannot be fax numbers, or a file that cannot be written,
// keeps the window open with a message saying which or why (the bad entries selected); Cancel
// (1029) or Esc (2) end with their id and write nothing. The list starts from the numbers file that
// massFaxFile names. Without a session exec() returns 2 at once.
class MassFaxWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kConfirmed = 1;
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;
    static constexpr int kPositionColumn = 0;
    static constexpr int kNumberColumn = 1;
    static constexpr int kDeleteColumn = 2;

    MassFaxWindow(AppContext& context, QWidget* owner,
                  NumbersFileChooser chooseFile = &ChooseNumbersFile,
                  LanguageTable& table = TheLanguageTable());

    int exec() override;
    void reject() override;

    void AddTypedNumber();
    void AddNumbersFromClipboard();
    void AddNumbersFromContactBook();
    // From path when it names an existing file, else from a file the user chooses.
    void AddNumbersFromFile(const QString& path = {});

private:
    void SetUpMassFaxList();
    void addNumbers(const std::function<void(NumberList&)>& add);
    void deleteRow(int row);
    void WriteNumbersFile();
    bool markUndialableNumbers(const NumberList& numbers);
    void showMessage(const char* objectName, const QString& text);
    NumberList listedNumbers() const;
    QTreeWidget* list() const;

    AppContext& context_;
    FaxSession* session_;
    NumbersFileChooser chooseFile_;
    LanguageTable& table_;
};

} // namespace lumi
