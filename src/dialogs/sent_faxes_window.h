#pragma once

#include "core/language_table.h"
#include "journal/sent_fax_journal.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QTreeView;
class QTreeWidget;

namespace lumi {

// What a resend takes from the journal: the kept document as it was sent, and the numbers. The
// program opens the main window on them; nothing is printed or converted again.
struct SentFaxResend {
    std::int64_t sendId = 0;
    std::string document;
    std::u16string title;
    std::vector<std::u16string> numbers;
    int pages = 0; // of the kept document, whose name does not tell them
    bool operator==(const SentFaxResend&) const = default;
};

// What the Sent faxes window calls outside itself.
struct SentFaxesServices {
    // Shows the kept document; returns at once. Empty: Preview stays disabled.
    std::function<void(QWidget& owner, const QString& document, const QString& name)> showPreview;
    // The file to save to, asked of the user; empty when the user cancelled. Empty function: the
    // desktop's save dialog.
    std::function<QString(QWidget& owner, const QString& suggested, const QString& filter)>
        chooseSaveFile;
};

// The sends of the journal as rows, newest first: date, title, recipients with their names,
// pages, state (with an icon that tells delivered, pending and failed apart) and cost.
class SentFaxesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Title, Recipients, Pages, State, Cost, ColumnCount };
    static constexpr int kIdRole = Qt::UserRole; // the send's id in the journal

    explicit SentFaxesModel(LanguageTable& table, QObject* parent = nullptr);

    void setSends(std::vector<SentFax> sends);
    const std::vector<SentFax>& sends() const { return sends_; }
    const SentFax* send(int row) const;
    int rowOf(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString stateText(const SentFax& send) const;
    QIcon stateIcon(SendState state) const;

private:
    LanguageTable& table_;
    std::vector<SentFax> sends_;
    QIcon delivered_;
    QIcon partly_;
    QIcon pending_;
    QIcon failed_;
};

// "Sent faxes" (resource 115): the journal of sent faxes with a search over number, name and
// title, the recipients of the selected send with their statuses, and the actions on it: resend to
// the failed recipients or to all (ends with kResend, the request in resend()), preview of the
// kept document, the proof of delivery as a PDF, export of the listed sends as CSV, and delete
// (asks first: QMessageBox "confirmDelete"). Enter on the list previews, Delete deletes; Esc and
// Close end with kClosed.
class SentFaxesWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResend = 1;
    static constexpr int kClosed = 2;

    SentFaxesWindow(SentFaxJournal& journal, QWidget* owner, SentFaxesServices services = {},
                    LanguageTable& table = TheLanguageTable());

    // Selects the send with that id and shows it; false when the list does not hold it.
    bool selectSend(std::int64_t id);
    std::optional<std::int64_t> selectedId() const;
    const std::optional<SentFaxResend>& resend() const { return resend_; }
    SentFaxesModel& model() { return model_; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void reload();
    void showDetails();
    void updateActions();
    void resendTo(bool all);
    void preview();
    void saveProof();
    void exportCsv();
    void deleteSelected();
    const SentFax* selected() const;
    bool keptDocumentThere(const SentFax& send) const;
    QString chooseFile(const QString& suggested, const QString& filter);
    void tellNotWritten(const QString& objectName, const QString& path, const std::string& cause);
    QTreeView* list() const;
    QTreeWidget* details() const;
    QLineEdit* searchField() const;

    SentFaxJournal& journal_;
    SentFaxesServices services_;
    LanguageTable& table_;
    SentFaxesModel model_;
    std::optional<SentFaxResend> resend_;
};

} // namespace lumi
