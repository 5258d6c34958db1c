// Every window of the desktop program in every language of the language file: each visible text
// of a label, check box, radio button and push button fits the control that shows it, measured
// with the control's own font and the style's margins. Run once at 100 % and once at 200 %.
#include "core/contact_book.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "dialogs/account_window.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/converting_window.h"
#include "dialogs/cover_page_window.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "dialogs/preview_window.h"
#include "dialogs/sent_faxes_window.h"
#include "dialogs/updating_window.h"
#include "gui_records.h"
#include "journal/sent_fax_journal.h"
#include "service/progress_window.h"
#include "service/result_reader.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/qt_text.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

// The text as drawn: a single & marks the mnemonic and is not shown, && shows one &.
QString Shown(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each & that has a character after it is dropped and that character is kept as it is, so
        // "&File" gives "File" and "A&&B" gives "A&B", while a lone & at the very end stays.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

// The room a control's text needs, or an empty size when it shows no text.
QSize NeededSize(const QWidget& control, QString* text) {
    // Measured with the control's own font, so a font set on one control counts rather than the
    // window's.
    const QFontMetrics metrics(control.font());
    const QStyle* style = control.style();
    QStyleOption option;
    // The option carries the control's state and palette into every pixelMetric call below, so the
    // style answers for this control.
    option.initFrom(&control);
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        *text = Shown(label->text());
        // An empty label needs nothing and is skipped by CutTexts.
        if (text->isEmpty()) {
            return {};
        }
        // The space inside the frame, less the label's margin on each side.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // Without word wrap the width is practically unbounded, so the text is measured as one
        // line per explicit line break; with it, lines break at the width the label really has.
        const int width = label->wordWrap() ? room.width() : 1 << 20;
        const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // For a 200x20 label with a 1-pixel frame and margin 2, room is 194x14 and 6x6 is added
        // back, so a text of 180x14 needs 186x20 and fits.
        const QRect need = metrics.boundingRect(QRect(0, 0, width, 1 << 20), flags, *text);
        // The frame and margins around the text are the label's own.
        return need.size() + (label->size() - room.size());
    }
    // Check box: indicator, the gap after it and the text in one row, one font line high; an empty
    // text still gives a size here, but CutTexts skips it by its text.
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        *text = Shown(box->text());
        return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, &control) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, &control) +
                         metrics.horizontalAdvance(*text),
                     metrics.height());
    }
    // Radio button: measured like a check box, with the exclusive indicator's metrics.
    if (const auto* radio = qobject_cast<const QRadioButton*>(&control)) {
        *text = Shown(radio->text());
        return QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, &control) +
                         style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, &control) +
                         metrics.horizontalAdvance(*text),
                     metrics.height());
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        *text = Shown(button->text());
        if (text->isEmpty()) {
            return {};
        }
        // Text plus the button's margin plus its frame on both sides; the height is one font line.
        int width = metrics.horizontalAdvance(*text) +
                    style->pixelMetric(QStyle::PM_ButtonMargin, &option, &control) +
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &control);
        if (!button->icon().isNull()) {
            // An icon adds its width and 4 more pixels.
            width += button->iconSize().width() + 4;
        }
        return QSize(width, metrics.height());
    }
    // Every other kind of widget gets an invalid size, which counts as empty and is not judged.
    return {};
}

// Every text of the window that is cut, or lies outside the window, one line each.
QStringList CutTexts(QWidget& window) {
    QStringList cut;
    const QRect inside = window.rect();
    // findChildren searches the whole tree, so controls inside nested containers are found too.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // isVisibleTo asks about the window, not the screen, so windows that are never shown are
        // still measured, while controls hidden within them are left out.
        if (!control->isVisibleTo(&window)) {
            continue;
        }
        QString text;
        const QSize need = NeededSize(*control, &text);
        // Controls without text, or of kinds NeededSize does not measure, are not judged.
        if (need.isEmpty() || text.isEmpty()) {
            continue;
        }
        // The control's rectangle in the window's coordinates, for the outside check.
        const QRect place(control->mapTo(&window, QPoint()), control->size());
        // Controls without an object name are reported by their class name.
        const QString name = control->objectName().isEmpty() ? control->metaObject()->className()
                                                             : control->objectName();
        // A control that is too small is reported once, for its size; only a control that fits is
        // further checked for lying outside the window.
        if (need.width() > control->width() || need.height() > control->height()) {
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(name, text)
                       .arg(need.width())
                       .arg(need.height())
                       .arg(control->width())
                       .arg(control->height());
        } else if (!inside.contains(place)) {
            cut << QStringLiteral("%1 \"%2\" lies outside the window").arg(name, text);
        }
    }
    return cut;
}

// Qt Test runs initTestCase once, then everyTextFits once for each row of everyTextFits_data, then
// cleanupTestCase; each row builds its window anew.
class TextFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTextFits_data();
    void everyTextFits();

private:
    // Opens the named window as the program shows it and returns what is cut in it.
    QStringList cutIn(const QString& window);
    // Builds the window named without the -advanced suffix and measures it; cutIn sets the
    // advanced flag around it.
    QStringList cutInWindow(const QString& name);

    // Session and context every window is built from; the session fields set in initTestCase are
    // what the windows show.
    std::unique_ptr<GuiRecords> records_;
    // Holds the journal file; it is removed only with the test object, after cleanupTestCase has
    // closed the journal.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<SentFaxJournal> journal_;
    // Id of the send recorded in initTestCase, or 0 when beginSend gave none; the sent-faxes
    // window selects it.
    std::int64_t partlyDelivered_ = 0;
    // CSV text handed to the import window; a member, so it outlives the pointer put into the
    // session.
    const std::u16string csv_ = u"Name;Fax;City\nBerlin office;+4930123456;Berlin\n";
};

// The windows as most users see them, and those with advanced options also with them shown.
const char* const kWindows[] = {
    "main",        "main-advanced", "options",      "options-advanced",
    "credentials", "account",       "contact-book", "contact-book-advanced",
    "add-contact", "csv-import",    "mass-fax",     "converting",
    "fax-sending", "updating",      "preview",      "sent-faxes",
    "cover-page",
};

// Fills the session, contact book and journal once, so windows that show them are measured with
// real text rather than empty fields.
void TextFitTest::initTestCase() {
    records_ = std::make_unique<GuiRecords>();
    FaxSession& s = records_->session;
    s.jobFilePath = u"/var/spool/lumidesk/1000/Quarterly report__ps__17";
    s.documentPath = u"/nowhere/tosend-7_res__1.tif";
    s.userName = u"demo@lumidesk.test";
    s.userPassword = u"demo-password";
    // Two contacts written to the configured contact book, with the same numbers as the journal's
    // recipients.
    ApplyContactBook(records_->context.configPath.view(),
                     {{u"+4930123456", u"Berlin office"}, {u"+33155501234", u"Agence Paris"}});

    folder_ = std::make_unique<QTemporaryDir>();
    JournalProblem problem;
    journal_ = OpenSentFaxJournal(
        folder_->filePath(QStringLiteral("journal.sqlite3")).toStdString(), &problem);
    // Without a journal the sent-faxes rows cannot run, so the whole case stops here.
    QVERIFY(journal_);
    SentFax fax;
    fax.started = 1797500000;
    fax.title = u"Quarterly report";
    fax.pages = 3;
    fax.faxId = u"1001";
    SentRecipient delivered;
    delivered.number = u"+4930123456";
    delivered.contactName = u"Berlin office";
    delivered.statusCode = SentRecipient::kDelivered;
    delivered.serviceStatus = u"OK";
    delivered.final = true;
    delivered.cost = u"0.30";
    // The second recipient copies the first and then changes number, status and cost, so the send
    // has one delivered and one undelivered recipient.
    SentRecipient busy = delivered;
    busy.number = u"+33155501234";
    busy.statusCode = SentRecipient::kNotDelivered;
    busy.serviceStatus = u"BU";
    busy.cost.clear();
    fax.recipients = {delivered, busy};
    // The send is opened with both recipients and closed as partly delivered, 300 seconds after it
    // started.
    partlyDelivered_ = journal_->beginSend(fax).value_or(0);
    journal_->endSend(partlyDelivered_, SendState::PartlyDelivered, u"", fax.started + 300);
}

void TextFitTest::cleanupTestCase() {
    // The journal is closed here, while the temporary folder holding its file still exists.
    journal_.reset();
    records_.reset();
}

// One row for each window in each language the language table lists.
void TextFitTest::everyTextFits_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("language");
    // The rounded pixel ratio goes into each row's name, so the run at 100 % reports rows as 1x
    // and the run at 200 % as 2x.
    const int scale = qRound(qApp->devicePixelRatio());
    LanguageTable& table = TheLanguageTable();
    BoundedText code(kCodeWidth);
    // EnumLanguages counts from 1 and returns false after the last language, which ends the loop;
    // each call writes that language's code into code.
    for (int n = 1; EnumLanguages(table, n, &code, nullptr); ++n) {
        const QString language = ToQString(code.view());
        for (const char* window : kWindows) {
            QTest::addRow("%s %s %dx", window, qPrintable(language), scale)
                << QString::fromLatin1(window) << language;
        }
    }
}

QStringList TextFitTest::cutIn(const QString& window) {
    FaxSession& s = records_->session;
    QString name = window;
    // A name ending in -advanced turns the advanced options on, so "main-advanced" builds the main
    // window with them shown.
    s.showAdvanced = name.endsWith(QStringLiteral("-advanced")) ? 1 : 0;
    name.remove(QStringLiteral("-advanced"));
    const QStringList cut = cutInWindow(name);
    // Reset, so the next row starts with advanced options off.
    s.showAdvanced = 0;
    return cut;
}

QStringList TextFitTest::cutInWindow(const QString& name) {
    AppContext& context = records_->context;
    FaxSession& s = records_->session;
    LanguageTable& table = TheLanguageTable();
    // Each window is built on the stack, measured and destroyed when its branch returns, so no row
    // sees another row's window.
    if (name == QStringLiteral("main")) {
        MainWindowServices services; // with covers, so the cover row shows
        services.makeCoverDocument = [](QWidget&, const QStringList&) {
            return std::optional<std::u16string>();
        };
        MainWindow window(context, services);
        return CutTexts(window);
    }
    if (name == QStringLiteral("options")) {
        OptionsWindow window(context, OptionsServices{}, nullptr);
        return CutTexts(window);
    }
    if (name == QStringLiteral("credentials")) {
        CredentialsDialog window(context, nullptr);
        return CutTexts(window);
    }
    if (name == QStringLiteral("account")) {
        AccountWindow window(context, nullptr);
        // Every preference is set and the fax header made editable, so controls that depend on
        // them are filled when measured.
        UserPreferences p;
        p.pdfFormat = true;
        p.emailAlert = true;
        p.faxHeader = u"Lumidesk";
        p.faxHeaderEditable = true;
        p.smsNumber = u"+15550199";
        window.showPreferences(p);
        // The loaded language's texts of set 6 are applied after the preferences.
        ApplyDialogTexts(window, s, 6);
        return CutTexts(window);
    }
    if (name == QStringLiteral("contact-book")) {
        ContactBookWindow window(context, nullptr);
        return CutTexts(window);
    }
    if (name == QStringLiteral("add-contact")) {
        AddContactWindow window(context, nullptr);
        return CutTexts(window);
    }
    if (name == QStringLiteral("csv-import")) {
        // The import window reads the delimiter and the handed-off CSV while it is built; the
        // hand-off is cleared right after, so the session never points at csv_ beyond this branch.
        s.delimiter = u";";
        s.handOff = &csv_;
        CsvImportWindow window(context, nullptr);
        s.handOff = std::monostate{};
        return CutTexts(window);
    }
    if (name == QStringLiteral("mass-fax")) {
        MassFaxWindow window(context, nullptr);
        return CutTexts(window);
    }
    if (name == QStringLiteral("converting")) {
        ConvertingWindow window;
        // Puts the window into its converting state before it is measured.
        window.ConversionStarted();
        const QStringList cut = CutTexts(window);
        // Hidden again before the window is destroyed.
        window.hide();
        return cut;
    }
    if (name == QStringLiteral("fax-sending")) {
        // Filled as a send with three recipients shows it, without sending.
        QWidget owner;
        FaxSendingWindow window(context, TheServiceEnvironment(), &owner);
        // Set 5 texts come first; the rows below then get values like those of a send with three
        // recipients.
        ApplyDialogTexts(window, s, 5, table);
        // setControlText is reached through the ProgressWindow base.
        ProgressWindow& progress = window;
        namespace c = status_control;
        // Status texts come from the loaded language, so each row is measured with that language's
        // wording.
        auto lang = [&table](int number) {
            return GetLangString(table, number);
        };
        progress.setControlText(c::kValidationRow, lang(35));
        progress.setControlText(c::kTransferRow, lang(35));
        progress.setControlText(c::kFaxIdRow, u"1001");
        progress.setControlText(c::kPagesRow, u"10");
        // Three recipient rows, at kFirstRecipient plus 0, 1 and 2, each with a status text beside
        // it.
        progress.setControlText(c::kFirstRecipient, u"4930123456");
        progress.setControlText(c::kFirstRecipientStatus, lang(35));
        progress.setControlText(c::kFirstRecipient + 1, u"33155501234");
        progress.setControlText(c::kFirstRecipientStatus + 1, lang(41));
        progress.setControlText(c::kFirstRecipient + 2, u"442079460123");
        progress.setControlText(c::kFirstRecipientStatus + 2, lang(37));
        // The cost is formatted with the language table.
        progress.setControlText(c::kTotalCost, FormatAmount(0.30, table));
        progress.setControlText(c::kStatusLine, lang(53));
        return CutTexts(window);
    }
    if (name == QStringLiteral("updating")) {
        UpdatingWindow window(context, nullptr);
        // The title and the controls 1051 and 1029 get strings of the loaded language before
        // measuring.
        window.setWindowTitle(ToQString(GetLangString(table, 59)));
        SetControlText(window, 1051, ToQString(GetLangString(table, 74)));
        SetControlText(window, 1029, ToQString(GetLangString(table, 1)));
        return CutTexts(window);
    }
    if (name == QStringLiteral("preview")) {
        PreviewWindow window(nullptr, QStringLiteral("/nowhere/fax.tif"),
                             QStringLiteral("Quarterly report"));
        // Shown before measuring and hidden again after.
        window.show();
        const QStringList cut = CutTexts(window);
        window.hide();
        return cut;
    }
    if (name == QStringLiteral("sent-faxes")) {
        SentFaxesWindow window(*journal_, nullptr);
        // Selects the send written in initTestCase, so the window shows its title and both
        // recipients.
        window.selectSend(partlyDelivered_);
        return CutTexts(window);
    }
    if (name == QStringLiteral("cover-page")) {
        cover::CoverChoice choice;
        choice.settings.fromName = u"Anna Schmidt";
        choice.subject = QStringLiteral("Quarterly report");
        CoverPageWindow window(
            choice, {{QStringLiteral("Berlin office"), QStringLiteral("4930123456")}}, 3);
        return CutTexts(window);
    }
    // An unknown name yields one entry, so the row fails rather than passing with nothing
    // measured.
    return {QStringLiteral("no such window")};
}

void TextFitTest::everyTextFits() {
    QFETCH(QString, window);
    QFETCH(QString, language);
    AppContext& context = records_->context;
    // Each row loads its language into the shared table the windows read; if it cannot be loaded
    // the row fails before any window is built.
    QVERIFY(LoadLanguage(TheLanguageTable(), context.languageFile.view(), FromQString(language)));
    const QStringList cut = cutIn(window);
    // The failure message names the window and language, then every cut text of the row, joined by
    // semicolons.
    QVERIFY2(
        cut.isEmpty(),
        qPrintable(
            QStringLiteral("%1 in %2: %3").arg(window, language, cut.join(QStringLiteral("; ")))));
}

} // namespace

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
