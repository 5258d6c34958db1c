/*
 * Lists the sends a SentFaxJournal holds, in a dialog built from a resource. SentFaxesModel turns
 * each SentFax into a row of date, title, recipients, pages, state and cost. SentFaxesWindow owns
 * that model, the search field, the per-recipient details tree and the action buttons. Each change
 * to the search text calls reload, which lists the journal's matching sends again, keeps the
 * selected send when it is still there, and through showDetails and updateActions refreshes the
 * details and which buttons work. Resending stores a request in resend_ and ends the dialog with
 * kResend; Close ends it with kClosed; proof, export and delete work in place.
 */
#include "dialogs/sent_faxes_window.h"

#include "journal/journal_csv.h"
#include "journal/sent_fax_outcome.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "proof/delivery_proof.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/qt_text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>

namespace lumi {

namespace {

namespace id {
// Numbers of the controls in the dialog resource that BuildDialog creates and Control looks up.
constexpr int kSearchLabel = 1101;
constexpr int kSearch = 1102;
constexpr int kList = 1103;
constexpr int kDetails = 1104;
constexpr int kDetailLine = 1105;
constexpr int kResendFailed = 1106;
constexpr int kResendAll = 1107;
constexpr int kPreview = 1108;
constexpr int kProof = 1109;
constexpr int kExport = 1110;
constexpr int kDelete = 1111;
constexpr int kClose = 2;
} // namespace id

namespace text {
// Numbers of texts in the language table.
constexpr int kClose = 1;
constexpr int kStatus = 12;
constexpr int kRecipient = 33;
constexpr int kPending = 37;
constexpr int kPreview = 4;
constexpr int kInProgress = 120;
constexpr int kFailed = 36;
constexpr int kInterrupted = 39;
constexpr int kDeliveredOf = 216;
constexpr int kYes = 243;
constexpr int kNo = 244;
constexpr int kFaxId = 289;
constexpr int kLastReading = 290;
constexpr int kTitle = 294;
constexpr int kSearch = 295;
constexpr int kDate = 296;
constexpr int kDocumentTitle = 297;
constexpr int kRecipients = 298;
constexpr int kPages = 299;
constexpr int kState = 300;
constexpr int kCost = 301;
constexpr int kResendFailed = 302;
constexpr int kResendAll = 303;
constexpr int kProof = 304;
constexpr int kExport = 305;
constexpr int kDelete = 306;
constexpr int kConfirmDelete = 307;
constexpr int kNotWritten = 308;
constexpr int kNotDeleted = 342;
} // namespace text

// Every send the journal holds: the list draws only the rows in sight.
constexpr int kAllSends = 0;

// Fetches a text that takes no values.
QString Lang(LanguageTable& table, int number) {
    return ToQString(GetLangString(table, number));
}

// A column heading made of a text that carries a value ("Last reading: %s"), without the value.
QString Heading(LanguageTable& table, int number) {
    // The value is filled with an empty text, and then trailing spaces and colons are chopped, so
    // "Last reading: " becomes "Last reading".
    QString heading = ToQString(GetLangString(table, number, u""));
    while (heading.endsWith(u' ') || heading.endsWith(u':')) {
        heading.chop(1);
    }
    return heading;
}

// The number alone when there is no contact name, else the number followed by the name in
// brackets.
QString RecipientText(const SentRecipient& r) {
    const QString number = ToQString(r.number);
    return r.contactName.empty() ? number : number + " (" + ToQString(r.contactName) + ")";
}

// The service's code is used first, then the text the journal kept, and the pending text when
// neither is present.
QString StatusText(LanguageTable& table, const SentRecipient& r) {
    // In the language chosen now, where the journal kept the service's own code.
    if (!r.serviceStatus.empty()) {
        return ToQString(FaxStatusText(table, r.serviceStatus));
    }
    return r.statusText.empty() ? Lang(table, text::kPending) : ToQString(r.statusText);
}

// The costs of a send: their sum when every one is a plain number, else the costs as given.
QString CostText(const SentFax& send, LanguageTable& table) {
    // For example, costs "0.10" and "0.20" give 0.30 formatted by FormatAmount. One cost that does
    // not parse makes the result the costs themselves, joined by commas. Empty costs are skipped,
    // and a send with none gives an empty text.
    QStringList given;
    double sum = 0;
    bool numbers = true;
    for (const SentRecipient& r : send.recipients) {
        if (r.cost.empty()) {
            continue;
        }
        const QString cost = ToQString(r.cost);
        given << ToQString(LanguageAmount(r.cost, table));
        bool ok = false;
        // The C locale reads "0.10" the same whatever the user's locale; a cost that fails still
        // adds 0 but clears numbers.
        sum += QLocale::c().toDouble(cost.trimmed(), &ok);
        numbers = numbers && ok;
    }
    if (given.isEmpty()) {
        return {};
    }
    return numbers ? ToQString(FormatAmount(sum, table)) : given.join(QStringLiteral(", "));
}

} // namespace

// The icons are taken once from the application's style and are used both by the list and by the
// details tree.
SentFaxesModel::SentFaxesModel(LanguageTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    const QStyle* style = QApplication::style();
    delivered_ = style->standardIcon(QStyle::SP_DialogApplyButton);
    partly_ = style->standardIcon(QStyle::SP_MessageBoxWarning);
    pending_ = style->standardIcon(QStyle::SP_BrowserReload);
    failed_ = style->standardIcon(QStyle::SP_MessageBoxCritical);
}

// A full reset drops the views' current index, which is why reload and deleteSelected select a row
// again afterwards.
void SentFaxesModel::setSends(std::vector<SentFax> sends) {
    beginResetModel();
    sends_ = std::move(sends);
    endResetModel();
}

// Null for a row out of range. The pointer is into sends_ and holds only until the next setSends.
const SentFax* SentFaxesModel::send(int row) const {
    if (row < 0 || row >= static_cast<int>(sends_.size())) {
        return nullptr;
    }
    return &sends_[static_cast<std::size_t>(row)];
}

// A linear search by journal id; -1 when the send is not in the current list.
int SentFaxesModel::rowOf(std::int64_t id) const {
    for (std::size_t i = 0; i < sends_.size(); ++i) {
        if (sends_[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A flat table: rows exist only under the root.
int SentFaxesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sends_.size());
}

int SentFaxesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString SentFaxesModel::stateText(const SentFax& send) const {
    switch (send.state) {
    case SendState::Uploading:
        return Lang(table_, text::kInProgress);
    case SendState::Sent:
        return Lang(table_, text::kPending);
    case SendState::DeliveredToAll:
    // Both delivered states show a count, e.g. 2 of 3 recipients delivered passes 2 and 3 to the
    // text.
    case SendState::PartlyDelivered: {
        int delivered = 0;
        for (const SentRecipient& r : send.recipients) {
            delivered += IsDelivered(r) ? 1 : 0;
        }
        return ToQString(GetLangString(table_, text::kDeliveredOf, delivered,
                                       static_cast<int>(send.recipients.size())));
    }
    case SendState::Failed:
        return Lang(table_, text::kFailed);
    case SendState::Interrupted:
        return Lang(table_, text::kInterrupted);
    }
    return {};
}

QIcon SentFaxesModel::stateIcon(SendState state) const {
    switch (state) {
    case SendState::DeliveredToAll:
        return delivered_;
    case SendState::PartlyDelivered:
        return partly_;
    case SendState::Uploading:
    case SendState::Sent:
        return pending_;
    case SendState::Failed:
    case SendState::Interrupted:
        return failed_;
    }
    return {};
}

// kIdRole gives the send's id in any column. The tooltip gets the same text as the display, and
// only the State column has an icon.
QVariant SentFaxesModel::data(const QModelIndex& index, int role) const {
    const SentFax* s = index.isValid() ? send(index.row()) : nullptr;
    if (!s) {
        return {};
    }
    if (role == kIdRole) {
        return QVariant::fromValue<qlonglong>(s->id);
    }
    if (role == Qt::DecorationRole && index.column() == State) {
        return stateIcon(s->state);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == Pages || index.column() == Cost)) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case Date:
        return SendTimeText(s->started);
    case Title:
        return ToQString(s->title);
    case Recipients: {
        QStringList all;
        for (const SentRecipient& r : s->recipients) {
            all << RecipientText(r);
        }
        return all.join(QStringLiteral(", "));
    }
    case Pages:
        return s->pages;
    case State:
        return stateText(*s);
    case Cost:
        return CostText(*s, table_);
    default:
        return {};
    }
}

QVariant SentFaxesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // Indexed by section, so the order has to follow the column numbers from Date to Cost.
    static constexpr int kHeadings[ColumnCount] = {text::kDate,       text::kDocumentTitle,
                                                   text::kRecipients, text::kPages,
                                                   text::kState,      text::kCost};
    return section >= 0 && section < ColumnCount ? Lang(table_, kHeadings[section]) : QVariant();
}

SentFaxesWindow::SentFaxesWindow(SentFaxJournal& journal, QWidget* owner,
                                 SentFaxesServices services, LanguageTable& table)
    : QDialog(owner), journal_(journal), services_(std::move(services)), table_(table),
      model_(table) {
    // Builds the controls first; every Control lookup below depends on them.
    BuildDialog(*this, *DialogResource(resource::kSentFaxes));
    list()->setModel(&model_);
    Control<QLabel>(*this, id::kSearchLabel)->setBuddy(searchField());
    searchField()->setClearButtonEnabled(true);
    applyTexts();

    // Shares of the list's width, less its frame and room for a scroll bar.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QHeaderView* header = list()->header();
    header->setStretchLastSection(false);
    // For example, a list 600 wide with a 1-pixel frame and a 17-pixel scroll bar leaves 581. With
    // date 120 and pages 40, rest is 421: title 96, recipients 138, state 134, and the stretched
    // cost column takes what remains.
    const int width = list()->width() - 2 * list()->frameWidth() - scrollBar;
    // Date and pages as wide as what they hold; the texts share the rest.
    const QFontMetrics metrics(list()->font());
    const int padding = 3 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    // The date column is as wide as the text SendTimeText gives for one fixed value, in the list's
    // font.
    const int date = metrics.horizontalAdvance(SendTimeText(1797500000)) + padding;
    // Pages gets the wider of its heading and three digits.
    const int pages =
        std::max(metrics.horizontalAdvance(
                     model_.headerData(SentFaxesModel::Pages, Qt::Horizontal, Qt::DisplayRole)
                         .toString()),
                 metrics.horizontalAdvance(QStringLiteral("000"))) +
        padding;
    const int rest = std::max(0, width - date - pages);
    header->resizeSection(SentFaxesModel::Date, date);
    header->resizeSection(SentFaxesModel::Title, rest * 23 / 100);
    header->resizeSection(SentFaxesModel::Recipients, rest * 33 / 100);
    header->resizeSection(SentFaxesModel::Pages, pages);
    header->resizeSection(SentFaxesModel::State, rest * 32 / 100);
    // The shares add up to 88 percent, so Cost gets the rest, including what integer division
    // leaves over.
    header->setSectionResizeMode(SentFaxesModel::Cost, QHeaderView::Stretch);

    QTreeWidget* recipients = details();
    recipients->setSelectionMode(QAbstractItemView::NoSelection);
    recipients->setColumnCount(4);
    recipients->setHeaderLabels({Lang(table_, text::kRecipient), Lang(table_, text::kStatus),
                                 Lang(table_, text::kCost), Heading(table_, text::kLastReading)});
    // The first three recipient columns get 40, 27 and 11 percent; the last-reading column keeps
    // the header's own sizing.
    const int detailsWidth = recipients->width() - 2 * recipients->frameWidth() - scrollBar;
    recipients->header()->resizeSection(0, detailsWidth * 40 / 100);
    recipients->header()->resizeSection(1, detailsWidth * 27 / 100);
    recipients->header()->resizeSection(2, detailsWidth * 11 / 100);

    // Typing goes into the search; Tab then reaches the list, the details and the actions in the
    // order they stand.
    setTabOrder(searchField(), list());
    setTabOrder(list(), recipients);
    QWidget* previous = recipients;
    // Close comes last in the Tab order.
    for (int button : {id::kResendFailed, id::kResendAll, id::kPreview, id::kProof, id::kExport,
                       id::kDelete, id::kClose}) {
        setTabOrder(previous, Control(*this, button));
        previous = Control(*this, button);
    }
    // eventFilter gives Delete and Enter their meaning in the list and moves from the search to
    // the list.
    list()->installEventFilter(this);
    searchField()->installEventFilter(this);

    // Each keystroke in the search lists the journal again.
    connect(searchField(), &QLineEdit::textChanged, this, &SentFaxesWindow::reload);
    connect(list()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SentFaxesWindow::showDetails);
    // Double-clicking a row previews it, like Enter in the list.
    connect(list(), &QTreeView::doubleClicked, this, &SentFaxesWindow::preview);
    connect(Control<QPushButton>(*this, id::kResendFailed), &QPushButton::clicked, this,
            [this] { resendTo(false); });
    connect(Control<QPushButton>(*this, id::kResendAll), &QPushButton::clicked, this,
            [this] { resendTo(true); });
    connect(Control<QPushButton>(*this, id::kPreview), &QPushButton::clicked, this,
            &SentFaxesWindow::preview);
    connect(Control<QPushButton>(*this, id::kProof), &QPushButton::clicked, this,
            &SentFaxesWindow::saveProof);
    connect(Control<QPushButton>(*this, id::kExport), &QPushButton::clicked, this,
            &SentFaxesWindow::exportCsv);
    connect(Control<QPushButton>(*this, id::kDelete), &QPushButton::clicked, this,
            &SentFaxesWindow::deleteSelected);
    connect(Control<QPushButton>(*this, id::kClose), &QPushButton::clicked, this,
            &SentFaxesWindow::reject);

    // Fills the list and selects its first row before the window is shown.
    reload();
    searchField()->setFocus(Qt::OtherFocusReason);
}

void SentFaxesWindow::applyTexts() {
    setWindowTitle(Lang(table_, text::kTitle));
    SetControlText(*this, id::kSearchLabel, Lang(table_, text::kSearch));
    SetControlText(*this, id::kResendFailed, Lang(table_, text::kResendFailed));
    SetControlText(*this, id::kResendAll, Lang(table_, text::kResendAll));
    SetControlText(*this, id::kPreview, Lang(table_, text::kPreview));
    SetControlText(*this, id::kProof, Lang(table_, text::kProof));
    SetControlText(*this, id::kExport, Lang(table_, text::kExport));
    SetControlText(*this, id::kDelete, Lang(table_, text::kDelete));
    SetControlText(*this, id::kClose, Lang(table_, text::kClose));
    NameControl(*this, id::kList, Lang(table_, text::kTitle));
    NameControl(*this, id::kDetails, Lang(table_, text::kRecipients));
}

QTreeView* SentFaxesWindow::list() const {
    return Control<QTreeView>(*this, id::kList);
}

QTreeWidget* SentFaxesWindow::details() const {
    return Control<QTreeWidget>(*this, id::kDetails);
}

QLineEdit* SentFaxesWindow::searchField() const {
    return Control<QLineEdit>(*this, id::kSearch);
}

// Esc and the title-bar close end the dialog the same way the Close button does.
void SentFaxesWindow::reject() {
    done(kClosed);
}

// For example, if send 42 is selected and still matches the new search, it stays selected.
// Otherwise row 0 is selected, and an empty list leaves nothing selected and empty details.
void SentFaxesWindow::reload() {
    // The send shown stays selected when the new list still holds it.
    const std::optional<std::int64_t> shown = selectedId();
    model_.setSends(journal_.list(FromQString(searchField()->text()), kAllSends));
    if (!(shown && selectSend(*shown)) && model_.rowCount() > 0) {
        list()->setCurrentIndex(model_.index(0, 0));
    }
    showDetails();
}

// Also scrolls the row into sight and refreshes the details; false leaves the selection as it was.
bool SentFaxesWindow::selectSend(std::int64_t sendId) {
    const int row = model_.rowOf(sendId);
    if (row < 0) {
        return false;
    }
    const QModelIndex index = model_.index(row, 0);
    list()->setCurrentIndex(index);
    list()->scrollTo(index);
    showDetails();
    return true;
}

// Points into the model, so the pointer is invalid after the next setSends; deleteSelected copies
// the id and saveProof copies the whole send before anything can reload.
const SentFax* SentFaxesWindow::selected() const {
    const QModelIndex current = list()->currentIndex();
    return current.isValid() ? model_.send(current.row()) : nullptr;
}

std::optional<std::int64_t> SentFaxesWindow::selectedId() const {
    const SentFax* s = selected();
    return s ? std::optional<std::int64_t>(s->id) : std::nullopt;
}

// Checked on each call, so a kept file removed since the send disables resending and preview.
bool SentFaxesWindow::keptDocumentThere(const SentFax& send) const {
    return !send.keptDocument.empty() &&
           QFileInfo(QString::fromStdString(send.keptDocument)).isFile();
}

// Each recipient's icon reuses a send state: delivered, failed when HasFailed says so, else
// pending. The line under the tree joins the fax id and the error text, and it is emptied when
// nothing is selected.
void SentFaxesWindow::showDetails() {
    QTreeWidget* recipients = details();
    recipients->clear();
    const SentFax* s = selected();
    QStringList line;
    if (s) {
        for (const SentRecipient& r : s->recipients) {
            auto* item = new QTreeWidgetItem(recipients);
            item->setText(0, RecipientText(r));
            item->setText(1, StatusText(table_, r));
            item->setText(2, ToQString(LanguageAmount(r.cost, table_)));
            item->setText(3, SendTimeText(r.lastChecked));
            item->setIcon(1, model_.stateIcon(IsDelivered(r)     ? SendState::DeliveredToAll
                                              : HasFailed(*s, r) ? SendState::Failed
                                                                 : SendState::Sent));
        }
        if (!s->faxId.empty()) {
            line << ToQString(GetLangString(table_, text::kFaxId, s->faxId));
        }
        if (!s->errorText.empty()) {
            line << ToQString(s->errorText);
        }
    }
    SetControlText(*this, id::kDetailLine, line.join(QStringLiteral(" — ")));
    updateActions();
}

void SentFaxesWindow::updateActions() {
    const SentFax* s = selected();
    const bool kept = s && keptDocumentThere(*s);
    // kept is false when s is null, so *s is read only with a selected send.
    Control(*this, id::kResendFailed)->setEnabled(kept && !ResendNumbers(*s, false).empty());
    Control(*this, id::kResendAll)->setEnabled(kept && !s->recipients.empty());
    Control(*this, id::kPreview)->setEnabled(kept && static_cast<bool>(services_.showPreview));
    Control(*this, id::kProof)->setEnabled(s != nullptr);
    // Export depends only on the list having rows, not on a selection.
    Control(*this, id::kExport)->setEnabled(model_.rowCount() > 0);
    Control(*this, id::kDelete)->setEnabled(s != nullptr);
}

// A handled key returns true so the list or the field does not act on it as well; every other key
// goes on as usual.
bool SentFaxesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == list() && key == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
        if (watched == list() && enter) {
            preview();
            return true;
        }
        // Enter in the search goes on to what it found.
        if (watched == searchField() && (enter || key == Qt::Key_Down)) {
            list()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// all chooses between every recipient and the numbers ResendNumbers picks for the failed case.
// When the chosen set is empty, or the kept file is missing, the dialog stays open.
void SentFaxesWindow::resendTo(bool all) {
    const SentFax* s = selected();
    if (!s || !keptDocumentThere(*s)) {
        return;
    }
    SentFaxResend request{s->id, s->keptDocument, s->title, ResendNumbers(*s, all), s->pages};
    if (request.numbers.empty()) {
        return;
    }
    // resend_ keeps the request for after the dialog has ended with kResend.
    resend_ = std::move(request);
    done(kResend);
}

// Does nothing without a selection, a kept file or a preview service.
void SentFaxesWindow::preview() {
    const SentFax* s = selected();
    if (s && keptDocumentThere(*s) && services_.showPreview) {
        services_.showPreview(*this, QString::fromStdString(s->keptDocument), ToQString(s->title));
    }
}

// A chooseSaveFile service replaces the file dialog. Otherwise the standard save dialog opens in
// the documents folder, or the home folder when there is none. An empty result means nothing was
// chosen.
QString SentFaxesWindow::chooseFile(const QString& suggested, const QString& filter) {
    if (services_.chooseSaveFile) {
        return services_.chooseSaveFile(*this, suggested, filter);
    }
    const QString folder =
        QString::fromStdString(DocumentsFolder().value_or(QDir::homePath().toStdString()));
    return QFileDialog::getSaveFileName(this, QString(), QDir(folder).filePath(suggested), filter);
}

// The object name tells the proof failure and the export failure apart.
void SentFaxesWindow::tellNotWritten(const QString& objectName, const QString& path,
                                     const std::string& cause) {
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        ToQString(GetLangString(table_, text::kNotWritten, FromQString(path), Utf8ToUtf16(cause))),
        QMessageBox::Ok, this);
    box.setObjectName(objectName);
    box.exec();
}

void SentFaxesWindow::saveProof() {
    const SentFax* s = selected();
    if (!s) {
        return;
    }
    const SentFax send = *s; // the dialog below may reload nothing, but keeps no pointer
    const QString path =
        chooseFile(QStringLiteral("fax-%1-proof.pdf").arg(send.id), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    const ProofWrite written =
        WriteDeliveryProof(send, send.keptDocument, path.toStdString(), table_);
    if (!written.written) {
        tellNotWritten(QStringLiteral("proofNotWritten"), path, written.cause);
    }
}

void SentFaxesWindow::exportCsv() {
    const QString path =
        chooseFile(QStringLiteral("sent-faxes.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // What the list shows, the search applied.
    const CsvWrite written = WriteJournalCsv(model_.sends(), path.toStdString());
    if (!written.written) {
        tellNotWritten(QStringLiteral("exportNotWritten"), path, written.cause);
    }
}

void SentFaxesWindow::deleteSelected() {
    const SentFax* s = selected();
    if (!s) {
        return;
    }
    // The id is copied before the modal box runs.
    const std::int64_t sendId = s->id;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    ToQString(GetLangString(table_, text::kConfirmDelete, s->title,
                                            FromQString(SendTimeText(s->started)))),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("confirmDelete"));
    box.button(QMessageBox::Yes)->setText(Lang(table_, text::kYes));
    box.button(QMessageBox::No)->setText(Lang(table_, text::kNo));
    // No is the default, so Enter alone does not delete.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        return;
    }
    // The row is taken before the list changes, so the selection can stay in place.
    const int row = list()->currentIndex().row();
    if (!journal_.remove(sendId)) {
        // The send stays in the list, and the user learns why.
        const JournalProblem problem = journal_.lastProblem();
        QMessageBox told(
            QMessageBox::Warning, windowTitle(),
            ToQString(GetLangString(table_, text::kNotDeleted, Utf8ToUtf16(problem.path),
                                    Utf8ToUtf16(problem.cause))),
            QMessageBox::Ok, this);
        told.setObjectName(QStringLiteral("deleteFailed"));
        told.exec();
    }
    // The list is read again even when removal failed, and then the same row is selected again.
    model_.setSends(journal_.list(FromQString(searchField()->text()), kAllSends));
    // The next send takes the place of the one deleted.
    if (model_.rowCount() > 0) {
        // For example, deleting row 4 of 5 leaves 4 rows, and min(4, 3) selects the new last row.
        list()->setCurrentIndex(model_.index(std::min(row, model_.rowCount() - 1), 0));
    }
    showDetails();
    // Focus returns to the list, so Delete can be pressed again at once.
    list()->setFocus(Qt::OtherFocusReason);
}

} // namespace lumi
