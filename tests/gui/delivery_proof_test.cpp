// The proof of delivery as a user reads it: the PDF's text taken out with pdftotext and its
// pictures listed with pdfimages, in each language of the language file.
#include "core/language_table.h"
#include "platform/unicode.h"
#include "proof/delivery_proof.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>
#include <vector>

using namespace lumi;

namespace {

// Page size in pixels; each scan line of 1-bit samples is 1728 / 8 = 216 bytes, the size of the
// row buffer below.
constexpr int kFaxWidth = 1728;
constexpr int kFaxHeight = 2292;

// A one-page fax document as the conversion makes it: 1 bit, CCITT Group 3 with 2-D coding.
bool WriteFax(const QString& path) {
    // Opens through the local 8-bit form of the path; a failed open returns false, so the caller's
    // QVERIFY stops the row.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFaxWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFaxHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    // With MINISWHITE a set bit is black, so rows 0 to 299, filled with 0xFF, form a black band
    // and the rest of the page is white.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A single strip holds all 2292 rows of the page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFaxHeight);
    std::vector<unsigned char> row(kFaxWidth / 8);
    bool ok = true;
    for (int y = 0; y < kFaxHeight && ok; ++y) {
        std::fill(row.begin(), row.end(), y < 300 ? 0xFF : 0x00);
        // TIFFWriteScanline returns -1 on failure; ok then turns false and the loop condition
        // stops at that row.
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    // The file is closed on both paths; the result tells whether every row was written.
    TIFFClose(tif);
    return ok;
}

// Loads into the program-wide TheLanguageTable; WriteDeliveryProof is given no table, and the rows
// below expect its texts to follow the language loaded here.
bool UseLanguage(const QString& code) {
    return LoadLanguage(TheLanguageTable(),
                        Utf8ToUtf16(std::string(LUMIDESK_RESOURCES_DIR) + "/lang.ini"),
                        code.toStdU16String());
}

// A send as the journal keeps it: one recipient delivered, one failed, one never read. The
// statuses' texts are those of the language of the send; the service's codes name them in any
// language.
SentFax Send() {
    SentFax fax;
    fax.id = 7;
    fax.started = 1797500000;
    fax.title = u"Quarterly report.pdf";
    fax.pages = 3;
    fax.sid = u"ACME Berlin";
    fax.login = u"alice@example.com";
    fax.faxId = u"FX-20261217-0042";
    fax.state = SendState::PartlyDelivered;
    // The third recipient has code -1, empty texts, a time of 0 and false, unlike the two that
    // carry a final status from the service.
    fax.recipients = {
        {u"4930123456", u"Bob Baumann", SentRecipient::kDelivered, u"Successful", u"0.12 EUR",
         1797500300, true, u"OK"},
        {u"4940987654", u"", SentRecipient::kNotDelivered, u"Line busy", u"", 1797500360, true,
         u"BU"},
        {u"4989111222", u"Carla", -1, u"", u"", 0, false, u""},
    };
    return fax;
}

// The PDF's text with every run of white space made one space, so wrapped lines read whole.
QString PdfText(const QString& pdf) {
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Waits up to 60 seconds; a failed start, a timeout or a nonzero exit all give an empty
    // string, which the caller reports as "pdftotext read nothing".
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        return {};
    }
    // simplified() turns "reported:\n Line busy" into "reported: Line busy", so the expected lines
    // match even where the PDF breaks them.
    return QString::fromUtf8(run.readAllStandardOutput()).simplified();
}

// The number of pictures the PDF holds.
int PdfImages(const QString& pdf) {
    QProcess run;
    run.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        // -1 can never equal the 0 or 1 the caller expects, so a failed run fails the comparison.
        return -1;
    }
    // Two heading lines, then one line per picture.
    const QStringList lines =
        QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // SkipEmptyParts drops the empty piece after the last newline, so one picture gives three
    // lines and the result 1, and no picture gives 2 - 2 = 0.
    return static_cast<int>(lines.size()) - 2;
}

} // namespace

class DeliveryProofTest : public QObject {
    Q_OBJECT
private slots:
    void statusesAreText_data();
    void statusesAreText();
    void unwritablePlaceIsTold();
    // Restores English after each row, so a failing de or ru row cannot leave the shared table in
    // its language for the next test.
    void cleanup() { UseLanguage(QStringLiteral("en")); }
};

void DeliveryProofTest::statusesAreText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("documentKept");
    QTest::addColumn<QStringList>("expected"); // lines the PDF's text must hold
    QTest::addColumn<QStringList>("absent");

    // Numbers, names, the fax id, the cost, the login and the sender id appear unchanged in every
    // language, so the same lines must be found whatever text surrounds them.
    const QStringList common{QStringLiteral("4930123456"),        QStringLiteral("Bob Baumann"),
                             QStringLiteral("4940987654"),        QStringLiteral("4989111222"),
                             QStringLiteral("FX-20261217-0042"),  QStringLiteral("0.12 EUR"),
                             QStringLiteral("alice@example.com"), QStringLiteral("ACME Berlin")};
    // Listed as absent in the English row with a kept document and as expected in the English row
    // without one.
    const QString pictureMissingEn = QStringLiteral(
        "The kept copy of the document is missing or cannot be read, so its first page is not "
        "shown.");
    QTest::newRow("en, with page 1")
        << QStringLiteral("en") << true
        << (common +
            QStringList{
                QStringLiteral("Proof of delivery"),
                QStringLiteral("The fax service reported: Successful"),
                QStringLiteral("The fax service reported: Line busy"),
                QStringLiteral("Document: “Quarterly report.pdf”"),
                QStringLiteral("Pages: 3"),
                QStringLiteral("Last reading: not read yet"),
                QStringLiteral("It is not a confirmation from the recipient"),
            })
        << QStringList{pictureMissingEn};
    // The English phrase listed as absent shows that the page is written in German rather than
    // falling back to English.
    QTest::newRow("de, with page 1")
        << QStringLiteral("de") << true
        << (common +
            QStringList{
                QStringLiteral("Zustellnachweis"),
                QStringLiteral("Der Faxdienst meldete: Erfolgreich"),
                QStringLiteral("Der Faxdienst meldete: Besetzt"),
                QStringLiteral("Dokument: „Quarterly report.pdf“"),
                QStringLiteral("Seiten: 3"),
                QStringLiteral("Zuletzt abgefragt: noch nicht abgefragt"),
            })
        << QStringList{QStringLiteral("The fax service reported")};
    QTest::newRow("ru, with page 1")
        << QStringLiteral("ru") << true
        << (common +
            QStringList{
                QStringLiteral("Подтверждение доставки"),
                QStringLiteral("Факс-сервис сообщил: Успешно"),
                QStringLiteral("Факс-сервис сообщил: Линия занята"),
                QStringLiteral("Страниц: 3"),
                QStringLiteral("Последняя проверка: ещё не проверялось"),
            })
        << QStringList{QStringLiteral("The fax service reported")};
    // No TIFF is written for these rows, though its path is still passed, so the proof must be
    // written without the first-page picture.
    QTest::newRow("en, kept document gone")
        << QStringLiteral("en") << false
        << (common +
            QStringList{QStringLiteral("The fax service reported: Line busy"), pictureMissingEn})
        << QStringList{};
    // This row checks only the two Russian lines, not the common ones.
    QTest::newRow("ru, kept document gone")
        << QStringLiteral("ru") << false
        << QStringList{QStringLiteral("Факс-сервис сообщил: Линия занята"),
                       QStringLiteral("Сохранённая копия документа отсутствует или не читается")}
        << QStringList{};
}

void DeliveryProofTest::statusesAreText() {
    QFETCH(QString, language);
    QFETCH(bool, documentKept);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    // If the language failed to load, the checks below would run against the previous language's
    // texts.
    QVERIFY(UseLanguage(language));
    QTemporaryDir dir;
    // The same path is passed to the writer whether or not a file was written there.
    const QString document = dir.filePath(QStringLiteral("kept.tif"));
    if (documentKept) {
        QVERIFY(WriteFax(document));
    }
    const QString pdf = dir.filePath(QStringLiteral("proof.pdf"));
    const ProofWrite written =
        WriteDeliveryProof(Send(), document.toStdString(), pdf.toStdString());
    QVERIFY2(written.written, written.cause.c_str());
    // The writer reports whether it placed the picture, and that must match whether the TIFF
    // exists.
    QCOMPARE(written.pictureShown, documentKept);

    const QString text = PdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    for (const QString& line : expected) {
        // The message holds the whole extracted text, so a mismatch shows what was read instead.
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral("\n in: ") + text));
    }
    for (const QString& line : absent) {
        QVERIFY2(!text.contains(line), qPrintable(line));
    }
    // One picture when the document was kept and none otherwise, agreeing with pictureShown above.
    QCOMPARE(PdfImages(pdf), documentKept ? 1 : 0);
}

void DeliveryProofTest::unwritablePlaceIsTold() {
    QTemporaryDir dir;
    // The subfolder is never created, so the write must fail; the document path is empty as well.
    const QString pdf = dir.filePath(QStringLiteral("no-such-folder/proof.pdf"));
    const ProofWrite written = WriteDeliveryProof(Send(), std::string(), pdf.toStdString());
    QVERIFY(!written.written);
    QVERIFY(!written.cause.empty());
    // A failed write must leave no partial PDF at the target path.
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(DeliveryProofTest)
#include "delivery_proof_test.moc"
