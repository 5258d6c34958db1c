#include "dialogs/main_window.h"

#include "core/dialog_texts.h"
#include "core/fax_session.h"
#include "core/mass_fax_numbers.h"
#include "dialogs/mass_fax_window.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/group_frame.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace lumi {

namespace {

namespace id {
constexpr int kSend = 1;
constexpr int kClose = 2;
constexpr int kFirstNumber = 1001; // 1001 to 1003
constexpr int kShowStatusWindow = 1012;
constexpr int kSettingsGroup = 1017;
constexpr int kOptions = 1016;
constexpr int kReport = 1018;
constexpr int kPreview = 1022;
constexpr int kAttachReport = 1068;
constexpr int kContactBook = 1069;
constexpr int kMassFaxList = 1071;
constexpr int kMassFax = 1079;
constexpr int kAttemptsLabel = 1091;
constexpr int kAttemptsField = 1092;
constexpr int kAttempts = 1093;
constexpr int kSid = 1094;
constexpr int kMethodNote = 1052;
constexpr int kCoverPage = 1230;
constexpr int kCoverPageEdit = 1231;
} // namespace id

constexpr int kTextSet = 1;
constexpr int kMaxSid = 50;
constexpr int kSidTitle = 122;
constexpr int kSidNotAscii = 123;
constexpr int kSidTooLong = 124;
constexpr int kDiscardUndelivered = 242;
constexpr int kYes = 243;
constexpr int kNo = 244;
constexpr int kNumbersTitle = 100;
constexpr int kSentFaxes = 309;
const QString kSentFaxesButton = QStringLiteral("sentFaxes");
constexpr int kCoverPageText = 320;

// The row the cover controls get under the mass-fax row, in dialog units.
constexpr int kCoverRowTop = 134;
constexpr int kCoverRowHeight = 15;
constexpr int kCoverPageEditText = 321;
// What a screen reader calls the controls without a text or label of their own.
constexpr int kContactBookName = 102;
constexpr int kNumberFieldName = 273;
constexpr int kMassFaxListName = 275;

// Focus that the user moves counts as a notification of an edit, as typing does. Focus that only
// follows the window (its opening, its activation, its return after a send) does not, so Send is
// enabled at opening whatever the numbers. A dialog that opens also announces its focus widget
// with a focus-in that does not give it the focus.
bool FocusMovedByUser(const QWidget& edit, const QFocusEvent& event) {
    if (event.reason() == Qt::ActiveWindowFocusReason || event.reason() == Qt::OtherFocusReason) {
        return false;
    }
    return event.type() == QEvent::FocusOut || edit.hasFocus();
}

} // namespace

MainWindow::MainWindow(AppContext& context, MainWindowServices services, LanguageTable& table)
    : context_(context), session_(context.faxSession), services_(std::move(services)),
      table_(table) {
    if (!session_) {
        // Nothing to work on: the window ends as soon as it runs.
        QTimer::singleShot(0, this, [this] { done(2); });
        return;
    }
    FaxSession& s = *session_;
    BuildDialog(*this, *DialogResource(resource::kMain), s.showAdvanced != 0);

    Control<QCheckBox>(*this, id::kShowStatusWindow)->setChecked(s.closeWindow == 0);
    Control<QCheckBox>(*this, id::kReport)->setChecked(s.transitionReport == 1);
    Control<QCheckBox>(*this, id::kAttachReport)->setChecked(s.transitionReportAttach == 1);
    Control(*this, id::kAttachReport)->setEnabled(s.transitionReport == 1);
    Control<QPushButton>(*this, id::kContactBook)->setIcon(ContactBookIcon());
    Control<QPushButton>(*this, id::kMassFaxList)->setIcon(MassFaxIcon());
    Control(*this, id::kMassFaxList)->setEnabled(false);
    Control(*this, id::kContactBook)->setEnabled(static_cast<bool>(services_.openContactBook));

    // The cover row shows only where covers can be drawn. It takes the mass-fax row's place
    // when that is hidden, and a row of its own under it otherwise.
    const bool covers = static_cast<bool>(services_.makeCoverDocument);
    if (covers && s.showAdvanced != 0) {
        OpenDialogRow(*this, kCoverRowTop, kCoverRowHeight);
        const DialogUnits units = DialogBaseUnits(font());
        Control(*this, id::kCoverPage)->setGeometry(units.toPixels(18, kCoverRowTop + 4, 86, 10));
        Control(*this, id::kCoverPageEdit)
            ->setGeometry(units.toPixels(106, kCoverRowTop + 2, 54, 13));
    }
    for (int control : {id::kCoverPage, id::kCoverPageEdit}) {
        Control(*this, control)->setVisible(covers);
        Control(*this, control)->setEnabled(covers);
    }
    Control<QCheckBox>(*this, id::kCoverPage)->setChecked(covers && services_.coverPage);
    Control(*this, id::kCoverPageEdit)->setEnabled(covers && services_.coverPage);

    auto* attempts = Control<QSpinBox>(*this, id::kAttempts);
    attempts->setRange(1, 10);
    attempts->setValue(2);
    Control<QLineEdit>(*this, id::kSid)->setText(ToQString(kDefaultSid));
    if (s.showAdvanced != 0) {
        widenReportBoxes();
    }
    if (services_.openSentFaxes) {
        // Between Preview and Send, where the layout leaves room, on Preview's line wherever an
        // opened row has moved it.
        auto* sent = new QPushButton(this);
        sent->setObjectName(kSentFaxesButton);
        const QRect preview = Control(*this, id::kPreview)->geometry();
        const QRect room = DialogBaseUnits(font()).toPixels(126, 174, 85, 14);
        sent->setGeometry(room.x(), preview.y(), room.width(), preview.height());
        setTabOrder(Control(*this, id::kPreview), sent);
        connect(sent, &QPushButton::clicked, this, [this] { services_.openSentFaxes(*this); });
    }
    applyTexts();

    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = numberEdit(i);
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::applySendRule);
        edit->installEventFilter(this);
    }
    connect(Control<QCheckBox>(*this, id::kShowStatusWindow), &QCheckBox::toggled, this,
            [this](bool ticked) { session_->closeWindow = ticked ? 0 : 1; });
    connect(Control<QCheckBox>(*this, id::kReport), &QCheckBox::toggled, this, [this](bool ticked) {
        session_->transitionReport = ticked ? 1 : 0;
        Control(*this, id::kAttachReport)->setEnabled(ticked);
    });
    connect(Control<QCheckBox>(*this, id::kAttachReport), &QCheckBox::toggled, this,
            [this](bool ticked) { session_->transitionReportAttach = ticked ? 1 : 0; });
    connect(Control<QCheckBox>(*this, id::kMassFax), &QCheckBox::toggled, this,
            &MainWindow::massFaxToggled);
    connect(Control<QPushButton>(*this, id::kMassFaxList), &QPushButton::clicked, this,
            &MainWindow::openMassFax);
    connect(Control<QPushButton>(*this, id::kContactBook), &QPushButton::clicked, this,
            &MainWindow::takeContactBookNumbers);
    connect(Control<QPushButton>(*this, id::kOptions), &QPushButton::clicked, this,
            &MainWindow::openOptions);
    connect(Control<QPushButton>(*this, id::kPreview), &QPushButton::clicked, this, [this] {
        if (!services_.showPreview) {
            return;
        }
        QString document = ToQString(session_->documentPath.view());
        if (coverTicked()) {
            // The fax as it will be sent: the cover is page 1.
            const auto withCover = services_.makeCoverDocument(*this, typedNumbers());
            if (!withCover) {
                return;
            }
            document = ToQString(*withCover);
        }
        services_.showPreview(*this, document,
                              ToQString(DocumentNameFromJobPath(session_->jobFilePath.view())));
    });
    connect(Control<QCheckBox>(*this, id::kCoverPage), &QCheckBox::toggled, this, [this](bool on) {
        Control(*this, id::kCoverPageEdit)->setEnabled(on);
        if (services_.coverPageTicked) {
            services_.coverPageTicked(on);
        }
    });
    connect(Control<QPushButton>(*this, id::kCoverPageEdit), &QPushButton::clicked, this, [this] {
        if (services_.openCoverPage) {
            services_.openCoverPage(*this, typedNumbers());
        }
    });
    connect(Control<QPushButton>(*this, id::kSend), &QPushButton::clicked, this, &MainWindow::send);
    connect(Control<QPushButton>(*this, id::kClose), &QPushButton::clicked, this,
            &MainWindow::reject);
}

void MainWindow::reject() {
    // The run ends with the window and takes the document with it: a fax that some recipients
    // still lack is not thrown away without a word.
    if (undelivered_) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        ToQString(GetLangString(table_, kDiscardUndelivered)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("discardUndelivered"));
        using Caption = std::pair<QMessageBox::StandardButton, int>;
        for (const auto& [button, text] :
             {Caption{QMessageBox::Yes, kYes}, Caption{QMessageBox::No, kNo}}) {
            const std::u16string caption = GetLangString(table_, text);
            if (!caption.empty()) {
                box.button(button)->setText(ToQString(caption));
            }
        }
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            return;
        }
    }
    done(2);
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !focusWidget()) {
        // Typing goes into the first number; left to itself the dialog would focus Send.
        numberEdit(0)->setFocus(Qt::OtherFocusReason);
    }
    BringToFront(*this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (int i = 0; i < 3; ++i) {
            if (watched == numberEdit(i) &&
                FocusMovedByUser(*numberEdit(i), static_cast<QFocusEvent&>(*event))) {
                applySendRule();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QLineEdit* MainWindow::numberEdit(int index) const {
    return Control<QLineEdit>(*this, id::kFirstNumber + index);
}

QStringList MainWindow::typedNumbers() const {
    QStringList numbers;
    if (Control<QCheckBox>(*this, id::kMassFax)->isChecked()) {
        return numbers;
    }
    for (int i = 0; i < 3; ++i) {
        if (!numberEdit(i)->text().isEmpty()) {
            numbers << numberEdit(i)->text();
        }
    }
    return numbers;
}

bool MainWindow::coverTicked() const {
    return services_.makeCoverDocument && Control<QCheckBox>(*this, id::kCoverPage)->isChecked();
}

void MainWindow::applySendRule() {
    bool anyNumber = false;
    for (int i = 0; i < 3; ++i) {
        anyNumber = anyNumber || !numberEdit(i)->text().isEmpty();
    }
    Control(*this, id::kSend)->setEnabled(anyNumber && !session_->documentPath.empty());
}

void MainWindow::takeContactBookNumbers() {
    FaxSession& s = *session_;
    std::u16string chosen;
    s.handOff = &chosen;
    services_.openContactBook(*this);
    s.handOff = std::monostate{};

    // Each empty edit takes the next line; a last piece without its line feed is not placed, and
    // numbers left over when the edits are full are dropped.
    const std::u16string_view text = chosen;
    std::size_t position = 0;
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = numberEdit(i);
        if (!edit->text().isEmpty()) {
            continue;
        }
        const std::size_t lineEnd = text.find(u'\n', position);
        if (lineEnd == std::u16string_view::npos) {
            break;
        }
        s.numbers[0] = text.substr(position, lineEnd - position);
        position = lineEnd + 1;
        edit->setText(ToQString(s.numbers[0].view()));
    }
}

void MainWindow::presetNumbers(const std::vector<std::u16string>& numbers) {
    for (int i = 0; i < 3; ++i) {
        numberEdit(i)->setText(i < static_cast<int>(numbers.size())
                                   ? ToQString(numbers[static_cast<std::size_t>(i)])
                                   : QString());
    }
    applySendRule();
}

void MainWindow::presetMassFax() {
    Control<QCheckBox>(*this, id::kMassFax)->setChecked(true);
    Control(*this, id::kSend)
        ->setEnabled(!session_->massFaxFile.empty() && !session_->documentPath.empty());
}

void MainWindow::massFaxToggled(bool ticked) {
    FaxSession& s = *session_;
    if (ticked) {
        if (s.massFaxFile.empty()) {
            s.massFaxFile = setAsideMassFaxFile_;
        }
        setAsideMassFaxFile_.clear();
    } else {
        setAsideMassFaxFile_ = s.massFaxFile.str();
        s.massFaxFile.clear();
    }
    Control(*this, id::kMassFaxList)->setEnabled(ticked);
    for (int i = 0; i < 3; ++i) {
        numberEdit(i)->setEnabled(!ticked);
    }
    if (ticked) {
        Control(*this, id::kSend)->setEnabled(false);
    } else {
        applySendRule();
    }
}

void MainWindow::openMassFax() {
    const int confirmed = services_.openMassFax ? services_.openMassFax(*this) : 0;
    if (confirmed == 1) {
        Control(*this, id::kSend)->setEnabled(true);
    } else {
        session_->massFaxFile.clear();
    }
}

void MainWindow::openOptions() {
    if (services_.openOptions) {
        services_.openOptions(*this);
    }
    applyTexts();
}

void MainWindow::applyTexts() {
    ApplyDialogTexts(*this, *session_, kTextSet, table_);
    if (auto* sent = findChild<QPushButton*>(kSentFaxesButton)) {
        sent->setText(ToQString(GetLangString(table_, kSentFaxes)));
        FitControlToText(*this, *sent);
    }
    for (const auto& [control, text] : {std::pair{id::kCoverPage, kCoverPageText},
                                        std::pair{id::kCoverPageEdit, kCoverPageEditText}}) {
        const std::u16string caption = GetLangString(table_, text);
        if (!caption.empty()) {
            SetControlText(*this, control, ToQString(caption));
        }
    }
    NameControl(*this, id::kContactBook, ToQString(GetLangString(table_, kContactBookName)));
    NameControl(*this, id::kMassFaxList, ToQString(GetLangString(table_, kMassFaxListName)));
    NameControl(*this, id::kSid, ToQString(GetLangString(table_, kSidTitle)));
    // The spin box is named by its label; the edit inside it takes the focus and is read too.
    NameControl(*this, id::kAttemptsField, SpokenText(ReadControlText(*this, id::kAttemptsLabel)));
    for (int i = 0; i < 3; ++i) {
        numberEdit(i)->setAccessibleName(ToQString(GetLangString(table_, kNumberFieldName, i + 1)));
    }
    // Nothing to look at without a document; the document line says so.
    Control(*this, id::kPreview)->setEnabled(!session_->documentPath.empty());
    // The report ticks' whole captions also show on hovering.
    for (int tick : {id::kAttachReport, id::kReport}) {
        Control(*this, tick)->setToolTip(WithoutMnemonic(ReadControlText(*this, tick)));
    }
}

void MainWindow::widenReportBoxes() {
    // The two report ticks share a row too narrow for their captions: each takes a row of its own
    // across the inside of the frame around them, the attach tick on the row above, which the
    // conversion note above them gives up.
    auto* attach = Control(*this, id::kAttachReport);
    auto* report = Control(*this, id::kReport);
    auto* note = Control(*this, id::kMethodNote);
    auto* settings = Control<GroupFrame>(*this, id::kSettingsGroup);
    const QRect inside = settings->innerRect();
    const DialogUnits units = DialogBaseUnits(font());
    const int gap = units.toPixels(0, 0, 2, 0).width();
    const int row = units.toPixels(0, 0, 0, 12).height();
    QRect reportRect = report->geometry();
    reportRect.setLeft(attach->geometry().left());
    reportRect.setRight(inside.right() - gap);
    const QRect attachRect = reportRect.translated(0, -row);
    QRect noteRect = note->geometry();
    noteRect.setBottom(std::min(noteRect.bottom(), attachRect.top() - 1));
    note->setGeometry(noteRect);
    attach->setGeometry(attachRect.intersected(inside));
    report->setGeometry(reportRect.intersected(inside));
}

void MainWindow::send() {
    FaxSession& s = *session_;
    if (Control<QCheckBox>(*this, id::kMassFax)->isChecked()) {
        for (auto& number : s.numbers) {
            number.clear();
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            s.numbers[i] = FromQString(numberEdit(i)->text());
        }
        if (!numbersAreDialable()) {
            return;
        }
    }
    // A mass fax goes with the attempts and sender identification shown, as any other send.
    s.attempts = static_cast<std::uint32_t>(Control<QSpinBox>(*this, id::kAttempts)->value());
    if (!takeSenderIdentification()) {
        return;
    }
    s.deliveredToAll = 0; // only what this send reaches counts
    std::optional<std::u16string> withCover;
    if (coverTicked()) {
        withCover = services_.makeCoverDocument(*this, typedNumbers());
        if (!withCover) {
            return; // told why; nothing is sent without the cover the user asked for
        }
    }
    if (services_.openFaxSending) {
        // The send takes the document with its cover; the plain one stays the run's document.
        const std::u16string plain = s.documentPath.str();
        if (withCover) {
            s.documentPath = *withCover;
        }
        services_.openFaxSending(*this);
        s.documentPath = plain;
        undelivered_ = s.deliveredToAll == 0;
    }
    if (s.deliveredToAll) {
        done(1);
        return;
    }
    // Not every recipient has the fax: the window comes back as the user left it, with the
    // document, to correct the numbers and send again.
    ForceForeground(*this);
    numberEdit(0)->setFocus(Qt::OtherFocusReason);
}

// Names the typed numbers that cannot be fax numbers; false when there are any, and nothing is
// sent. The service judges the rest.
bool MainWindow::numbersAreDialable() {
    QStringList bad;
    for (const auto& number : session_->numbers) {
        if (!IsDialableNumber(number.view())) {
            bad << QStringLiteral("\"") + ToQString(number.view()) + QStringLiteral("\"");
        }
    }
    if (bad.isEmpty()) {
        return true;
    }
    QMessageBox box(QMessageBox::Critical, ToQString(GetLangString(table_, kNumbersTitle)),
                    UndialableNumbersMessage(table_, bad), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("numbersMessage"));
    box.exec();
    return false;
}

bool MainWindow::takeSenderIdentification() {
    FaxSession& s = *session_;
    // The field keeps at most 254 characters of what was typed.
    s.sid = FromQString(Control<QLineEdit>(*this, id::kSid)->text().left(254));
    const std::u16string_view sid = s.sid.view();
    if (sid.size() > kMaxSid) {
        showSidError(kSidTooLong);
        return false;
    }
    for (char16_t c : sid) {
        if (c > 127) {
            showSidError(kSidNotAscii);
            return false;
        }
    }
    if (sid.empty()) {
        s.sid = kDefaultSid;
    }
    return true;
}

void MainWindow::showSidError(int message) {
    QMessageBox box(QMessageBox::Critical, ToQString(GetLangString(table_, kSidTitle)),
                    ToQString(GetLangString(table_, message)), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("sidMessage"));
    box.exec();
}

} // namespace lumi
