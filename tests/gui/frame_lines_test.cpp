// The frame lines of the group boxes, as they are drawn, keep clear of every control. The run under
// QT_SCALE_FACTOR=2 checks the same at 200 %.
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "gui_records.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_text_apply.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QTest>
#include <cmath>
#include <optional>
#include <vector>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

// Where a group box draws its four frame lines, in the coordinates of its window.
struct FrameLines {
    QRectF top;
    QRectF bottom;
    QRectF left;
    QRectF right;
};

bool IsLine(const QImage& image, int x, int y, QRgb ground) {
    const QRgb p = image.pixel(x, y);
    return std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
               std::abs(qBlue(p) - qBlue(ground)) >
           30;
}

// The first run of line pixels met walking from (x, y) by (dx, dy): its start and its length.
std::optional<std::pair<int, int>> FirstLine(const QImage& image, int x, int y, int dx, int dy,
                                             QRgb ground) {
    while (image.valid(x, y) && !IsLine(image, x, y, ground)) {
        x += dx;
        y += dy;
    }
    if (!image.valid(x, y)) {
        return std::nullopt;
    }
    const int start = dx ? x : y;
    int length = 0;
    while (image.valid(x, y) && IsLine(image, x, y, ground)) {
        x += dx;
        y += dy;
        ++length;
    }
    return std::make_pair(start, length);
}

// Finds the lines in the box's own pixels: the box alone, without the controls that lie over it.
// The top and bottom lines are looked for near the right end, clear of the title.
std::optional<FrameLines> FindFrameLines(QGroupBox& box) {
    const QImage image = box.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRgb ground = image.pixel(image.width() / 2, image.height() / 2);
    const int column = image.width() * 9 / 10;
    const int row = image.height() / 2;
    const auto top = FirstLine(image, column, 0, 0, 1, ground);
    const auto bottom = FirstLine(image, column, image.height() - 1, 0, -1, ground);
    const auto left = FirstLine(image, 0, row, 1, 0, ground);
    const auto right = FirstLine(image, image.width() - 1, row, -1, 0, ground);
    if (!top || !bottom || !left || !right) {
        return std::nullopt;
    }
    const QPointF origin = box.geometry().topLeft();
    const qreal w = box.width();
    const qreal h = box.height();
    // Runs found walking backwards start at their far end.
    FrameLines lines;
    lines.top = QRectF(0, top->first / ratio, w, top->second / ratio).translated(origin);
    lines.bottom =
        QRectF(0, (bottom->first - bottom->second + 1) / ratio, w, bottom->second / ratio)
            .translated(origin);
    lines.left = QRectF(left->first / ratio, 0, left->second / ratio, h).translated(origin);
    lines.right = QRectF((right->first - right->second + 1) / ratio, 0, right->second / ratio, h)
                      .translated(origin);
    return lines;
}

// A control is anything shown in the window but the group boxes and the plain etched frames.
bool IsControl(const QWidget& widget) {
    return !widget.isHidden() && !qobject_cast<const QGroupBox*>(&widget) &&
           widget.metaObject() != &QFrame::staticMetaObject;
}

QString Name(const QWidget& widget) {
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                         : widget.objectName();
}

// Every place where a control lies on a frame line, as text.
QStringList ControlsOnFrameLines(QWidget& window) {
    QStringList found;
    const auto children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QGroupBox* box : window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        if (box->isHidden()) {
            continue;
        }
        const auto lines = FindFrameLines(*box);
        if (!lines) {
            found << QStringLiteral("no frame found for %1 \"%2\"").arg(Name(*box), box->title());
            continue;
        }
        const std::pair<const char*, QRectF> named[] = {{"top", lines->top},
                                                        {"bottom", lines->bottom},
                                                        {"left", lines->left},
                                                        {"right", lines->right}};
        for (const QWidget* child : children) {
            if (!IsControl(*child)) {
                continue;
            }
            // A pixel shared with a line counts; a control may end where the line begins.
            const QRectF control(child->geometry());
            for (const auto& [side, line] : named) {
                if (control.intersects(line)) {
                    found << QStringLiteral("%1 on the %2 line of \"%3\"")
                                 .arg(Name(*child), QString::fromLatin1(side), box->title());
                }
            }
        }
    }
    return found;
}

} // namespace

class FrameLinesTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowControlsClearTheFrames_data();
    void mainWindowControlsClearTheFrames();
    void sendingWindowControlsClearTheFrames_data();
    void sendingWindowControlsClearTheFrames();

private:
    static void addFontRows(bool withAdvanced);
};

void FrameLinesTest::addFontRows(bool withAdvanced) {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("advanced");
    for (bool advanced : {false, true}) {
        if (advanced && !withAdvanced) {
            break;
        }
        const char* shown = advanced ? " advanced" : "";
        QTest::addRow("DejaVu Sans 9%s", shown) << "DejaVu Sans" << 9 << advanced;
        QTest::addRow("Liberation Sans 10%s", shown) << "Liberation Sans" << 10 << advanced;
        QTest::addRow("DejaVu Sans 12%s", shown) << "DejaVu Sans" << 12 << advanced;
    }
}

void FrameLinesTest::mainWindowControlsClearTheFrames_data() {
    addFontRows(true);
}

void FrameLinesTest::mainWindowControlsClearTheFrames() {
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(bool, advanced);
    QApplication::setFont(QFont(family, points));
    GuiRecords records;
    records.session.documentPath = u"/tmp/report_res__2.tif";
    records.session.jobFilePath = u"/tmp/spool/Quarterly report__ps__17";
    records.session.showAdvanced = advanced ? 1 : 0;
    MainWindow window(records.context, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChildren<QGroupBox*>().size(), 3);
    const QStringList found = ControlsOnFrameLines(window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

void FrameLinesTest::sendingWindowControlsClearTheFrames_data() {
    addFontRows(false);
}

void FrameLinesTest::sendingWindowControlsClearTheFrames() {
    QFETCH(QString, family);
    QFETCH(int, points);
    QApplication::setFont(QFont(family, points));
    GuiRecords records;
    QWidget mainWindow;
    FaxSendingWindow window(records.context, TheServiceEnvironment(), &mainWindow);
    // Drawn without being shown: shown, it would start sending.
    ApplyDialogTexts(window, records.session, 5);
    QCOMPARE(window.findChildren<QGroupBox*>().size(), 1);
    const QStringList found = ControlsOnFrameLines(window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

QTEST_MAIN(FrameLinesTest)
#include "frame_lines_test.moc"
