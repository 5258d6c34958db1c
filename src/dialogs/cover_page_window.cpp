/*
 * Builds the cover page window from a control table, then adds the multi-line message edit and the
 * preview label, placed by dialog-unit rectangles. The template list holds the built-in and user
 * designs, perhaps a file named in the settings, and a last "no cover" entry whose data is
 * kNoCover. Every edit's change signal calls redraw, which rebuilds a CoverChoice through
 * current(), loads and draws the template, and shows a scaled preview or falls back to the default
 * design with a status text. accept copies current() into the caller's choice; Cancel leaves it
 * untouched.
 */
#include "dialogs/cover_page_window.h"

#include "cover/cover_drawing.h"
#include "cover/cover_language.h"
#include "cover/cover_templates.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>

namespace lumi {

namespace {

namespace id {
// Sender labels and edits alternate: label 1210 + 2i, edit 1211 + 2i, for i from 0 to 4.
constexpr int kTemplateLabel = 1201;
constexpr int kTemplate = 1202;
constexpr int kSubjectLabel = 1203;
constexpr int kSubject = 1204;
constexpr int kToLabel = 1205;
constexpr int kTo = 1206;
constexpr int kMessageLabel = 1207;
constexpr int kMessage = 1208; // made here: templates have no multi-line edit
constexpr int kSender = 1209;
constexpr int kFirstSenderLabel = 1210; // 1210, 1212, … label; 1211, 1213, … edit
constexpr int kStatus = 1220;
constexpr int kPreview = 1221; // made here: the cover as it will be sent
} // namespace id

namespace text {
// Language table numbers; applyTexts uses the English text beside each call when an entry is
// empty.
constexpr int kCoverPage = 320;
constexpr int kTemplate = 322;
constexpr int kSubject = 323;
constexpr int kMessage = 324;
constexpr int kSender = 325;
constexpr int kFirstSenderLabel = 326; // name, company, fax, phone, e-mail
constexpr int kTo = 331;
constexpr int kMessageCut = 333;
constexpr int kTemplateUnusable = 334;
constexpr int kNoCover = 335;
constexpr int kCancel = 336;
constexpr int kOk = 5;
} // namespace text

using K = ControlKind;
// The message edit's rectangle, y 72 to 124, sits between the Message label at 62 and the Sender
// box at 128, and the preview takes the column right of the form, which ends at 200.
constexpr std::array kLayout{
    ControlTemplate{id::kTemplateLabel, K::Static, 7, 9, 56, 8, u"Template:"},
    ControlTemplate{id::kTemplate, K::DropDownList, 66, 7, 134, 80, u""},
    ControlTemplate{id::kToLabel, K::Static, 7, 25, 56, 8, u"To:"},
    ControlTemplate{id::kTo, K::Static, 66, 25, 134, 17, u""},
    ControlTemplate{id::kSubjectLabel, K::Static, 7, 46, 56, 8, u"Subject:"},
    ControlTemplate{id::kSubject, K::Edit, 66, 44, 134, 14, u""},
    ControlTemplate{id::kMessageLabel, K::Static, 7, 62, 193, 8, u"Message:"},
    ControlTemplate{id::kSender, K::GroupBox, 7, 128, 193, 96, u"Sender"},
    ControlTemplate{id::kFirstSenderLabel, K::Static, 14, 142, 58, 8, u"Name:"},
    ControlTemplate{id::kFirstSenderLabel + 1, K::Edit, 74, 140, 119, 14, u""},
    ControlTemplate{id::kFirstSenderLabel + 2, K::Static, 14, 158, 58, 8, u"Company:"},
    ControlTemplate{id::kFirstSenderLabel + 3, K::Edit, 74, 156, 119, 14, u""},
    ControlTemplate{id::kFirstSenderLabel + 4, K::Static, 14, 174, 58, 8, u"Fax:"},
    ControlTemplate{id::kFirstSenderLabel + 5, K::Edit, 74, 172, 119, 14, u""},
    ControlTemplate{id::kFirstSenderLabel + 6, K::Static, 14, 190, 58, 8, u"Phone:"},
    ControlTemplate{id::kFirstSenderLabel + 7, K::Edit, 74, 188, 119, 14, u""},
    ControlTemplate{id::kFirstSenderLabel + 8, K::Static, 14, 206, 58, 8, u"E-mail:"},
    ControlTemplate{id::kFirstSenderLabel + 9, K::Edit, 74, 204, 119, 14, u""},
    ControlTemplate{id::kStatus, K::Static, 7, 229, 260, 17, u""},
    ControlTemplate{1, K::DefaultButton, 286, 232, 54, 14, u"OK"},
    ControlTemplate{2, K::PushButton, 343, 232, 54, 14, u"Cancel"},
};
constexpr DialogTemplate kCoverPageTemplate{0, 404, 252, u"Cover page", true, false, kLayout};
// Dialog units of the parts made here.
constexpr QRect kMessageRect(7, 72, 193, 52);
// Starts at x 207, right of the form's 200, and ends at 397, the Cancel button's right edge.
constexpr QRect kPreviewRect(207, 7, 190, 220);

// index must be 0 to 4: name, company, fax, phone, e-mail, the same order as the sender edits.
std::u16string* SenderField(cover::CoverSettings& s, int index) {
    std::array<std::u16string*, 5> fields{&s.fromName, &s.fromCompany, &s.fromFax, &s.fromPhone,
                                          &s.fromEmail};
    return fields[static_cast<std::size_t>(index)];
}

QLineEdit* SenderEdit(const QWidget& window, int index) {
    // For index 2, the fax, this is 1210 + 4 + 1 = 1215.
    return Control<QLineEdit>(window, id::kFirstSenderLabel + 2 * index + 1);
}

} // namespace

QString CoverMoreFormat(LanguageTable& table) {
    return cover::CoverMoreFormatIn(table);
}

CoverPageWindow::CoverPageWindow(cover::CoverChoice& choice, QList<cover::Recipient> recipients,
                                 int documentPages, QWidget* owner, LanguageTable& table)
    : QDialog(owner), choice_(choice), recipients_(std::move(recipients)),
      documentPages_(documentPages), table_(table) {
    // The template controls must exist before the two made below are placed and before any Control
    // lookup.
    BuildDialog(*this, kCoverPageTemplate);
    setObjectName(QStringLiteral("coverPageWindow"));
    // Converting through the font's base units keeps the made controls aligned with those from the
    // template at any font size.
    const DialogUnits units = DialogBaseUnits(font());
    auto* message = new QPlainTextEdit(this);
    message->setObjectName(ControlName(id::kMessage));
    message->setGeometry(units.toPixels(kMessageRect.x(), kMessageRect.y(), kMessageRect.width(),
                                        kMessageRect.height()));
    message->setTabChangesFocus(true); // the window stays usable from the keyboard
    message->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* preview = new QLabel(this);
    preview->setObjectName(ControlName(id::kPreview));
    preview->setGeometry(units.toPixels(kPreviewRect.x(), kPreviewRect.y(), kPreviewRect.width(),
                                        kPreviewRect.height()));
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The recipients line and the status text can be longer than one line, so they wrap.
    Control<QLabel>(*this, id::kTo)->setWordWrap(true);
    Control<QLabel>(*this, id::kStatus)->setWordWrap(true);

    // fillTemplates must run before applyTexts, which renames the last item; on an empty box that
    // item would not exist.
    fillTemplates();
    applyTexts();
    Control<QLineEdit>(*this, id::kSubject)->setText(choice_.subject);
    message->setPlainText(choice_.message);
    for (int i = 0; i < 5; ++i) {
        SenderEdit(*this, i)->setText(QString::fromStdU16String(*SenderField(choice_.settings, i)));
    }
    // The line is cut to kRecipientsLineChars, with the language's "and %1 more" for those left
    // out.
    Control<QLabel>(*this, id::kTo)
        ->setText(cover::RecipientsLine(recipients_, cover::kRecipientsLineChars,
                                        CoverMoreFormat(table_)));
    // Tab order follows the form, top to bottom, then the buttons.
    QWidget* order[] = {Control(*this, id::kTemplate),
                        Control(*this, id::kSubject),
                        message,
                        SenderEdit(*this, 0),
                        SenderEdit(*this, 1),
                        SenderEdit(*this, 2),
                        SenderEdit(*this, 3),
                        SenderEdit(*this, 4),
                        Control(*this, 1),
                        Control(*this, 2)};
    // Chains each pair: ten widgets give nine setTabOrder calls.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    // Each label takes its edit's focus through its mnemonic.
    Control<QLabel>(*this, id::kTemplateLabel)->setBuddy(Control(*this, id::kTemplate));
    Control<QLabel>(*this, id::kSubjectLabel)->setBuddy(Control(*this, id::kSubject));
    Control<QLabel>(*this, id::kMessageLabel)->setBuddy(message);

    // The texts above were set before these connections, so they caused no redraw; the one
    // explicit redraw below draws the first preview.
    connect(Control<QComboBox>(*this, id::kTemplate), &QComboBox::currentIndexChanged, this,
            &CoverPageWindow::redraw);
    connect(Control<QLineEdit>(*this, id::kSubject), &QLineEdit::textChanged, this,
            &CoverPageWindow::redraw);
    connect(message, &QPlainTextEdit::textChanged, this, &CoverPageWindow::redraw);
    for (int i = 0; i < 5; ++i) {
        connect(SenderEdit(*this, i), &QLineEdit::textChanged, this, &CoverPageWindow::redraw);
    }
    connect(Control<QPushButton>(*this, 1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(*this, 2), &QPushButton::clicked, this, &QDialog::reject);
    Control(*this, id::kTemplate)->setFocus(Qt::OtherFocusReason);
    redraw();
}

void CoverPageWindow::fillTemplates() {
    // Each item's data is its name; the last item's data is kNoCover and its shown text is set in
    // applyTexts.
    auto* box = Control<QComboBox>(*this, id::kTemplate);
    QStringList names = cover::BuiltInCoverNames();
    names << cover::UserCoverNames();
    for (const QString& name : names) {
        box->addItem(name, name);
    }
    box->addItem(QString(), QString::fromUtf16(cover::kNoCover));
    const QString chosen = QString::fromStdU16String(choice_.settings.templateName);
    int index = box->findData(chosen);
    // A settings name that is not listed but holds a '/' is put just before the "no cover" entry.
    if (index < 0 && chosen.contains(u'/')) {
        box->insertItem(box->count() - 1, chosen, chosen); // a file named in the settings
        index = box->findData(chosen);
    }
    // Any other unknown name gives index -1, which becomes 0, the first design listed.
    box->setCurrentIndex(std::max(index, 0));
}

void CoverPageWindow::applyTexts() {
    // Falls back to the given text when the language has no entry for the number.
    auto lang = [this](int number, const char16_t* fallback) {
        const std::u16string text = GetLangString(table_, number);
        return ToQString(text.empty() ? std::u16string_view(fallback) : text);
    };
    setWindowTitle(WithoutMnemonic(lang(text::kCoverPage, u"Cover page")));
    SetControlText(*this, id::kTemplateLabel, lang(text::kTemplate, u"Template:"));
    SetControlText(*this, id::kToLabel, lang(text::kTo, u"To:"));
    SetControlText(*this, id::kSubjectLabel, lang(text::kSubject, u"Subject:"));
    SetControlText(*this, id::kMessageLabel, lang(text::kMessage, u"Message:"));
    SetControlText(*this, id::kSender, lang(text::kSender, u"Sender"));
    for (int i = 0; i < 5; ++i) {
        // With no entry the template's English caption stays; i = 3 writes label 1216, "Phone:".
        const std::u16string caption = GetLangString(table_, text::kFirstSenderLabel + i);
        if (!caption.empty()) {
            SetControlText(*this, id::kFirstSenderLabel + 2 * i, ToQString(caption));
        }
    }
    SetControlText(*this, 1, lang(text::kOk, u"OK"));
    SetControlText(*this, 2, lang(text::kCancel, u"Cancel"));
    auto* box = Control<QComboBox>(*this, id::kTemplate);
    // The last item is the "no cover" entry added by fillTemplates.
    box->setItemText(box->count() - 1, lang(text::kNoCover, u"(no cover page)"));
}

cover::CoverChoice CoverPageWindow::current() const {
    // Starts from the stored choice so fields the window does not edit are kept; the labels are
    // read from the language table each time.
    cover::CoverChoice now = choice_;
    now.settings.templateName =
        Control<QComboBox>(*this, id::kTemplate)->currentData().toString().toStdU16String();
    now.subject = Control<QLineEdit>(*this, id::kSubject)->text();
    now.message = findChild<QPlainTextEdit*>(ControlName(id::kMessage))->toPlainText();
    now.labels = cover::CoverLabelsIn(table_);
    for (int i = 0; i < 5; ++i) {
        *SenderField(now.settings, i) = SenderEdit(*this, i)->text().toStdU16String();
    }
    return now;
}

void CoverPageWindow::redraw() {
    const cover::CoverChoice now = current();
    const QString name = QString::fromStdU16String(now.settings.templateName);
    auto* preview = findChild<QLabel*>(ControlName(id::kPreview));
    auto* status = Control<QLabel>(*this, id::kStatus);
    // Cleared first, so the "no cover" entry and any failure leave previewPage() empty.
    page_ = QImage();
    status->clear();
    if (name == QStringView(cover::kNoCover)) {
        preview->setPixmap(QPixmap());
        return;
    }
    const cover::TemplateLoad load = cover::LoadCoverTemplate(name);
    cover::CoverPage drawn;
    QString problem;
    if (!load.cover) {
        problem = load.problem == cover::TemplateProblem::NotFound ? QStringLiteral("not found")
                                                                   : QStringLiteral("unreadable");
    } else {
        drawn = cover::DrawCoverPage(
            load.cover->svg,
            cover::CoverFieldsFor(now, recipients_, documentPages_ + 1, CoverMoreFormat(table_)));
        if (drawn.problem == cover::CoverProblem::NotXml) {
            problem = QStringLiteral("not XML: ") + drawn.detail;
        } else if (drawn.problem == cover::CoverProblem::NoSvgRoot) {
            problem = QStringLiteral("no <svg> root element");
        } else if (drawn.problem != cover::CoverProblem::None) {
            problem = QStringLiteral("not drawable");
        }
    }
    if (!problem.isEmpty()) {
        // The template is named and the built-in design offered in its place.
        auto* box = Control<QComboBox>(*this, id::kTemplate);
        {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(box->findData(QString::fromUtf16(cover::kDefaultCover)));
        }
        redraw();
        // Set after the redraw, which clears the status, so the message naming the unusable
        // template and its problem stays visible.
        status->setText(ToQString(GetLangString(table_, text::kTemplateUnusable, FromQString(name),
                                                FromQString(problem))));
        return;
    }
    // page_ keeps the full-size drawing; only the label gets a copy scaled to its contents,
    // keeping the aspect ratio.
    page_ = drawn.page;
    if (drawn.messageCut) {
        status->setText(ToQString(GetLangString(table_, text::kMessageCut)));
    }
    preview->setPixmap(QPixmap::fromImage(page_.scaled(
        preview->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CoverPageWindow::accept() {
    // Only OK writes into the caller's record; Cancel and Esc leave it as it was.
    choice_ = current();
    QDialog::accept();
}

} // namespace lumi
