/*
 * Tests the cover-page code: filling SVG templates with field values, drawing them as 1728 x 2292
 * black-and-white pages, finding user templates, shortening recipient lists, joining a cover to a
 * fax document, and keeping cover settings. The helpers at the top build field sets and test
 * documents, and compare pages pixel by pixel; the QtTest slots use them. Each `_data` slot fills
 * a table of rows, and QtTest runs the slot of the same name once per row, reading the columns
 * with QFETCH. Tests that write files work inside a `TempHome`, so templates, settings and TIFF
 * pages land in a throwaway folder.
 */
#include "conversion/conversion_files.h"
#include "conversion/cover_join.h"
#include "conversion/entry_conversion.h"
#include "conversion/fax_document_check.h"
#include "core/language_table.h"
#include "cover/cover_drawing.h"
#include "cover/cover_fields.h"
#include "cover/cover_language.h"
#include "cover/cover_settings.h"
#include "cover/cover_templates.h"
#include "platform/child_process.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <cstring>
#include <memory>
#include <tiffio.h>

using namespace lumi;
using namespace lumi::cover;

namespace {

// The real tool, as the program finds it on the path.
const std::string kTiffcp = "/usr/bin/tiffcp";

// Every field holds an ordinary value and the labels keep their defaults; the other builders start
// from this set, and labelsInTheLanguage compares filled texts against these same values to tell
// values from template words.
CoverFields AllFields() {
    CoverFields f;
    // Written the way RecipientsLine writes two named recipients, with toFax matching
    // RecipientNumbersLine for the same pair in the "two with names" row.
    f.to = QStringLiteral("Berlin office (4930123456), Agence Paris (33155501234)");
    f.toFax = QStringLiteral("4930123456, 33155501234");
    f.fromName = QStringLiteral("Anna Schmidt");
    f.fromCompany = QStringLiteral("Schmidt & Partner GmbH");
    f.fromFax = QStringLiteral("4940555123");
    f.fromPhone = QStringLiteral("4940555100");
    f.fromEmail = QStringLiteral("anna@schmidt.example");
    // The date is matched by equality in labelsInTheLanguage, so a date drawn with anything around
    // it would be counted as a label.
    f.date = QStringLiteral("2026-12-17");
    // The page count is not in the list of fields that labelsInTheLanguage filters out, so texts
    // such as "Pages: 4" are expected among the labels.
    f.pages = QStringLiteral("4");
    f.subject = QStringLiteral("Quarterly report");
    // Blank lines are kept on purpose: the "message in lines" rows expect one text per line, with
    // an empty text for each blank line.
    f.message =
        QStringLiteral("Dear colleagues,\n\nplease find the quarterly report attached. "
                       "The figures for the third quarter are on page 2.\n\nRegards,\nAnna");
    return f;
}

// The words beside the fields as the program's language file has them in a language.
CoverLabels LabelsIn(const char* code) {
    // The table is filled from the program's own language file in the resources folder, so these
    // tests follow whatever words that file holds.
    LanguageTable table;
    const bool loaded =
        LoadLanguage(table, QStringLiteral(LUMIDESK_RESOURCES_DIR "/lang.ini").toStdU16String(),
                     QString::fromLatin1(code).toStdU16String());
    // If the language cannot be loaded, nine empty initialisers give blank labels instead of
    // failing here; the label comparisons then fail and show the difference.
    return loaded ? CoverLabelsIn(table) : CoverLabels{{}, {}, {}, {}, {}, {}, {}, {}, {}};
}

CoverFields AllFieldsIn(const char* code) {
    // The values stay the same as in AllFields and only the labels change, so the value filter in
    // labelsInTheLanguage still works.
    CoverFields f = AllFields();
    f.labels = LabelsIn(code);
    return f;
}

CoverFields Hostile(const QString& text) {
    // The one text goes into the five free-text fields, while the numbers, e-mail, date and page
    // count stay ordinary; this is how the markup, braces, long and scripts rows put one string
    // through every place it could break.
    CoverFields f = AllFields();
    f.to = text;
    f.fromName = text;
    f.fromCompany = text;
    f.subject = text;
    f.message = text;
    return f;
}

QByteArray BuiltIn(const QString& name) {
    // Gives an empty array when the template does not load, which builtInDesigns rejects with its
    // isEmpty check before drawing.
    const TemplateLoad load = LoadCoverTemplate(name);
    return load.cover ? load.cover->svg : QByteArray();
}

// Pixels that differ between two pages of the same size.
qint64 DifferingPixels(const QImage& a, const QImage& b) {
    // Both pages are converted to 8-bit grey so that pages of any format compare alike; the loops
    // use the size of a, so b must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col) {
            // Only the side of 128 counts, so anti-aliased grey is ignored: 100 against 200
            // differs, while 127 against 0 does not.
            differing += (p[col] < 128) != (q[col] < 128);
        }
    }
    return differing;
}

// Reads one byte per pixel, so it expects an 8-bit grey page, as builtInDesigns checks before
// calling it; it returns false at the first pixel that is neither 0 nor 255.
bool OnlyBlackAndWhite(const QImage& page) {
    for (int y = 0; y < page.height(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            if (row[x] != 0 && row[x] != 255) {
                return false;
            }
        }
    }
    return true;
}

// The band is measured in pixels from all four edges: for 60 on a 1728 x 2292 page it covers
// columns 0–59 and 1668–1727 and rows 0–59 and 2232–2291, and every pixel there must be exactly
// 255.
bool BandIsWhite(const QImage& page, int band) {
    for (int y = 0; y < page.height(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            const bool inBand =
                x < band || y < band || x >= page.width() - band || y >= page.height() - band;
            if (inBand && row[x] != 255) {
                return false;
            }
        }
    }
    return true;
}

// The text of every <text> element of a filled template, in document order.
QStringList TextsOf(const QByteArray& svg) {
    QDomDocument doc;
    // A template that does not parse gives one marker entry instead of an empty list, so a
    // comparison fails with a readable message.
    if (!doc.setContent(svg)) {
        return {QStringLiteral("(does not parse)")};
    }
    QStringList texts;
    // elementsByTagName lists nested elements too, and text() joins all descendant text, so a
    // <text> holding tspans gives one entry.
    const QDomNodeList list = doc.elementsByTagName(QStringLiteral("text"));
    for (int i = 0; i < list.size(); ++i) {
        texts << list.at(i).toElement().text();
    }
    return texts;
}

// Page 1 of a TIFF document as 0 (black) / 255 (white) pixels.
QImage FirstPage(const std::string& path) {
    // The deleter closes the file on every return path, early failures included.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif) {
        return {};
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Width and height stay 0 if a tag is absent, which leaves a null page.
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    QImage page(int(width), int(height), QImage::Format_Grayscale8);
    // The buffer is as long as libtiff says one scanline is, so it fits a row of any width the
    // file has.
    std::vector<std::uint8_t> bits(TIFFScanlineSize(tif.get()));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Any scanline that cannot be read gives an empty image instead of a half-filled page.
        if (TIFFReadScanline(tif.get(), bits.data(), y, 0) < 0) {
            return {};
        }
        uchar* row = page.scanLine(int(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            // One bit per pixel, the highest bit first: for x = 10 it tests byte 1 with mask 0x20,
            // and a set bit is black.
            const bool black = bits[x / 8] & (0x80 >> (x % 8)); // white is zero
            row[x] = black ? 0 : 255;
        }
    }
    return page;
}

// A plain fax document of the given pages, named as the conversion names its documents.
std::string MakeDocument(const std::string& folder, int pages) {
    std::vector<std::string> pageFiles;
    // The pages are cover-sized, so the document has the same page size as the cover joined to it
    // later.
    QImage blank(kCoverWidth, kCoverHeight, QImage::Format_Grayscale8);
    for (int i = 0; i < pages; ++i) {
        // The image is refilled on every pass because the same buffer is reused for each page.
        blank.fill(255);
        // Each page gets a black bar 400 pixels wide and 100 rows high that moves down 100 rows
        // per page (page 0 rows 200–299, page 1 rows 300–399), so the pages differ from each
        // other.
        for (int y = 200 + 100 * i; y < 300 + 100 * i; ++y) {
            std::memset(blank.scanLine(y) + 200, 0, 400);
        }
        // Each page gets a file of its own, because WriteCoverPageTiff refuses to write over an
        // existing file, as joinedAsFirstPage shows.
        pageFiles.push_back(folder + "/page" + std::to_string(i) + ".tif");
        if (!WriteCoverPageTiff(blank, pageFiles.back())) {
            return {};
        }
    }
    // The name carries the page count, as FinalDocumentName builds it; the merge result is not
    // checked here, and callers count the pages with CheckFaxDocument.
    const std::string document = FinalDocumentName(folder + "/tosend-1", pages);
    RunHiddenAndWait(MergeToolArguments(kTiffcp, pageFiles, document));
    return document;
}

} // namespace

// These declarations let QtTest columns and QFETCH carry the two cover types.
Q_DECLARE_METATYPE(lumi::cover::CoverFields)
Q_DECLARE_METATYPE(lumi::cover::CoverProblem)

class CoverPageTest : public QObject {
    Q_OBJECT
private slots:
    // Each `_data` slot only builds rows; its partner slot runs once per row.
    void builtInDesigns_data();
    void builtInDesigns();
    void labelsInTheLanguage_data();
    void labelsInTheLanguage();
    void valuesAreText_data();
    void valuesAreText();
    void userTemplates_data();
    void userTemplates();
    void drawnAsQtSvgDrawsIt_data();
    void drawnAsQtSvgDrawsIt();
    void recipients_data();
    void recipients();
    void joinedAsFirstPage_data();
    void joinedAsFirstPage();
    void settingsKept();
};

void CoverPageTest::builtInDesigns_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<CoverFields>("fields");
    QTest::addColumn<bool>("cut");

    // Twenty-eight characters repeated 358 times give 10024, which the next line confirms is above
    // 10000 before the long row takes exactly 10000.
    const QString tenThousand =
        QString(QStringLiteral("Lorem ipsum dolor sit amet, ")).repeated(358);
    QVERIFY(tenThousand.size() > 10000);
    // Every built-in design gets the same eight rows; the row name, such as "classic-all", is also
    // the name of its reference picture.
    for (const QString& design : BuiltInCoverNames()) {
        auto row = [&](const char* name, const CoverFields& fields, bool cut) {
            const QString picture = design + u'-' + QLatin1String(name);
            QTest::newRow(qPrintable(picture)) << design << picture << fields << cut;
        };
        row("all", AllFields(), false);
        row("all-de", AllFieldsIn("de"), false);
        row("all-ru", AllFieldsIn("ru"), false);
        // Default fields check that a design with every field blank still draws without problems.
        row("empty", CoverFields{}, false);
        row("markup", Hostile(QStringLiteral("<b>bold</b> & <![CDATA[x]]> &amp; </text>")), false);
        row("braces", Hostile(QStringLiteral("{{to}} {{subject}} {{ {{message}")), false);
        // Only this row expects the message to be cut; the shorter texts must all fit.
        row("long", Hostile(tenThousand.left(10000)), true);
        row("scripts", Hostile(QStringLiteral("Привет, коллеги! שלום עולם مرحبا بالعالم")), false);
    }
}

void CoverPageTest::builtInDesigns() {
    QFETCH(QString, design);
    QFETCH(QString, picture);
    QFETCH(CoverFields, fields);
    QFETCH(bool, cut);

    // An empty template means the built-in design failed to load, and there is nothing to draw.
    const QByteArray svg = BuiltIn(design);
    QVERIFY(!svg.isEmpty());
    const CoverPage cover = DrawCoverPage(svg, fields);
    QCOMPARE(cover.problem, CoverProblem::None);
    // The size and format are fixed for every design, whatever the fields hold.
    QCOMPARE(cover.page.size(), QSize(1728, 2292));
    QCOMPARE(cover.page.format(), QImage::Format_Grayscale8);
    QCOMPARE(cover.messageCut, cut);
    // Black and white only: thresholded, never dithered or grey.
    QVERIFY(OnlyBlackAndWhite(cover.page));
    // Nothing runs off the page: the edge of the page stays white, whatever the text.
    QVERIFY(BandIsWhite(cover.page, 60));

    const QString file = QStringLiteral(COVER_FIXTURES_DIR "/") + picture + QStringLiteral(".png");
    // With this variable set, the reference picture is rewritten as 1-bit mono from the current
    // drawing before the comparison, so the run then compares against itself.
    if (qEnvironmentVariableIsSet("LUMIDESK_WRITE_COVER_PICTURES")) {
        QVERIFY(cover.page.convertToFormat(QImage::Format_Mono).save(file));
    }
    const QImage reference(file);
    QVERIFY2(!reference.isNull(), qPrintable(file));
    QCOMPARE(reference.size(), cover.page.size());
    // Font rendering may move an edge here and there; the text itself must be the same.
    const qint64 differing = DifferingPixels(reference, cover.page);
    // The limit is 1728 × 2292 / 500 = 7921 pixels, about 0.2% of the page, enough for small
    // shifts in font rendering but not for a wrong text.
    QVERIFY2(differing < 1728 * 2292 / 500, qPrintable(QString::number(differing)));
}

// Each row lists the texts that hold template words, after the field values are taken out; the
// last row, a user template, shows that known label placeholders are filled in from the language,
// while unknown ones such as {{label_colour}} and {{label_}} stay as written.
void CoverPageTest::labelsInTheLanguage_data() {
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // those that hold a label, in document order

    const QString classic = QStringLiteral("classic");
    const QString modern = QStringLiteral("modern");
    QTest::newRow("classic, en") << BuiltIn(classic) << QStringLiteral("en")
                                 << QStringList{
                                        "FAX",      "Pages: 4", "To:",    "Fax:",    "From:",
                                        "Company:", "Fax:",     "Phone:", "E-mail:", "Subject:"};
    QTest::newRow("classic, de") << BuiltIn(classic) << QStringLiteral("de")
                                 << QStringList{
                                        "FAX",    "Seiten: 4", "An:",      "Fax:",    "Von:",
                                        "Firma:", "Fax:",      "Telefon:", "E-Mail:", "Betreff:"};
    QTest::newRow("classic, ru") << BuiltIn(classic) << QStringLiteral("ru")
                                 << QStringList{"ФАКС",       "Страниц: 4", "Кому:", "Факс:",
                                                "От:",        "Компания:",  "Факс:", "Телефон:",
                                                "Эл. почта:", "Тема:"};
    QTest::newRow("modern, en") << BuiltIn(modern) << QStringLiteral("en")
                                << QStringList{"Fax",  "4 pages",        "TO",
                                               "FROM", "Fax 4940555123", "Phone 4940555100"};
    QTest::newRow("modern, de") << BuiltIn(modern) << QStringLiteral("de")
                                << QStringList{"Fax", "4 Seiten",       "AN",
                                               "VON", "Fax 4940555123", "Telefon 4940555100"};
    QTest::newRow("modern, ru") << BuiltIn(modern) << QStringLiteral("ru")
                                << QStringList{"Факс", "4 стр.",          "КОМУ",
                                               "ОТ",   "Факс 4940555123", "Телефон 4940555100"};
    // A template of the user's keeps its own words, and may take the language's too.
    QTest::newRow("user template, ru")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'>"
                      "<text x='100' y='100'>Pages: {{pages}}</text>"
                      "<text x='100' y='200'>{{label_subject_caps}} / {{label_pages_after}}</text>"
                      "<text x='100' y='300'>{{label_colour}} {{label_}}</text></svg>")
        << QStringLiteral("ru")
        << QStringList{"Pages: 4", "ТЕМА / стр.", "{{label_colour}} {{label_}}"};
}

void CoverPageTest::labelsInTheLanguage() {
    QFETCH(QByteArray, svg);
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    // The labels come from the language and the values from AllFields, so the filter below can
    // recognise the values.
    const FilledCover filled = FillCoverTemplate(svg, AllFieldsIn(qPrintable(language)));
    QCOMPARE(filled.problem, CoverProblem::None);
    // The values of the fields are left out: only texts with words of the template count.
    const CoverFields values = AllFields();
    QStringList labels;
    for (const QString& text : TextsOf(filled.svg)) {
        // Message lines are found by containment, since the message is split into one text per
        // line and every line is part of the whole message.
        bool value = text == values.date || values.message.contains(text);
        // A value cut to fit its room ends in "…": "Quarterly re…" counts as the subject because
        // the subject starts with "Quarterly re".
        for (const QString* field :
             {&values.to, &values.toFax, &values.fromName, &values.fromCompany, &values.fromFax,
              &values.fromPhone, &values.fromEmail, &values.subject}) {
            // A value too long for its room ends in "…".
            value = value || text == *field ||
                    (text.endsWith(u'…') && field->startsWith(text.chopped(1)));
        }
        // Whatever matches no value is a template word and is kept in document order.
        if (!value) {
            labels << text;
        }
    }
    QCOMPARE(labels, texts);
}

// Each row puts its subject into AllFields and lists every resulting <text>; one row gives the
// message a room 1e12 high, and the whole message still comes out as six texts, neither cut nor
// lost.
void CoverPageTest::valuesAreText_data() {
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("texts");

    const QByteArray one = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'>"
                           "<text x='100' y='100' font-size='30'>S: {{subject}}</text></svg>";
    // Markup in a value stays literal text and adds no elements.
    QTest::newRow("markup") << one << QStringLiteral("<b>a</b> & b")
                            << QStringList{QStringLiteral("S: <b>a</b> & b")};
    // Entities in a value are not decoded: "&amp;" stays those five characters.
    QTest::newRow("entity") << one << QStringLiteral("&amp; &lt;")
                            << QStringList{QStringLiteral("S: &amp; &lt;")};
    // Placeholders inside a value are not filled in a second time.
    QTest::newRow("braces of a field") << one << QStringLiteral("{{to}} {{subject}}")
                                       << QStringList{QStringLiteral("S: {{to}} {{subject}}")};
    // A value cannot end a CDATA section of the template and add elements of its own.
    QTest::newRow("CDATA section")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'><text "
                      "x='100' y='100' font-size='30'><![CDATA[S: {{subject}}]]></text></svg>")
        << QStringLiteral("]]><image href='x.png' width='9' height='9'/><text>x</text><![CDATA[")
        << QStringList{QStringLiteral(
               "S: ]]><image href='x.png' width='9' height='9'/><text>x</text><![CDATA[")};
    // A newline and a tab in a one-line field both become spaces.
    QTest::newRow("line breaks") << one << QStringLiteral("a\nb\tc")
                                 << QStringList{QStringLiteral("S: a b c")};
    // The two control characters leave no trace, so "a\x01\x1f b" becomes "a b".
    QTest::newRow("control characters")
        << one << QStringLiteral("a\x01\x1f b") << QStringList{QStringLiteral("S: a b")};
    // An unknown field and a lone "{{" stay as written, while the known field beside them is
    // filled; this template has no viewBox.
    QTest::newRow("unknown field")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><text x='10' y='10'>{{colour}} "
                      "{{subject}} {{</text></svg>")
        << QStringLiteral("x") << QStringList{QStringLiteral("{{colour}} x {{")};
    // The message becomes one <text> per line: the text before {{message}} joins its first line,
    // "!" follows its last line, and each blank line gives an empty text.
    QTest::newRow("message in lines")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'><text "
                      "x='100' y='100' font-size='30'>{{subject}}: {{message}}!</text></svg>")
        << QStringLiteral("S")
        << QStringList{QStringLiteral("S: Dear colleagues,"),
                       QString(),
                       QStringLiteral("please find the quarterly report attached. The figures "
                                      "for the third quarter are on page 2."),
                       QString(),
                       QStringLiteral("Regards,"),
                       QStringLiteral("Anna!")};
    // A room taller than any page holds the whole message.
    QTest::newRow("room of 1e12")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'><text "
                      "x='100' y='100' font-size='30' data-height='1e12'>{{subject}}: "
                      "{{message}}!</text></svg>")
        << QStringLiteral("S")
        << QStringList{QStringLiteral("S: Dear colleagues,"),
                       QString(),
                       QStringLiteral("please find the quarterly report attached. The figures "
                                      "for the third quarter are on page 2."),
                       QString(),
                       QStringLiteral("Regards,"),
                       QStringLiteral("Anna!")};
}

void CoverPageTest::valuesAreText() {
    QFETCH(QByteArray, svg);
    QFETCH(QString, subject);
    QFETCH(QStringList, texts);
    CoverFields fields = AllFields();
    fields.subject = subject;
    // The whole list of texts is compared, so an extra element injected by a value would show up
    // as an extra entry.
    const FilledCover filled = FillCoverTemplate(svg, fields);
    QCOMPARE(filled.problem, CoverProblem::None);
    QCOMPARE(TextsOf(filled.svg), texts);
}

// "problem" is what drawing the loaded template reports, and "names" is what UserCoverNames is
// expected to list.
void CoverPageTest::userTemplates_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<CoverProblem>("problem");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("good") << QStringLiteral("office.svg")
                          << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' "
                                        "viewBox='0 0 1728 2292'><text x='200' y='300' "
                                        "font-size='80'>To {{to}}</text></svg>")
                          << CoverProblem::None << QStringList{QStringLiteral("office")};
    // A file that does not parse is still listed; the fault only shows when it is drawn.
    QTest::newRow("does not parse")
        << QStringLiteral("broken.svg")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><text>{{to}}</svg")
        << CoverProblem::NotXml << QStringList{QStringLiteral("broken")};
    QTest::newRow("no svg root") << QStringLiteral("page.svg")
                                 << QByteArray("<html><body>{{to}}</body></html>")
                                 << CoverProblem::NoSvgRoot << QStringList{QStringLiteral("page")};
    // An unknown placeholder is no problem; userTemplates checks that it stays in the text.
    QTest::newRow("unknown field")
        << QStringLiteral("odd.svg")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'><text "
                      "x='200' y='300' font-size='80'>{{colour}}</text></svg>")
        << CoverProblem::None << QStringList{QStringLiteral("odd")};
    // Text inside a translated group and a tspan, with its size given in a style attribute, must
    // still be filled and drawn.
    QTest::newRow("as Inkscape writes it")
        << QStringLiteral("inkscape.svg")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1728 2292'><g "
                      "transform='translate(20,0)'><text x='180' y='300' "
                      "style='font-size:80px;font-family:DejaVu Sans'><tspan x='180' "
                      "y='300'>To {{to}}</tspan></text></g></svg>")
        << CoverProblem::None << QStringList{QStringLiteral("inkscape")};
    // The list stays empty and loading "classic" gives the built-in design, which draws without
    // problems although this file holds only <html/>.
    QTest::newRow("named like a built-in design")
        << QStringLiteral("classic.svg") << QByteArray("<html/>") << CoverProblem::None
        << QStringList{};
}

void CoverPageTest::userTemplates() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(CoverProblem, problem);
    QFETCH(QStringList, names);

    // The temporary home sets where the user's cover folder is, and everything written here goes
    // with it.
    const test::TempHome home;
    const QString folder =
        QString::fromStdString(home.home()) + QStringLiteral("/.local/share/lumidesk/covers");
    QVERIFY(QDir().mkpath(folder));
    QFile out(folder + u'/' + file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();

    // UserCoverFolder must resolve to the folder under the temporary home.
    QCOMPARE(UserCoverFolder(), folder);
    QCOMPARE(UserCoverNames(), names);
    // chopped(4) removes ".svg", so the template is loaded by its bare name.
    const QString name = file.chopped(4);
    const TemplateLoad load = LoadCoverTemplate(name);
    // Loading succeeds even for broken content; the parse and root problems only show when
    // drawing.
    QCOMPARE(load.problem, TemplateProblem::None);
    QVERIFY(load.cover);
    const CoverPage cover = DrawCoverPage(load.cover->svg, AllFields());
    QCOMPARE(cover.problem, problem);
    // A page is drawn exactly when there is no problem.
    QCOMPARE(cover.page.isNull(), problem != CoverProblem::None);
    // The built-in name row is skipped, because there the built-in design is drawn, not this file.
    if (problem == CoverProblem::None && !names.isEmpty()) {
        // Something was drawn where the template puts its text.
        QImage white(1000, 120, QImage::Format_Grayscale8);
        white.fill(255);
        // The strip 1000 × 120 at (200, 200) holds 80-pixel text on a baseline at y = 300, so more
        // than 500 pixels of it must differ from white.
        QVERIFY(DifferingPixels(cover.page.copy(200, 200, 1000, 120), white) > 500);
    }
    // The unknown field must still stand literally in the filled text.
    if (file == QStringLiteral("odd.svg")) {
        QCOMPARE(TextsOf(FillCoverTemplate(load.cover->svg, AllFields()).svg),
                 QStringList{QStringLiteral("{{colour}}")});
    }
    // By path the same file gives the same template.
    QCOMPARE(LoadCoverTemplate(folder + u'/' + file).cover->svg, content);
    // A name that is neither a user file nor a built-in design gives NotFound.
    QCOMPARE(LoadCoverTemplate(QStringLiteral("missing")).problem, TemplateProblem::NotFound);
}

void CoverPageTest::drawnAsQtSvgDrawsIt_data() {
    QTest::addColumn<QString>("viewBox");
    QTest::addColumn<QString>("text");
    // Plain texts are drawn by the cover's own painter; the same text in a group with a
    // transform (which QtSvg draws) must land on the same pixels.
    QTest::newRow("start") << "0 0 1728 2292"
                           << "<text x='200' y='400' font-size='60'>Quarterly {{subject}}</text>";
    // With text-anchor "end" the text must end at x = 1500, not start there.
    QTest::newRow("end") << "0 0 1728 2292"
                         << "<text x='1500' y='400' font-size='44' text-anchor='end'>{{to}}</text>";
    QTest::newRow("middle")
        << "0 0 1728 2292"
        << "<text x='864' y='400' font-size='50' text-anchor='middle'>{{from_name}}</text>";
    QTest::newRow("bold serif") << "0 0 1728 2292"
                                << "<text x='200' y='400' font-size='120' font-weight='bold' "
                                   "font-family='DejaVu Serif'>FAX {{pages}}</text>";
    // White text on a black box checks that the fill colour is honoured in both drawing paths.
    QTest::newRow("white on black")
        << "0 0 1728 2292"
        << "<rect x='100' y='300' width='1500' height='200' fill='black'/><text x='200' y='420' "
           "font-size='60' fill='white'>{{subject}}</text>";
    // A half-size view box is scaled up to the full page in both paths.
    QTest::newRow("half-size view box")
        << "0 0 864 1146"
        << "<text x='100' y='200' font-size='30'>{{to}} {{subject}}</text>";
    // The test replaces the message with right-to-left and mixed scripts before drawing this row.
    QTest::newRow("right to left") << "0 0 1728 2292"
                                   << "<text x='200' y='400' font-size='50'>{{message}}</text>";
}

void CoverPageTest::drawnAsQtSvgDrawsIt() {
    QFETCH(QString, viewBox);
    QFETCH(QString, text);
    const QString page = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='%1'>%2"
                                        "</svg>");
    CoverFields fields = AllFields();
    // The message holds Hebrew, Arabic and Cyrillic, so the right-to-left row measures how mixed
    // scripts are laid out.
    fields.message = QStringLiteral("שלום עולם مرحبا Привет");
    const CoverPage own = DrawCoverPage(page.arg(viewBox, text).toUtf8(), fields);
    // The same text wrapped in a transformed group goes through QtSvg instead of the cover's own
    // painter.
    const CoverPage qtSvg = DrawCoverPage(
        page.arg(viewBox, "<g transform='translate(0,0)'>" + text + "</g>").toUtf8(), fields);
    QCOMPARE(own.problem, CoverProblem::None);
    QCOMPARE(qtSvg.problem, CoverProblem::None);
    QImage white(kCoverWidth, kCoverHeight, QImage::Format_Grayscale8);
    white.fill(255);
    const qint64 inked = DifferingPixels(qtSvg.page, white);
    // At least 2000 inked pixels show that something was drawn, so the comparison below means
    // something.
    QVERIFY(inked > 2000);
    const qint64 differing = DifferingPixels(own.page, qtSvg.page);
    // The two drawings may differ by less than a fifth of the ink: with 10000 inked pixels, fewer
    // than 2000 may differ.
    QVERIFY2(differing < inked / 5,
             qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
}

void CoverPageTest::recipients_data() {
    QTest::addColumn<QList<Recipient>>("recipients");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("numbers");

    const QList<Recipient> two{{QStringLiteral("Berlin office"), QStringLiteral("4930123456")},
                               {QStringLiteral("Agence Paris"), QStringLiteral("33155501234")}};
    // A recipient without a name shows only its number.
    QTest::newRow("one without a name")
        << QList<Recipient>{{QString(), QStringLiteral("4930123456")}} << 80
        << QStringLiteral("4930123456") << QStringLiteral("4930123456");
    QTest::newRow("two with names")
        << two << 80 << QStringLiteral("Berlin office (4930123456), Agence Paris (33155501234)")
        << QStringLiteral("4930123456, 33155501234");
    // With 40 characters, "Berlin office (4930123456)" takes 26 and the second recipient would not
    // fit, so it becomes "and 1 more"; the numbers take 23 characters and fit whole.
    QTest::newRow("shortened") << two << 40
                               << QStringLiteral("Berlin office (4930123456) and 1 more")
                               << QStringLiteral("4930123456, 33155501234");
    QList<Recipient> many;
    for (int i = 0; i < 500; ++i) {
        // The numbers run from 4930123000 to 4930123499, with i padded to three digits.
        many << Recipient{QString(), QStringLiteral("4930123%1").arg(i, 3, 10, QChar(u'0'))};
    }
    // Four numbers take 4 × 10 + 3 × 2 = 46 characters, and " and 496 more" brings that to 59,
    // within 60; a fifth number would make 58 + 13 = 71.
    QTest::newRow("mass fax list") << many << 60
                                   << QStringLiteral("4930123000, 4930123001, 4930123002, "
                                                     "4930123003 and 496 more")
                                   << QStringLiteral("4930123000, 4930123001, 4930123002, "
                                                     "4930123003 and 496 more");
    // When no recipient fits, only the remainder text is given, even though it is longer than the
    // limit of 5.
    QTest::newRow("none fit") << two << 5 << QStringLiteral("and 2 more")
                              << QStringLiteral("and 2 more");
}

void CoverPageTest::recipients() {
    QFETCH(QList<Recipient>, recipients);
    QFETCH(int, maxChars);
    QFETCH(QString, line);
    QFETCH(QString, numbers);
    // "%1" in the remainder text is replaced by the count of recipients left out.
    const QString more = QStringLiteral("and %1 more");
    QCOMPARE(RecipientsLine(recipients, maxChars, more), line);
    QCOMPARE(RecipientNumbersLine(recipients, maxChars, more), numbers);
}

void CoverPageTest::joinedAsFirstPage_data() {
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
}

void CoverPageTest::joinedAsFirstPage() {
    QFETCH(int, pages);
    const test::TempHome home;
    const std::string folder = home.root();
    const std::string document = MakeDocument(folder, pages);
    // The document must have exactly the pages built, before anything is joined to it.
    QCOMPARE(CheckFaxDocument(document).pages, pages);

    CoverFields fields = AllFields();
    // The cover counts itself, so its page count is one more than the document's.
    fields.pages = QString::number(pages + 1);
    const CoverPage cover = DrawCoverPage(BuiltIn(QStringLiteral("classic")), fields);
    const std::string coverFile = folder + "/cover.tif";
    // The first write succeeds; the next line checks that a second write to the same path is
    // refused.
    QVERIFY(WriteCoverPageTiff(cover.page, coverFile));
    // A page file is never written over one that is there.
    QVERIFY(!WriteCoverPageTiff(cover.page, coverFile));

    // The joined document gets a name of its own, with the page count raised by one (line below).
    const std::optional<std::string> joined = CoverDocumentName(document);
    QVERIFY(joined);
    QCOMPARE(*joined, FinalDocumentName(folder + "/tosend-1", pages + 1));
    // tiffcp is run from its fixed path to put the cover in front of the document.
    QVERIFY(JoinCoverPage(coverFile, document, *joined, kTiffcp));
    const FaxDocumentPages found = CheckFaxDocument(*joined);
    QCOMPARE(found.pages, pages + 1);
    // Every page of the joined document must be whole, not only counted.
    QCOMPARE(found.wholePages, pages + 1);
    // The first page must match the cover pixel for pixel, so joining changed neither its size nor
    // its bits.
    QCOMPARE(DifferingPixels(FirstPage(*joined), cover.page), 0);
    // The document itself is as it was, for a send without the cover.
    QCOMPARE(CheckFaxDocument(document).pages, pages);
    // A cover of more than one page, or none, is not joined.
    QVERIFY(!JoinCoverPage(document, document, folder + "/other_res__9.tif", kTiffcp) ||
            pages == 1);
    // A missing cover is refused; for a one-page document, joining the document to itself may
    // succeed, which the line above allows.
    QVERIFY(!JoinCoverPage(folder + "/missing.tif", document, folder + "/x_res__9.tif", kTiffcp));
    // A refused join leaves no output file behind.
    QVERIFY(!QFile::exists(QString::fromStdString(folder + "/x_res__9.tif")));
}

void CoverPageTest::settingsKept() {
    const test::TempHome home;
    const std::u16string path = Utf8ToUtf16(home.root() + "/app_config.ini");
    // Without a settings file, reading gives the default settings.
    QCOMPARE(ReadCoverSettings(path), CoverSettings{});
    CoverSettings settings;
    settings.coverPage = true;
    settings.templateName = u"modern";
    settings.fromName = u"Анна Шмидт";
    settings.fromCompany = u"Schmidt & Partner";
    settings.fromFax = u"4940555123";
    settings.fromPhone = u"4940555100";
    settings.fromEmail = u"anna@schmidt.example";
    // The test expects WriteCoverSettings to give a value that converts to false, and then reads
    // back settings equal to those written.
    QVERIFY(!WriteCoverSettings(path, settings));
    QCOMPARE(ReadCoverSettings(path), settings);
    // from_name is recognised as a cover setting, and USER_NAME is not.
    QVERIFY(IsCoverSettingKey(u"from_name"));
    QVERIFY(!IsCoverSettingKey(u"USER_NAME"));
}

// QTEST_MAIN supplies main, which creates the application object that font and image drawing need
// and then runs every private slot; the moc include provides the code that Q_OBJECT needs for a
// class defined in this .cpp file.
QTEST_MAIN(CoverPageTest)
#include "cover_page_test.moc"
