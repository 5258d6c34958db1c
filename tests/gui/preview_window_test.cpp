/*
 * Writes a three-page test fax with libtiff into a temporary folder and opens it through
 * ShowPreview under a shown owner widget. It then checks the resulting PreviewWindow by finding
 * its controls by object name. Each page carries a black band whose height grows with its index,
 * so ShownPage can read back which page the PageView holds by counting dark rows. init makes a
 * fresh owner before every test but writes the fax only once, because the folder lives as long as
 * the test object. openFax returns only after the window is active and its first page is shown.
 * The placement rule, the language table and the built-in icons are checked as well.
 */
#include "core/language_table.h"
#include "dialogs/page_view.h"
#include "dialogs/preview_window.h"
#include "platform/unicode.h"
#include "windowkit/program_icons.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>
#include <vector>

using namespace lumi;
namespace pc = lumi::preview_control;

namespace {

// Size of a fax page in pixels; the tests compare the decoded page size and the shown aspect ratio
// against these two values.
constexpr int kFaxWidth = 1728;
constexpr int kFaxHeight = 2292;

// Rows from the top that are black on a page of the test fax: 100 more on every page, so a page
// shows which one it is.
int BlackRows(int page) {
    // Page 0 gets 100 black rows, page 1 gets 200 and page 2 gets 300; ShownPage turns this back
    // with rows / 100 - 1.
    return 100 * (page + 1);
}

// A fax document as the conversion makes it: 1 bit, CCITT Group 3 with 2-D coding, 600 dpi.
void WriteFax(const QString& path, int pages) {
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    // QVERIFY returns from this void function, so a failed open ends WriteFax before anything is
    // written and fails the running test.
    QVERIFY(tif);
    // One scanline: 1728 one-bit pixels pack into 216 bytes.
    std::vector<unsigned char> row(kFaxWidth / 8);
    for (int page = 0; page < pages; ++page) {
        // All fields are set again for every page, because each TIFFWriteDirectory call below
        // starts a new directory that begins without fields.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFaxWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFaxHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        // With min-is-white, set bits are black, so 0xFF fills a black row and 0x00 a white one.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // The whole page goes into a single strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFaxHeight);
        // PAGENUMBER takes two values, the zero-based page and the page count.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
        for (int y = 0; y < kFaxHeight; ++y) {
            // Rows above BlackRows(page) are black across the full width; ShownPage only looks at
            // column 0.
            std::fill(row.begin(), row.end(), y < BlackRows(page) ? 0xFF : 0x00);
            QVERIFY(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0);
        }
        // Ends this page; the next pass of the loop writes into a fresh directory, which becomes
        // the next page.
        QVERIFY(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// Loads the given language code from lang.ini in the resources folder into the program's language
// table, and reports whether that worked.
bool UseLanguage(std::u16string_view code) {
    return LoadLanguage(TheLanguageTable(),
                        Utf8ToUtf16(std::string(LUMIDESK_RESOURCES_DIR) + "/lang.ini"), code);
}

// Finds a descendant of the window by object name; gives null when no child of type T has that
// name.
template <class T> T* Find(const QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The page a window shows, told by its black band; -1 when it shows none.
int ShownPage(const PreviewWindow* window) {
    // The image the PageView holds; it is null until a page is decoded and stays null for a
    // document that cannot be read.
    const QImage& page = Find<PageView>(window, pc::kPage)->page();
    if (page.isNull()) {
        return -1;
    }
    int rows = 0;
    // Counts dark pixels (gray below 128) down the left column until the first light one or the
    // image's end.
    while (rows < page.height() && qGray(page.pixel(0, rows)) < 128) {
        ++rows;
    }
    // Example: 300 dark rows give 300 / 100 - 1 = 2. An image with no dark row at the top also
    // gives -1.
    return rows / 100 - 1;
}

} // namespace

// One test per behaviour of the preview window. The slots run against one shared fax and a fresh
// owner widget each time.
class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void titleAndLabelsComeFromTheLanguage_data();
    void titleAndLabelsComeFromTheLanguage();
    void escapeAndCtrlWCloseIt_data();
    void escapeAndCtrlWCloseIt();
    void opensCentredOverItsOwnerAsTallAsTheScreen();
    void placedOverItsOwnerOnTheScreen_data();
    void placedOverItsOwnerOnTheScreen();
    void opensWithoutWaitingAndGoesAwayWhenClosed();
    void showsTheFirstPageOfAllWithTheFaxProportions();
    void turnsPagesAndStopsAtTheEnds_data();
    void turnsPagesAndStopsAtTheEnds();
    void zoomChangesTheShownSize_data();
    void zoomChangesTheShownSize();
    void documentThatCannotBeShownIsNamedInTheWindow_data();
    void documentThatCannotBeShownIsNamedInTheWindow();
    void iconsAreBuiltIntoTheProgram();

private:
    // Opens a preview of the test fax and waits until its first page is shown.
    PreviewWindow* openFax();

    // Lives as long as the test object, so the fax written by the first init is reused by every
    // later test.
    QTemporaryDir dir_;
    QString fax_;
    // Replaced in each init, which destroys the previous owner together with the preview windows
    // created as its children.
    std::unique_ptr<QWidget> owner_;
};

void PreviewWindowTest::initTestCase() {
    // Tests compare English texts; titleAndLabelsComeFromTheLanguage switches language and then
    // sets English again.
    QVERIFY(UseLanguage(u"en"));
}

void PreviewWindowTest::init() {
    QVERIFY(dir_.isValid());
    // The name with spaces and underscores is kept as-is; opensWithoutWaitingAndGoesAwayWhenClosed
    // expects the title to start with it.
    fax_ = dir_.filePath(QStringLiteral("job 1_res__3.tif"));
    // Written only on the first run; later inits find the file in the same folder.
    if (!QFile::exists(fax_)) {
        WriteFax(fax_, 3);
    }
    owner_ = std::make_unique<QWidget>();
    // The owner is shown so the preview has a visible window to be placed over.
    owner_->show();
}

PreviewWindow* PreviewWindowTest::openFax() {
    // ShowPreview returns before decoding finishes, so the window is looked up as a child of the
    // owner.
    ShowPreview(owner_.get(), fax_);
    auto* window = owner_->findChild<PreviewWindow*>();
    // Waits up to 10 seconds for the window to become active and then for page 0 to appear;
    // returns null if either wait fails.
    const bool ready = window && QTest::qWaitForWindowActive(window) &&
                       QTest::qWaitFor([window] { return ShownPage(window) == 0; }, 10000);
    return ready ? window : nullptr;
}

void PreviewWindowTest::opensWithoutWaitingAndGoesAwayWhenClosed() {
    ShowPreview(owner_.get(), fax_);
    // The QPointer becomes null when the window is deleted, which QTRY_VERIFY below waits for
    // after the close.
    QPointer<PreviewWindow> window = owner_->findChild<PreviewWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("job 1_res__3.tif")));
    // Back here before the document was read: the caller never waits for the decoding.
    QCOMPARE(window->pageCount(), 0);
    QVERIFY(window->close());
    // The window deletes itself on closing; the owner must not be closed with it.
    QTRY_VERIFY(window.isNull());
    QVERIFY(owner_->isVisible());
}

void PreviewWindowTest::showsTheFirstPageOfAllWithTheFaxProportions() {
    PreviewWindow* window = openFax();
    QVERIFY(window);
    // The label counts pages from 1, while ShownPage and currentPage count from 0.
    QCOMPARE(Find<QLabel>(window, pc::kPageNumber)->text(), QStringLiteral("Page 1 of 3"));
    QCOMPARE(ShownPage(window), 0);
    const PageView* page = Find<PageView>(window, pc::kPage);
    // Decoded at full size, before any scaling for display.
    QCOMPARE(page->page().size(), QSize(kFaxWidth, kFaxHeight));
    // Fitted to the width of the area, square pixels: 1728 wide to 2292 high.
    QCOMPARE(page->width(), Find<QScrollArea>(window, pc::kPageArea)->viewport()->width());
    // Example: a width of 600 gives a height of qRound(600 × 2292 / 1728) = qRound(795.83) = 796.
    QCOMPARE(page->height(), qRound(page->width() * double(kFaxHeight) / kFaxWidth));
    // The message label is only for documents that cannot be shown.
    QVERIFY(Find<QLabel>(window, pc::kMessage)->isHidden());
}

void PreviewWindowTest::turnsPagesAndStopsAtTheEnds_data() {
    // n/p: next/previous button; d/u: PageDown/PageUp; r/l: Right/Left; e/h: End/Home
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("page");
    QTest::newRow("previous on the first page") << "p" << 0;
    QTest::newRow("next") << "n" << 1;
    // Only the first two clicks are made; after them the next button is disabled and the guard in
    // the loop skips the rest.
    QTest::newRow("next past the last page") << "nnnn" << 2;
    // Two steps forward and four back end at page 0, since the previous button turns off there.
    QTest::newRow("back to the first page") << "nnpppp" << 0;
    QTest::newRow("page down past the last page") << "ddd" << 2;
    QTest::newRow("page down, page up") << "ddu" << 1;
    QTest::newRow("right arrow") << "r" << 1;
    QTest::newRow("right arrow past the last page") << "rrrr" << 2;
    QTest::newRow("right, right, left arrow") << "rrl" << 1;
    QTest::newRow("left arrow on the first page") << "l" << 0;
    QTest::newRow("end") << "e" << 2;
    QTest::newRow("end, then home") << "eh" << 0;
    QTest::newRow("end, then page up") << "eu" << 1;
}

void PreviewWindowTest::turnsPagesAndStopsAtTheEnds() {
    QFETCH(QString, steps);
    QFETCH(int, page);
    PreviewWindow* window = openFax();
    QVERIFY(window);
    auto* previous = Find<QPushButton>(window, pc::kPreviousPage);
    auto* next = Find<QPushButton>(window, pc::kNextPage);
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'n':
            // Button clicks are guarded by isEnabled, while key steps below are sent unguarded, so
            // the window itself must ignore keys past either end.
            if (next->isEnabled()) {
                QTest::mouseClick(next, Qt::LeftButton);
            }
            break;
        case 'p':
            if (previous->isEnabled()) {
                QTest::mouseClick(previous, Qt::LeftButton);
            }
            break;
        case 'd':
            // Keys go to the window as a whole, not to a particular control.
            QTest::keyClick(window, Qt::Key_PageDown);
            break;
        case 'u':
            QTest::keyClick(window, Qt::Key_PageUp);
            break;
        case 'r':
            QTest::keyClick(window, Qt::Key_Right);
            break;
        case 'l':
            QTest::keyClick(window, Qt::Key_Left);
            break;
        case 'e':
            QTest::keyClick(window, Qt::Key_End);
            break;
        case 'h':
            QTest::keyClick(window, Qt::Key_Home);
            break;
        }
    }
    // The page index, the picture, the label and both buttons must all agree on the same page.
    QCOMPARE(window->currentPage(), page);
    QCOMPARE(ShownPage(window), page);
    QCOMPARE(Find<QLabel>(window, pc::kPageNumber)->text(),
             QStringLiteral("Page %1 of 3").arg(page + 1));
    QCOMPARE(previous->isEnabled(), page > 0);
    QCOMPARE(next->isEnabled(), page < 2);
}

void PreviewWindowTest::zoomChangesTheShownSize_data() {
    QTest::addColumn<QString>("steps"); // i/o: zoom buttons; +/-: keys; f: fit to width
    QTest::addColumn<int>("direction"); // of the shown width against the fitted width
    QTest::newRow("zoom in") << "i" << 1;
    QTest::newRow("zoom out") << "o" << -1;
    QTest::newRow("plus key") << "+" << 1;
    // Two presses of the minus key.
    QTest::newRow("minus key") << "--" << -1;
    QTest::newRow("in, then fit") << "iif" << 0;
    // Ten zoom-out clicks; the test then checks the width never drops below a quarter of the fax
    // width.
    QTest::newRow("out to the smallest and more") << "oooooooooo" << -1;
}

void PreviewWindowTest::zoomChangesTheShownSize() {
    QFETCH(QString, steps);
    QFETCH(int, direction);
    PreviewWindow* window = openFax();
    QVERIFY(window);
    const PageView* page = Find<PageView>(window, pc::kPage);
    // The width fitted to the area before any zoom, the reference for every case.
    const int fitted = page->width();
    QVERIFY(fitted > 0);
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'i':
            QTest::mouseClick(Find<QPushButton>(window, pc::kZoomIn), Qt::LeftButton);
            break;
        case 'o':
            QTest::mouseClick(Find<QPushButton>(window, pc::kZoomOut), Qt::LeftButton);
            break;
        case 'f':
            QTest::mouseClick(Find<QPushButton>(window, pc::kFitWidth), Qt::LeftButton);
            break;
        default:
            // '+' and '-' are sent as character keys to the window.
            QTest::keyClick(window, step.toLatin1());
            break;
        }
    }
    const int shown = page->width();
    // Sign of the change: for example 800 against 600 gives 1 - 0 = 1, equal widths give 0.
    QCOMPARE((shown > fitted) - (shown < fitted), direction);
    // A quarter of 1728 is 432 pixels, the smallest width allowed.
    QVERIFY(shown >= kFaxWidth / 4);
    QCOMPARE(page->height(), qRound(shown * double(kFaxHeight) / kFaxWidth));
    // Fit width is only enabled while the shown width differs from the fitted one.
    QCOMPARE(Find<QPushButton>(window, pc::kFitWidth)->isEnabled(), direction != 0);
}

void PreviewWindowTest::documentThatCannotBeShownIsNamedInTheWindow_data() {
    QTest::addColumn<QString>("name");
    // QByteArray("") is empty but not null, so the "empty" case writes a file of zero bytes while
    // "missing" writes none.
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "gone.tif" << QByteArray() << "does not exist";
    // The length is passed so the bytes after the embedded zero byte are kept; 22 is the full
    // string.
    QTest::newRow("not a picture")
        << "text.tif" << QByteArray("II*\0 not really a TIFF", 22) << "cannot be read";
    QTest::newRow("empty") << "empty.tif" << QByteArray("") << "cannot be read";
}

void PreviewWindowTest::documentThatCannotBeShownIsNamedInTheWindow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = dir_.filePath(name);
    // Writes the file only when content is not null.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ShowPreview(owner_.get(), path);
    auto* window = owner_->findChild<PreviewWindow*>();
    QVERIFY(window);
    auto* label = Find<QLabel>(window, pc::kMessage);
    // The message appears after ShowPreview has returned, so it is waited for.
    QTRY_VERIFY(label->isVisible());
    QVERIFY(label->text().contains(path));
    QVERIFY(label->text().contains(message));
    QCOMPARE(window->pageCount(), 0);
    QCOMPARE(ShownPage(window), -1);
    // All four page and zoom buttons must be off when there is no page.
    for (const char* control : {pc::kPreviousPage, pc::kNextPage, pc::kZoomIn, pc::kZoomOut}) {
        QVERIFY2(!Find<QPushButton>(window, control)->isEnabled(), control);
    }
    // Keys that turn pages or zoom must not bring up a page either.
    QTest::keyClick(window, Qt::Key_PageDown);
    QTest::keyClick(window, Qt::Key_Plus);
    QCOMPARE(ShownPage(window), -1);
    // The failure is shown in the window itself, never in a separate message box.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<QMessageBox*>(top));
    }
}

void PreviewWindowTest::titleAndLabelsComeFromTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    // previous, next, zoom out, zoom in, fit width, each with its mnemonic; the title without
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("pageNumber");
    QTest::newRow("en") << "en"
                        << "Quarterly report - Preview"
                        << QStringList{"&Previous", "&Next", "Zoom &out", "Zoom &in", "Fit &width"}
                        << "Page 1 of 3";
    QTest::newRow("de") << "de"
                        << "Quarterly report - Vorschau"
                        << QStringList{"&Zurück", "&Weiter", "Ver&kleinern", "Ver&größern",
                                       "Seiten&breite"}
                        << "Seite 1 von 3";
    QTest::newRow("ru") << "ru"
                        << "Quarterly report - Просмотр"
                        << QStringList{"&Назад", "&Далее", "&Уменьшить", "У&величить", "По &ширине"}
                        << "Страница 1 из 3";
}

void PreviewWindowTest::titleAndLabelsComeFromTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, pageNumber);
    // The language is switched before the window is built, so its texts come from that language.
    QVERIFY(UseLanguage(language.toStdU16String()));
    ShowPreview(owner_.get(), fax_, QStringLiteral("Quarterly report"));
    auto* window = owner_->findChild<PreviewWindow*>();
    QVERIFY(window);
    // The result is kept unchecked so that English is set again at the next line before any check
    // can end the test.
    const bool shown = QTest::qWaitFor([window] { return ShownPage(window) == 0; }, 10000);
    QVERIFY(UseLanguage(u"en"));
    QVERIFY(shown);
    // The given title, a dash and the language's word for the preview.
    QCOMPARE(window->windowTitle(), title);
    const char* names[] = {pc::kPreviousPage, pc::kNextPage, pc::kZoomOut, pc::kZoomIn,
                           pc::kFitWidth};
    // names is in the same order as the buttons column.
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(Find<QPushButton>(window, names[i])->text(), buttons[i]);
    }
    QCOMPARE(Find<QLabel>(window, pc::kPageNumber)->text(), pageNumber);
}

void PreviewWindowTest::escapeAndCtrlWCloseIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void PreviewWindowTest::escapeAndCtrlWCloseIt() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QPointer<PreviewWindow> window = openFax();
    QVERIFY(window);
    // Key and modifiers were kept as ints in the data and are cast back here.
    QTest::keyClick(window.data(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Both keys must delete the window while the owner stays visible.
    QTRY_VERIFY(window.isNull());
    QVERIFY(owner_->isVisible());
}

void PreviewWindowTest::opensCentredOverItsOwnerAsTallAsTheScreen() {
    const QRect available = owner_->screen()->availableGeometry();
    // A small owner centred on the screen, so the preview should centre over it as well.
    QRect middle(0, 0, 140, 200);
    middle.moveCenter(available.center());
    owner_->setGeometry(middle);
    PreviewWindow* window = openFax();
    QVERIFY(window);
    QVERIFY(available.contains(window->frameGeometry()));
    QCOMPARE(window->frameGeometry().height(), available.height());
    // Horizontal centres may differ by one pixel, which leaves room for rounding.
    QVERIFY(qAbs(window->frameGeometry().center().x() - owner_->frameGeometry().center().x()) <= 1);
}

// Screen of 1000 × 800; example: an owner from x 300 to 700 has its centre at 500, so a window 500
// wide starts at 250, and a height of 900 is cut to 800 at y 0.
void PreviewWindowTest::placedOverItsOwnerOnTheScreen_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("expected");
    // A screen of 1000 × 800.
    QTest::newRow("no owner: centred, screen high")
        << QRect() << QSize(500, 900) << QRect(250, 0, 500, 800);
    QTest::newRow("owner in the middle")
        << QRect(300, 100, 400, 300) << QSize(500, 900) << QRect(250, 0, 500, 800);
    // Owner centre 600, so the left edge is 600 - 250 = 350.
    QTest::newRow("owner off centre")
        << QRect(400, 100, 400, 300) << QSize(500, 900) << QRect(350, 0, 500, 800);
    // Owner centre 200 would give a left edge of -50; the window is moved to 0.
    QTest::newRow("owner at the left edge: kept on the screen")
        << QRect(0, 100, 400, 300) << QSize(500, 900) << QRect(0, 0, 500, 800);
    // Owner centre 800 would give a right edge of 1050; the window is moved back to start at 500.
    QTest::newRow("owner at the right edge: kept on the screen")
        << QRect(600, 100, 400, 300) << QSize(500, 900) << QRect(500, 0, 500, 800);
    // Owner centre (500, 350) with a 300 × 200 window gives (350, 250).
    QTest::newRow("lower than the screen: centred both ways")
        << QRect(300, 200, 400, 300) << QSize(300, 200) << QRect(350, 250, 300, 200);
    // Too wide and too high, so the window is cut to the whole screen.
    QTest::newRow("wider than the screen")
        << QRect(300, 100, 400, 300) << QSize(1200, 900) << QRect(0, 0, 1000, 800);
}

void PreviewWindowTest::placedOverItsOwnerOnTheScreen() {
    QFETCH(QRect, owner);
    QFETCH(QSize, wanted);
    QFETCH(QRect, expected);
    // PlaceOver takes the screen area, the owner rect (empty when there is none) and the wanted
    // size.
    QCOMPARE(PlaceOver(QRect(0, 0, 1000, 800), owner, wanted), expected);
}

void PreviewWindowTest::iconsAreBuiltIntoTheProgram() {
    const QIcon application = ApplicationIcon();
    QVERIFY(!application.isNull());
    // Every size in the list must be present in the icon, not scaled from another.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(application.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
    }
    // Both button icons must hold a 32 × 32 image and draw at that size.
    for (const QIcon& button : {ContactBookIcon(), MassFaxIcon()}) {
        QVERIFY(button.availableSizes().contains(QSize(32, 32)));
        QCOMPARE(button.pixmap(32).size(), QSize(32, 32));
    }
}

// Creates the QApplication and runs every private slot in order.
QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
