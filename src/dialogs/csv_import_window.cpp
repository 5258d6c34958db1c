/*
 * Builds the CSV import window and lists the header fields of the CSV text that the session's
 * handOff points to. ListCsvFields copies the delimiter edit into the session, with a comma when
 * empty, and rebuilds the list with every row unticked. keepOneTick keeps at most one row ticked,
 * and accept ends with 1 only when ChosenCsvField finds one. The session's delimiter is changed by
 * Refresh, by ticking the tab box and by OK, so those changes stay after Cancel.
 */
#include "dialogs/csv_import_window.h"

#include "core/fax_session.h"
#include "core/mass_fax_numbers.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/logo_banner.h"
#include "windowkit/qt_text.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

namespace lumi {

namespace {
namespace id {
constexpr int kBanner = 1008;
constexpr int kList = 1076;
constexpr int kDelimiter = 1084;
constexpr int kRefresh = 1086;
constexpr int kTab = 1088;
} // namespace id
// Text set passed to ApplyDialogTexts and language numbers for the column header and the message
// shown when no field is ticked.
constexpr int kTextSet = 10;
constexpr int kFieldHeader = 116;
constexpr int kNoFieldTicked = 181;
// The delimiter field of the session holds three characters.
constexpr qsizetype kDelimiterRoom = 3;
} // namespace

CsvImportWindow::CsvImportWindow(AppContext& context, QWidget* owner, LanguageTable& table)
    : QDialog(owner), session_(context.faxSession), table_(table) {
    BuildDialog(*this, *DialogResource(resource::kCsvImport));
    if (!session_) {
        return;
    }
    // When handOff holds another alternative, csvText_ stays null and the list stays empty.
    if (auto* const* text = std::get_if<const std::u16string*>(&session_->handOff)) {
        csvText_ = *text;
    }
    Control<LogoBanner>(*this, id::kBanner)->setSession(session_);
    auto* delimiter = Control<QLineEdit>(*this, id::kDelimiter);
    delimiter->setText(ToQString(session_->delimiter.view()));
    // The edit takes one character, while left(kDelimiterRoom) below still cuts any text to the
    // three the session holds.
    delimiter->setMaxLength(1);
    // The tab box starts ticked only when the stored delimiter begins with a tab.
    const bool tab = !session_->delimiter.empty() && session_->delimiter.view().front() == u'\t';
    Control<QCheckBox>(*this, id::kTab)->setChecked(tab);
    delimiter->setEnabled(!tab);

    QTreeWidget* view = list();
    view->setColumnCount(1);
    view->setHeaderLabels({ToQString(GetLangString(table_, kFieldHeader))});
    view->header()->setStretchLastSection(false);
    // The column fills the list less twice the frame and scroll bar: a 300-pixel list with a
    // 1-pixel frame and 16-pixel bar gives 266.
    view->header()->resizeSection(
        0, view->width() -
               2 * (view->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    ListCsvFields();
    ApplyDialogTexts(*this, *session_, kTextSet, table_);

    connect(view, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { keepOneTick(item); });
    connect(Control<QPushButton>(*this, id::kRefresh), &QPushButton::clicked, this,
            [this] { ListCsvFields(); });
    connect(Control<QCheckBox>(*this, id::kTab), &QCheckBox::toggled, this,
            [this](bool ticked) { tabToggled(ticked); });
    connect(Control<QPushButton>(*this, kAccepted), &QPushButton::clicked, this,
            [this] { accept(); });
    connect(Control<QPushButton>(*this, kClosed), &QPushButton::clicked, this,
            [this] { done(kClosed); });
}

int CsvImportWindow::exec() {
    if (!session_) {
        return kCancelled;
    }
    return QDialog::exec();
}

void CsvImportWindow::reject() {
    done(kCancelled);
}

QTreeWidget* CsvImportWindow::list() const {
    return Control<QTreeWidget>(*this, id::kList);
}

void CsvImportWindow::ListCsvFields() {
    QTreeWidget* view = list();
    // Clearing and adding rows fires no itemChanged, so keepOneTick does not run on rows being
    // built.
    const QSignalBlocker quiet(view);
    view->clear();
    session_->delimiter =
        FromQString(Control<QLineEdit>(*this, id::kDelimiter)->text().left(kDelimiterRoom));
    // An empty edit stores a comma in the session.
    if (session_->delimiter.empty()) {
        session_->delimiter = u",";
    }
    // Without CSV text only the delimiter is updated.
    if (!csvText_) {
        return;
    }
    const char16_t d = CsvDelimiterOf(session_->delimiter.view());
    for (const std::u16string& field : CsvHeaderFields(*csvText_, d)) {
        auto* item = new QTreeWidgetItem(view);
        // Rows are rebuilt unticked, so Refresh drops an earlier choice.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(0, ToQString(field));
    }
}

void CsvImportWindow::keepOneTick(QTreeWidgetItem* changed) {
    // Unticking leaves the other rows alone.
    if (changed->checkState(0) == Qt::Unchecked) {
        return;
    }
    QTreeWidget* view = list();
    // Signals are blocked so unticking the other rows does not call back into this method.
    const QSignalBlocker quiet(view);
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = view->topLevelItem(r);
        if (item != changed) {
            item->setCheckState(0, Qt::Unchecked);
        }
    }
}

void CsvImportWindow::tabToggled(bool ticked) {
    auto* delimiter = Control<QLineEdit>(*this, id::kDelimiter);
    delimiter->setEnabled(!ticked);
    // Unticking enables the edit again but leaves the tab in it until the user changes it.
    if (ticked) {
        session_->delimiter = u"\t";
        delimiter->setText(QStringLiteral("\t"));
    }
}

std::optional<int> CsvImportWindow::ChosenCsvField() const {
    const QTreeWidget* view = list();
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        // Any state but Unchecked counts; the first row found, row 0, gives 1.
        if (view->topLevelItem(r)->checkState(0) != Qt::Unchecked) {
            return r + 1;
        }
    }
    return std::nullopt;
}

void CsvImportWindow::accept() {
    // Stored before the check, so the delimiter reaches the session even when the window stays
    // open; unlike ListCsvFields, no comma replaces an empty edit.
    session_->delimiter =
        FromQString(Control<QLineEdit>(*this, id::kDelimiter)->text().left(kDelimiterRoom));
    if (!ChosenCsvField()) {
        // Without a field there is nothing to import: the user is told to tick one.
        QMessageBox box(QMessageBox::Information, windowTitle(),
                        ToQString(GetLangString(table_, kNoFieldTicked)), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("noFieldMessage"));
        box.exec();
        return;
    }
    done(kAccepted);
}

} // namespace lumi
