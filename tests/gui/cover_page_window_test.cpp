// The cover page as the user meets it: the tick and Edit… of the main window, the Cover page
// window with its preview, and a whole send with the cover at the local test service.

#include "../service/test_service_process.h"
#include "app/cover_pages.h"
#include "conversion/conversion_run.h"
#include "core/contact_book.h"
#include "core/language_table.h"
#include "cover/cover_drawing.h"
#include "cover/cover_language.h"
#include "cover/cover_settings.h"
#include "cover/cover_templates.h"
#include "dialogs/cover_page_window.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "gui_records.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "service/progress_window.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <tiffio.h>

using namespace lumi;

namespace {

namespace id {
// Control ids the tests look windows up by. A control's objectName is its id in decimal, which is
// why keyboardOrder compares strings such as "1204" and findChild uses QString::number.
constexpr int kCoverPage = 1230;
constexpr int kCoverPageEdit = 1231;
constexpr int kTemplate = 1202;
constexpr int kTo = 1206;
constexpr int kSubject = 1204;
constexpr int kMessage = 1208;
// The five sender edits are spaced two apart, 1211 to 1219; okKeepsCancelDrops steps through them
// with id + 2 * i.
constexpr int kFirstSenderEdit = 1211;
constexpr int kStatus = 1220;
constexpr int kPreview = 1221;
} // namespace id

QString Lang(int number) {
    return ToQString(GetLangString(TheLanguageTable(), number));
}

// The pages of a TIFF file: how many, and the first as 0 (black) / 255 (white) pixels.
struct TiffPages {
    int count = 0;
    QImage first;
};

// Reads only the first directory's width and height and unpacks each scanline as one bit per
// pixel, most significant bit first; a set bit becomes 0 (black). For example, x = 10 reads byte 1
// with mask 0x80 >> 2 = 0x20. The directories are counted with do/while, so the first page counts
// once and each later TIFFReadDirectory that succeeds adds one more. If the file does not open, or
// a scanline read fails, the result has count 0 and a null image.
TiffPages ReadTiff(const QString& path) {
    TiffPages pages;
    // The deleter closes the TIFF on every return path.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.toLocal8Bit().constData(), "r"),
                                               TIFFClose);
    if (!tif) {
        return pages;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    QImage page(int(width), int(height), QImage::Format_Grayscale8);
    std::vector<std::uint8_t> bits(TIFFScanlineSize(tif.get()));
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif.get(), bits.data(), y, 0) < 0) {
            return pages;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            page.scanLine(int(y))[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        }
    }
    pages.first = page;
    do {
        ++pages.count;
    } while (TIFFReadDirectory(tif.get()));
    return pages;
}

// Thresholds both images at 128 and counts the pixels where one is dark and the other light. It
// walks a's size and reads b at the same coordinates, so b must be at least as large as a.
qint64 DifferingPixels(const QImage& a, const QImage& b) {
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += (a.constScanLine(y)[x] < 128) != (b.constScanLine(y)[x] < 128);
        }
    }
    return differing;
}

// The part of a captured request body that carries the fax document.
QByteArray DocumentPart(const std::string& capture) {
    const std::string header = "filename=\"image.tif\"\r\nContent-Type: application/octet-stream"
                               "\r\n\r\n";
    const std::size_t start = capture.find(header);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + header.size();
    const std::size_t end = capture.find("\r\n" + std::string(kDelimiterLine), from);
    return QByteArray::fromStdString(capture.substr(from, end - from));
}

// Returns the value of a multipart field up to its next CRLF; for name="action" followed by a
// blank line and then transfer, the result is "transfer". An absent field gives an empty string,
// which compares unequal to any expected value.
QString Field(const std::string& capture, const std::string& name) {
    const std::string marker = "name=\"" + name + "\"\r\n\r\n";
    const std::size_t at = capture.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + marker.size();
    return QString::fromStdString(capture.substr(from, capture.find("\r\n", from) - from));
}

} // namespace

// Needed so that QTest can hold a QList<cover::Recipient> as a data column.
Q_DECLARE_METATYPE(QList<cover::Recipient>)

class CoverPageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowCoverRow_data();
    void mainWindowCoverRow();
    void windowShowsTheCover_data();
    void windowShowsTheCover();
    void previewInTheWindowsLanguage_data();
    void previewInTheWindowsLanguage();
    void brokenTemplateIsNamed_data();
    void brokenTemplateIsNamed();
    void okKeepsCancelDrops_data();
    void okKeepsCancelDrops();
    void editOpensWithContactNames();
    void keyboardOrder();
    void previewShowsTheCoverFirst_data();
    void previewShowsTheCoverFirst();
    void sendWithCover();
};

void CoverPageWindowTest::mainWindowCoverRow_data() {
    QTest::addColumn<bool>("covers");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("no covers drawn") << false << false;
    QTest::newRow("off") << true << false;
    QTest::newRow("on") << true << true;
}

// The rows differ in whether makeCoverDocument is set and in the starting tick. Its lambda here
// returns an empty optional.
void CoverPageWindowTest::mainWindowCoverRow() {
    QFETCH(bool, covers);
    QFETCH(bool, ticked);
    test::GuiRecords records;
    records.session.documentPath = u"/nowhere/tosend-1_res__2.tif";
    MainWindowServices services;
    QList<bool> told;
    services.coverPage = ticked;
    services.coverPageTicked = [&](bool on) {
        told << on;
    };
    if (covers) {
        services.makeCoverDocument = [](QWidget&, const QStringList&) {
            return std::optional<std::u16string>();
        };
    }
    MainWindow main(records.context, services);
    main.show();
    auto* tick = Control<QCheckBox>(main, id::kCoverPage);
    auto* edit = Control<QPushButton>(main, id::kCoverPageEdit);
    QVERIFY(tick && edit);
    // Visibility of both controls follows covers; the tick's state and whether Edit is enabled
    // follow ticked.
    QCOMPARE(tick->isVisible(), covers);
    QCOMPARE(edit->isVisible(), covers);
    QCOMPARE(tick->isChecked(), ticked);
    QCOMPARE(edit->isEnabled(), ticked);
    if (!covers) {
        return;
    }
    QCOMPARE(tick->text(), Lang(320));
    QCOMPARE(edit->text(), Lang(321));
    // Below the numbers, inside their frame.
    QVERIFY(tick->geometry().top() > Control(main, 1003)->geometry().bottom());
    QVERIFY(Control(main, 1010)->geometry().contains(edit->geometry()));
    // From the keyboard: Tab reaches the tick, Space toggles it.
    tick->setFocus(Qt::TabFocusReason);
    // One Space press flips the tick once, so coverPageTicked must have been told exactly once,
    // with the new state.
    QTest::keyClick(tick, Qt::Key_Space);
    QCOMPARE(tick->isChecked(), !ticked);
    QCOMPARE(edit->isEnabled(), !ticked);
    QCOMPARE(told, QList<bool>{!ticked});
}

void CoverPageWindowTest::windowShowsTheCover_data() {
    QTest::addColumn<QList<cover::Recipient>>("recipients");
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<int>("status"); // language string, 0 for none

    // The 200 numbers run from 4930123000 to 4930123199, padded to three digits by arg. The To
    // line shows the first six, and "and 194 more" is 200 - 6.
    const QList<cover::Recipient> two{{"Berlin office", "4930123456"},
                                      {"Agence Paris", "33155501234"}};
    QList<cover::Recipient> list;
    for (int i = 0; i < 200; ++i) {
        list << cover::Recipient{QString(), QStringLiteral("4930123%1").arg(i, 3, 10, QChar(u'0'))};
    }
    QTest::newRow("two named") << two << "classic"
                               << "Hello"
                               << "Berlin office (4930123456), Agence Paris (33155501234)" << true
                               << 0;
    QTest::newRow("mass fax list")
        << list << "modern"
        << "Hello"
        << "4930123000, 4930123001, 4930123002, 4930123003, 4930123004, 4930123005 and 194 more"
        << true << 0;
    // Two hundred lines of message still get a page drawn, together with status string 333.
    QTest::newRow("message too long")
        << two << "classic" << QString(QStringLiteral("A line of the letter.\n")).repeated(200)
        << "Berlin office (4930123456), Agence Paris (33155501234)" << true << 333;
    QTest::newRow("no cover page")
        << two << "none"
        << "Hello"
        << "Berlin office (4930123456), Agence Paris (33155501234)" << false << 0;
}

void CoverPageWindowTest::windowShowsTheCover() {
    QFETCH(QList<cover::Recipient>, recipients);
    QFETCH(QString, design);
    QFETCH(QString, message);
    QFETCH(QString, to);
    QFETCH(bool, drawn);
    QFETCH(int, status);
    test::GuiRecords records;
    cover::CoverChoice choice;
    choice.settings.templateName = design.toStdU16String();
    choice.message = message;
    CoverPageWindow window(choice, recipients, 2);
    window.show();
    QCOMPARE(window.windowTitle(), WithoutMnemonic(Lang(320)));
    QCOMPARE(Control<QLabel>(window, id::kTo)->text(), to);
    // When nothing is drawn, both the preview page and the label's pixmap are null.
    QCOMPARE(window.previewPage().isNull(), !drawn);
    QCOMPARE(Control<QLabel>(window, id::kStatus)->text(), status ? Lang(status) : QString());
    auto* preview = window.findChild<QLabel*>(QString::number(id::kPreview));
    QVERIFY(preview);
    QCOMPARE(preview->pixmap().isNull(), !drawn);
    if (!drawn) {
        return;
    }
    // The page is drawn at 1728 x 2292 pixels.
    QCOMPARE(window.previewPage().size(), QSize(1728, 2292));
    // The preview follows the typing.
    const QImage before = window.previewPage();
    QTest::keyClicks(Control<QLineEdit>(window, id::kSubject), "Quarterly report");
    QVERIFY(window.previewPage() != before);
    const QImage typed = window.previewPage();
    QTest::keyClicks(Control<QLineEdit>(window, id::kFirstSenderEdit), "Anna Schmidt");
    QVERIFY(window.previewPage() != typed);
    // Saves a screenshot per data row only when LUMIDESK_SHOT_DIR is set.
    if (qEnvironmentVariableIsSet("LUMIDESK_SHOT_DIR")) {
        window.grab().save(qEnvironmentVariable("LUMIDESK_SHOT_DIR") + "/cover-" +
                           QTest::currentDataTag() + ".png");
    }
}

void CoverPageWindowTest::previewInTheWindowsLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("design");
    // Four rows: each of two designs in each of two languages.
    for (const char* design : {"classic", "modern"}) {
        for (const char* language : {"de", "ru"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(design, language)))
                << QString::fromLatin1(language) << QString::fromLatin1(design);
        }
    }
}

void CoverPageWindowTest::previewInTheWindowsLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, design);
    test::GuiRecords records;
    // The table is loaded from the resources' lang.ini and handed to the window, so the window
    // does not use the global table.
    LanguageTable table;
    QVERIFY(LoadLanguage(table, QStringLiteral(LUMIDESK_RESOURCES_DIR "/lang.ini").toStdU16String(),
                         language.toStdU16String()));
    cover::CoverChoice choice;
    choice.settings.templateName = design.toStdU16String();
    choice.subject = QStringLiteral("Quarterly report");
    const QList<cover::Recipient> to{{"Berlin office", "4930123456"}};
    CoverPageWindow window(choice, to, 2, nullptr, table);
    window.show();
    const QByteArray svg = cover::LoadCoverTemplate(design).cover->svg;
    // The words beside the fields are those of the window's language, not English ones.
    cover::CoverChoice inLanguage = choice;
    inLanguage.labels = cover::CoverLabelsIn(table);
    const QImage expected =
        cover::DrawCoverPage(svg, cover::CoverFieldsFor(inLanguage, to, 3, "and %1 more")).page;
    const QImage english =
        cover::DrawCoverPage(svg, cover::CoverFieldsFor(choice, to, 3, "and %1 more")).page;
    QVERIFY(expected != english);
    QCOMPARE(window.previewPage(), expected);
}

void CoverPageWindowTest::brokenTemplateIsNamed_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("does not parse") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><text>");
    QTest::newRow("no svg root") << QByteArray("<html><body>{{to}}</body></html>");
}

void CoverPageWindowTest::brokenTemplateIsNamed() {
    QFETCH(QByteArray, content);
    test::GuiRecords records;
    // Writes letterhead.svg into the user's cover folder and opens the window with that template
    // chosen.
    const QString folder = cover::UserCoverFolder();
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/letterhead.svg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    cover::CoverChoice choice;
    choice.settings.templateName = u"letterhead";
    CoverPageWindow window(choice, {}, 1);
    auto* box = Control<QComboBox>(window, id::kTemplate);
    // The broken template still appears in the list, while classic becomes the current choice.
    QVERIFY(box->findData(QStringLiteral("letterhead")) >= 0);
    // The built-in design is offered in its place, and drawn.
    QCOMPARE(box->currentData().toString(), QStringLiteral("classic"));
    QVERIFY(!window.previewPage().isNull());
    const QString status = Control<QLabel>(window, id::kStatus)->text();
    QVERIFY2(status.contains(QStringLiteral("letterhead")), qPrintable(status));
    // The text is filled with "@" in place of the name's position; the part before "@" must begin
    // the status and the part after it must end it. For "X @ Y", the status must start with "X "
    // and end with " Y".
    const QString form = ToQString(GetLangString(TheLanguageTable(), 334, u"letterhead", u"@"));
    QVERIFY2(status.startsWith(form.section(u'@', 0, 0)), qPrintable(status));
    QVERIFY2(status.endsWith(form.section(u'@', 1)), qPrintable(status));
}

void CoverPageWindowTest::okKeepsCancelDrops_data() {
    QTest::addColumn<int>("button");
    // The row values are also the ids of the OK (1) and Cancel (2) buttons clicked below.
    QTest::newRow("OK") << 1;
    QTest::newRow("Cancel") << 2;
}

void CoverPageWindowTest::okKeepsCancelDrops() {
    QFETCH(int, button);
    test::GuiRecords records;
    cover::CoverChoice choice;
    // The window is given choice itself; these checks show that OK writes the edits into it and
    // Cancel leaves it equal to this copy.
    const cover::CoverChoice before = choice;
    CoverPageWindow window(choice, {}, 1);
    window.show();
    Control<QComboBox>(window, id::kTemplate)
        ->setCurrentIndex(Control<QComboBox>(window, id::kTemplate)->findData("modern"));
    // Markup characters and braces must come back in the subject exactly as typed.
    QTest::keyClicks(Control<QLineEdit>(window, id::kSubject), "Offer <&> {{to}}");
    auto* message = window.findChild<QPlainTextEdit*>(QString::number(id::kMessage));
    QTest::keyClicks(message, "Line one");
    QTest::keyClick(message, Qt::Key_Return);
    QTest::keyClicks(message, "Line two");
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(Control<QLineEdit>(window, id::kFirstSenderEdit + 2 * i),
                         QString("value %1").arg(i));
    }
    Control<QPushButton>(window, button)->click();
    if (button == 2) {
        QCOMPARE(choice.settings, before.settings);
        QCOMPARE(choice.subject, before.subject);
        return;
    }
    QCOMPARE(choice.settings.templateName, std::u16string(u"modern"));
    QCOMPARE(choice.subject, QStringLiteral("Offer <&> {{to}}"));
    // The Return key becomes a single newline between the two lines.
    QCOMPARE(choice.message, QStringLiteral("Line one\nLine two"));
    // The first sender edit feeds fromName and the fifth feeds fromEmail.
    QCOMPARE(choice.settings.fromName, std::u16string(u"value 0"));
    QCOMPARE(choice.settings.fromEmail, std::u16string(u"value 4"));
}

void CoverPageWindowTest::editOpensWithContactNames() {
    test::GuiRecords records;
    records.session.documentPath = u"/nowhere/tosend-1_res__2.tif";
    // Only the first number has a contact, so the To line names it and leaves the second number
    // bare.
    QVERIFY(ApplyContactBook(records.context.configPath.view(), {{u"4930123456", u"Berlin office"}})
                .written);
    CoverPages covers(records.context);
    MainWindowServices services;
    covers.install(services);
    MainWindow main(records.context, services);
    main.show();
    Control<QCheckBox>(main, id::kCoverPage)->setChecked(true);
    QTest::keyClicks(Control<QLineEdit>(main, 1001), "4930123456");
    QTest::keyClicks(Control<QLineEdit>(main, 1002), "33155501234");
    QString to;
    // The watch acts on the modal window with objectName coverPageWindow: it reads the To line,
    // types a sender and presses OK. done() confirms that it ran.
    test::ModalDialogWatch watch(QStringLiteral("coverPageWindow"), [&](QWidget& window) {
        to = Control<QLabel>(window, id::kTo)->text();
        QTest::keyClicks(Control<QLineEdit>(window, id::kFirstSenderEdit), "Anna");
        Control<QPushButton>(window, 1)->click();
        return true;
    });
    Control<QPushButton>(main, id::kCoverPageEdit)->click();
    QVERIFY(watch.done());
    QCOMPARE(to, QStringLiteral("Berlin office (4930123456), 33155501234"));
    // Kept in the settings file: the tick and the sender.
    const cover::CoverSettings kept = cover::ReadCoverSettings(records.context.configPath.view());
    QCOMPARE(kept.coverPage, true);
    QCOMPARE(kept.fromName, std::u16string(u"Anna"));
}

void CoverPageWindowTest::keyboardOrder() {
    test::GuiRecords records;
    cover::CoverChoice choice;
    CoverPageWindow window(choice, {}, 1);
    window.show();
    // Waits until the window is active, so that focusWidget reports real keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), Control(window, id::kTemplate));
    QStringList visited;
    // Nine Tab presses visit the subject, the message, the five sender edits and then OK and
    // Cancel.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited,
             (QStringList{"1204", "1208", "1211", "1213", "1215", "1217", "1219", "1", "2"}));
}

void CoverPageWindowTest::previewShowsTheCoverFirst_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("design"); // empty: the default one
    QTest::newRow("without the cover") << false << 2 << "";
    QTest::newRow("with the cover") << true << 3 << "";
    // "(no cover page)" chosen in the Cover page window with the tick on: the plain document.
    QTest::newRow("no cover page chosen") << true << 2 << "none";
}

void CoverPageWindowTest::previewShowsTheCoverFirst() {
    QFETCH(bool, ticked);
    QFETCH(int, pages);
    QFETCH(QString, design);
    // A cover is drawn only when the tick is on and the default design is kept; "none" leaves the
    // plain document.
    const bool drawn = ticked && design.isEmpty();
    test::GuiRecords records;
    FaxSession& s = records.session;
    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--size", "827x1169"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    // Converts the two-page job first; this is the plain document the preview must start from.
    StartConversion(&records.context, view);
    const QString plain = ToQString(s.documentPath.view());
    QVERIFY(plain.endsWith("_res__2.tif"));

    cover::CoverSettings settings;
    settings.coverPage = ticked;
    if (!design.isEmpty()) {
        settings.templateName = design.toStdU16String();
    }
    // WriteCoverSettings returns a false value when it succeeds.
    QVERIFY(!cover::WriteCoverSettings(records.context.configPath.view(), settings));
    CoverPages covers(records.context);
    MainWindowServices services;
    covers.install(services);
    QString shown;
    TiffPages found;
    // Captures the file the preview would show, and reads it immediately.
    services.showPreview = [&](QWidget&, const QString& document, const QString&) {
        shown = document;
        found = ReadTiff(document);
    };
    MainWindow main(records.context, services);
    main.show();
    Control<QPushButton>(main, 1022)->click();
    QCOMPARE(found.count, pages);
    // The shown file's name carries its page count: 3 with the cover, 2 without.
    QCOMPARE(shown.endsWith(QStringLiteral("_res__%1.tif").arg(pages)), true);
    const TiffPages document = ReadTiff(plain);
    // Page 1 is the cover, or the document's own first page without it.
    const qint64 differing = DifferingPixels(found.first, document.first);
    QCOMPARE(differing == 0, !drawn);
    // The preview must not leave documentPath on the file with the cover.
    QCOMPARE(ToQString(s.documentPath.view()), plain);
}

void CoverPageWindowTest::sendWithCover() {
    test::ClearProxyEnvironment();
    test::GuiRecords records;
    test::TestServiceProcess service(records.home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0, "price_per_page": 0.10})");
    QVERIFY(service.running());
    FaxSession& s = records.session;
    test::UseTestService(s, service);
    s.closeWindow = 1;
    s.timeout = 1000;

    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--size", "827x1169"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    StartConversion(&records.context, view);
    const QString plain = ToQString(s.documentPath.view());
    QVERIFY(plain.endsWith("_res__2.tif"));

    cover::CoverSettings settings;
    settings.coverPage = true;
    settings.fromName = u"Anna Schmidt";
    QVERIFY(!cover::WriteCoverSettings(records.context.configPath.view(), settings));
    // Held in an optional so that reset() can destroy CoverPages before the end of the test.
    std::optional<CoverPages> covers(std::in_place, records.context);
    MainWindowServices services;
    covers->install(services);
    QString sentDocument;
    // Records documentPath at the moment of sending, when it names the document with the cover.
    services.openFaxSending = [&](QWidget& owner) {
        sentDocument = ToQString(s.documentPath.view());
        FaxSendingWindow sending(records.context, TheServiceEnvironment(), &owner);
        return sending.exec();
    };
    MainWindow main(records.context, services);
    main.show();
    QVERIFY(Control<QCheckBox>(main, id::kCoverPage)->isChecked());
    QTest::keyClicks(Control<QLineEdit>(main, 1001), "+15550001");
    // Clicking button 1 sends; the main window then ends with result 1.
    Control<QPushButton>(main, 1)->click();
    QCOMPARE(main.result(), 1);
    QVERIFY(sentDocument.endsWith("_res__3.tif"));
    // The run's own document is the plain one again.
    QCOMPARE(ToQString(s.documentPath.view()), plain);

    QString pagescount;
    QByteArray uploaded;
    // Scans every captured request; the last one with action transfer supplies the page count and
    // the upload.
    for (const std::string& capture : service.captures()) {
        if (Field(capture, "action") == QStringLiteral("transfer")) {
            pagescount = Field(capture, "pagescount");
            uploaded = DocumentPart(capture);
        }
    }
    QCOMPARE(pagescount, QStringLiteral("3"));
    const QString file = QString::fromStdString(records.home.root()) + "/uploaded.tif";
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The uploaded bytes are written to disk so that ReadTiff can open them by path.
    out.write(uploaded);
    out.close();
    const TiffPages pages = ReadTiff(file);
    QCOMPARE(pages.count, 3);
    // Page 1 is the cover, as the choice draws it.
    cover::CoverChoice choice = covers->choice();
    const cover::CoverPage expected = cover::DrawCoverPage(
        cover::LoadCoverTemplate(QStringLiteral("classic")).cover->svg,
        cover::CoverFieldsFor(choice, {{QString(), QStringLiteral("+15550001")}}, 3,
                              CoverMoreFormat()));
    QCOMPARE(pages.first.size(), expected.page.size());
    // Glyphs may land a pixel apart from one drawing to the next; the page is the same.
    const qint64 differing = DifferingPixels(pages.first, expected.page);
    // Allows fewer than 1728 * 2292 / 2000 = 1980 differing pixels, about 0.05 % of the page.
    QVERIFY2(differing < 1728 * 2292 / 2000, qPrintable(QString::number(differing)));
    // The document with the cover goes with the run.
    QVERIFY(QFile::exists(sentDocument));
    // Destroying CoverPages removes the document with the cover, so that file lasts only as long
    // as covers.
    covers.reset();
    QVERIFY(!QFile::exists(sentDocument));
}

QTEST_MAIN(CoverPageWindowTest)
#include "cover_page_window_test.moc"
