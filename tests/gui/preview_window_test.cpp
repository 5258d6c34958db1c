#include "dialogs/page_view.h"
#include "dialogs/preview_window.h"
#include "dialogs/program_icons.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>
#include <vector>

using namespace lumi;
namespace pc = lumi::preview_control;

namespace {

constexpr int kFaxWidth = 1728;
constexpr int kFaxHeight = 2292;

// Rows from the top that are black on a page of the test fax: 100 more on every page, so a page
// shows which one it is.
int BlackRows(int page) {
    return 100 * (page + 1);
}

// A fax document as the conversion makes it: 1 bit, CCITT Group 3 with 2-D coding, 600 dpi.
void WriteFax(const QString& path, int pages) {
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tif);
    std::vector<unsigned char> row(kFaxWidth / 8);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFaxWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFaxHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFaxHeight);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
        for (int y = 0; y < kFaxHeight; ++y) {
            std::fill(row.begin(), row.end(), y < BlackRows(page) ? 0xFF : 0x00);
            QVERIFY(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0);
        }
        QVERIFY(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

template <class T> T* Find(const QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The page a window shows, told by its black band; -1 when it shows none.
int ShownPage(const PreviewWindow* window) {
    const QImage& page = Find<PageView>(window, pc::kPage)->page();
    if (page.isNull()) {
        return -1;
    }
    int rows = 0;
    while (rows < page.height() && qGray(page.pixel(0, rows)) < 128) {
        ++rows;
    }
    return rows / 100 - 1;
}

} // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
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

    QTemporaryDir dir_;
    QString fax_;
    std::unique_ptr<QWidget> owner_;
};

void PreviewWindowTest::init() {
    QVERIFY(dir_.isValid());
    fax_ = dir_.filePath(QStringLiteral("job 1_res__3.tif"));
    if (!QFile::exists(fax_)) {
        WriteFax(fax_, 3);
    }
    owner_ = std::make_unique<QWidget>();
    owner_->show();
}

PreviewWindow* PreviewWindowTest::openFax() {
    ShowPreview(owner_.get(), fax_);
    auto* window = owner_->findChild<PreviewWindow*>();
    const bool ready = window && QTest::qWaitForWindowActive(window) &&
                       QTest::qWaitFor([window] { return ShownPage(window) == 0; }, 10000);
    return ready ? window : nullptr;
}

void PreviewWindowTest::opensWithoutWaitingAndGoesAwayWhenClosed() {
    ShowPreview(owner_.get(), fax_);
    QPointer<PreviewWindow> window = owner_->findChild<PreviewWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("job 1_res__3.tif")));
    // Back here before the document was read: the caller never waits for the decoding.
    QCOMPARE(window->pageCount(), 0);
    QVERIFY(window->close());
    QTRY_VERIFY(window.isNull());
    QVERIFY(owner_->isVisible());
}

void PreviewWindowTest::showsTheFirstPageOfAllWithTheFaxProportions() {
    PreviewWindow* window = openFax();
    QVERIFY(window);
    QCOMPARE(Find<QLabel>(window, pc::kPageNumber)->text(), QStringLiteral("Page 1 of 3"));
    QCOMPARE(ShownPage(window), 0);
    const PageView* page = Find<PageView>(window, pc::kPage);
    QCOMPARE(page->page().size(), QSize(kFaxWidth, kFaxHeight));
    // Fitted to the width of the area, square pixels: 1728 wide to 2292 high.
    QCOMPARE(page->width(), Find<QScrollArea>(window, pc::kPageArea)->viewport()->width());
    QCOMPARE(page->height(), qRound(page->width() * double(kFaxHeight) / kFaxWidth));
    QVERIFY(Find<QLabel>(window, pc::kMessage)->isHidden());
}

void PreviewWindowTest::turnsPagesAndStopsAtTheEnds_data() {
    QTest::addColumn<QString>("steps"); // n/p: next/previous button; d/u: PageDown/PageUp
    QTest::addColumn<int>("page");
    QTest::newRow("previous on the first page") << "p" << 0;
    QTest::newRow("next") << "n" << 1;
    QTest::newRow("next past the last page") << "nnnn" << 2;
    QTest::newRow("back to the first page") << "nnpppp" << 0;
    QTest::newRow("page down past the last page") << "ddd" << 2;
    QTest::newRow("page down, page up") << "ddu" << 1;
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
            QTest::keyClick(window, Qt::Key_PageDown);
            break;
        case 'u':
            QTest::keyClick(window, Qt::Key_PageUp);
            break;
        }
    }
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
    QTest::newRow("minus key") << "--" << -1;
    QTest::newRow("in, then fit") << "iif" << 0;
    QTest::newRow("out to the smallest and more") << "oooooooooo" << -1;
}

void PreviewWindowTest::zoomChangesTheShownSize() {
    QFETCH(QString, steps);
    QFETCH(int, direction);
    PreviewWindow* window = openFax();
    QVERIFY(window);
    const PageView* page = Find<PageView>(window, pc::kPage);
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
            QTest::keyClick(window, step.toLatin1());
            break;
        }
    }
    const int shown = page->width();
    QCOMPARE((shown > fitted) - (shown < fitted), direction);
    QVERIFY(shown >= kFaxWidth / 4);
    QCOMPARE(page->height(), qRound(shown * double(kFaxHeight) / kFaxWidth));
    QCOMPARE(Find<QPushButton>(window, pc::kFitWidth)->isEnabled(), direction != 0);
}

void PreviewWindowTest::documentThatCannotBeShownIsNamedInTheWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "gone.tif" << QByteArray() << "does not exist";
    QTest::newRow("not a picture")
        << "text.tif" << QByteArray("II*\0 not really a TIFF", 22) << "cannot be read";
    QTest::newRow("empty") << "empty.tif" << QByteArray("") << "cannot be read";
}

void PreviewWindowTest::documentThatCannotBeShownIsNamedInTheWindow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = dir_.filePath(name);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ShowPreview(owner_.get(), path);
    auto* window = owner_->findChild<PreviewWindow*>();
    QVERIFY(window);
    auto* label = Find<QLabel>(window, pc::kMessage);
    QTRY_VERIFY(label->isVisible());
    QVERIFY(label->text().contains(path));
    QVERIFY(label->text().contains(message));
    QCOMPARE(window->pageCount(), 0);
    QCOMPARE(ShownPage(window), -1);
    for (const char* control : {pc::kPreviousPage, pc::kNextPage, pc::kZoomIn, pc::kZoomOut}) {
        QVERIFY2(!Find<QPushButton>(window, control)->isEnabled(), control);
    }
    QTest::keyClick(window, Qt::Key_PageDown);
    QTest::keyClick(window, Qt::Key_Plus);
    QCOMPARE(ShownPage(window), -1);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<QMessageBox*>(top));
    }
}

void PreviewWindowTest::iconsAreBuiltIntoTheProgram() {
    const QIcon application = ApplicationIcon();
    QVERIFY(!application.isNull());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(application.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
    }
    for (const QIcon& button : {ContactBookIcon(), MassFaxIcon()}) {
        QVERIFY(button.availableSizes().contains(QSize(32, 32)));
        QCOMPARE(button.pixmap(32).size(), QSize(32, 32));
    }
}

QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
