/*
 * Exercises the dialog builder through Qt Test: each case takes a dialog template, either a
 * numbered resource or one assembled in place, builds it into a QDialog with BuildDialog and looks
 * up the resulting widgets by id with Control. Expected geometry is worked out from the dialog
 * units of the dialog font, using the same rounding, rather than from fixed pixels.
 * fixedSizeWindowsOfferNoMaximise reuses the resource rows of everyControlIsFoundByItsId. The font
 * case restores the application font before its comparisons, so a failure there cannot leave a
 * changed font for later cases.
 */
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace lumi;

class DialogBuilderTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsFoundByItsId_data();
    void everyControlIsFoundByItsId();
    void positionsFollowTheFontsDialogUnits();
    void hiddenControlsStayHiddenUnlessAsked();
    void spinnerJoinsItsBuddyEdit();
    void logoKeepsItsProportions_data();
    void logoKeepsItsProportions();
    void fittedWidthUsesHalfOfAverageAndMaximum();
    void fixedSizeWindowsOfferNoMaximise_data();
    void fixedSizeWindowsOfferNoMaximise();
    void dialogFontIsTheDesktopFont();
    void longCaptionGetsItsRoom_data();
    void longCaptionGetsItsRoom();
};

void DialogBuilderTest::everyControlIsFoundByItsId_data() {
    QTest::addColumn<int>("resourceId");
    for (int id : {103, 104, 106, 107, 108, 110, 113, 114}) {
        // Each row is named by its resource id, so a failing row shows which template broke.
        QTest::newRow(qPrintable(QString::number(id))) << id;
    }
}

void DialogBuilderTest::everyControlIsFoundByItsId() {
    QFETCH(int, resourceId);
    const DialogTemplate* layout = DialogResource(resourceId);
    QVERIFY(layout);
    QDialog dialog;
    BuildDialog(dialog, *layout);
    QCOMPARE(dialog.windowTitle(), ToQString(layout->caption));
    for (const ControlTemplate& c : layout->controls) {
        // Controls carrying kNoControlId have no id to look up and are skipped.
        if (c.id != kNoControlId) {
            QVERIFY2(Control(dialog, c.id), qPrintable(QString::number(c.id)));
        }
    }
    // Every control lies inside the client area.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
    }
}

void DialogBuilderTest::positionsFollowTheFontsDialogUnits() {
    QDialog dialog;
    BuildDialog(dialog, *DialogResource(resource::kMain));
    const DialogUnits units = DialogBaseUnits(DialogFont());
    QVERIFY(units.baseX > 0 && units.baseY > 0);
    // Edit 1002 at 18,88, 142 by 14 units.
    const QRect expected((18 * units.baseX + 2) / 4, (88 * units.baseY + 4) / 8,
                         (142 * units.baseX + 2) / 4, (14 * units.baseY + 4) / 8);
    // The expected rectangle rounds to the nearest pixel: with baseX 7, x is (18·7+2)/4 = 32; with
    // baseY 13, y is (88·13+4)/8 = 143.
    QCOMPARE(Control(dialog, 1002)->geometry(), expected);
    // The window size is the template's 335 by 238 units converted the same way.
    QCOMPARE(dialog.size(), units.toPixels(0, 0, 335, 238).size());
}

void DialogBuilderTest::hiddenControlsStayHiddenUnlessAsked() {
    for (bool showHidden : {false, true}) {
        QDialog dialog;
        BuildDialog(dialog, *DialogResource(resource::kMain), showHidden);
        // The dialog is shown first, because isVisible is false for any widget whose window has
        // not been shown.
        dialog.show();
        for (int id : {1071, 1079, 1068, 1018}) {
            QCOMPARE(Control(dialog, id)->isVisible(), showHidden);
            QCOMPARE(Control(dialog, id)->isEnabled(), showHidden);
        }
        // Control 1001 is not hidden by the template, so it stays visible whichever way the flag
        // is set.
        QVERIFY(Control(dialog, 1001)->isVisible());
    }
}

void DialogBuilderTest::spinnerJoinsItsBuddyEdit() {
    QDialog dialog;
    BuildDialog(dialog, *DialogResource(resource::kMain));
    auto* spinner = Control<QSpinBox>(dialog, 1093);
    QVERIFY(spinner);
    auto* edit = Control<QLineEdit>(dialog, 1092);
    QVERIFY(edit);
    // The buddy edit is reparented into the spinner rather than left beside it.
    QCOMPARE(edit->parentWidget(), spinner);
    QVERIFY(edit->isReadOnly());
}

void DialogBuilderTest::logoKeepsItsProportions_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    // An item of 304 × 54 at (10, 20): the box is 300 × 50 from (11, 21).
    QTest::newRow("limited by height") << QSize(400, 100) << QRect(11, 21, 200, 52);
    QTest::newRow("limited by width") << QSize(400, 50) << QRect(11, 21, 300, 39);
}

void DialogBuilderTest::logoKeepsItsProportions() {
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    // Each row states which side of the 300 × 50 box limits the scaled picture.
    QCOMPARE(LogoDrawRect(QRect(10, 20, 304, 54), picture.width(), picture.height()), expected);
}

void DialogBuilderTest::fittedWidthUsesHalfOfAverageAndMaximum() {
    QCOMPARE(FittedTextWidth(0, 6, 20), 0);
    // The width is the length times the midpoint of average and maximum: (6+21)/2 = 13 by integer
    // halving, so 10·13 = 130.
    QCOMPARE(FittedTextWidth(10, 6, 21), 130);
    QWidget control;
    control.setGeometry(40, 10, 100, 12);
    // Empty text shrinks the control to zero width while its left edge stays put.
    FitWindowToText(control, QString());
    QCOMPARE(control.geometry().left(), 40);
    QCOMPARE(control.geometry().width(), 0);
}

void DialogBuilderTest::fixedSizeWindowsOfferNoMaximise_data() {
    everyControlIsFoundByItsId_data();
}

void DialogBuilderTest::fixedSizeWindowsOfferNoMaximise() {
    QFETCH(int, resourceId);
    QDialog dialog;
    BuildDialog(dialog, *DialogResource(resourceId));
    // Equal minimum and maximum sizes leave the user no way to resize the window.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::CustomizeWindowHint);
}

void DialogBuilderTest::dialogFontIsTheDesktopFont() {
    const QFont before = QApplication::font();
    // A known family and size let the case check that the builder takes the desktop font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    QDialog dialog;
    BuildDialog(dialog, *DialogResource(resource::kMain));
    const QFont used = dialog.font();
    const DialogUnits units = DialogBaseUnits(used);
    // The font is restored before any QCOMPARE, since a failing comparison returns from the case
    // at once.
    QApplication::setFont(before);
    QCOMPARE(used.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(used.pointSize(), 14);
    // The window grows with the font.
    QCOMPARE(dialog.size(), units.toPixels(0, 0, 335, 238).size());
    // The vertical base unit is at least one line height of the chosen font.
    QVERIFY(units.baseY >= QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 14)).height());
}

void DialogBuilderTest::longCaptionGetsItsRoom_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("neighbourX");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("neighbourMoves");
    QTest::addColumn<bool>("windowGrows");
    QTest::addColumn<bool>("fits");
    // Control kinds travel through the table as ints because the column is declared as int.
    const int box = static_cast<int>(ControlKind::CheckBox);
    const int button = static_cast<int>(ControlKind::PushButton);
    const int label = static_cast<int>(ControlKind::Static);
    const QString caption = QStringLiteral("Transmission report by e-mail");
    QTest::newRow("free room up to the neighbour")
        << box << caption << 160 << 220 << false << false << true;
    // A neighbour at x 60 sits close enough for the long caption to push it right.
    QTest::newRow("the neighbour moves over")
        << box << caption << 60 << 260 << true << false << true;
    QTest::newRow("a full row widens the window")
        << box << caption << 60 << 107 << true << true << true;
    QTest::newRow("a button's mnemonic takes no room")
        << button << "&" + caption << 160 << 220 << false << false << true;
    QTest::newRow("a label's long text leaves the window as it is")
        << label << caption.repeated(8) << 60 << 107 << false << false << false;
    QTest::newRow("a short caption changes nothing")
        << box << QStringLiteral("Mail") << 60 << 107 << false << false << true;
}

// A control whose caption is wider than its template's room takes the room the text needs, and
// the row and the window make way for it.
void DialogBuilderTest::longCaptionGetsItsRoom() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, neighbourX);
    QFETCH(int, windowWidth);
    QFETCH(bool, neighbourMoves);
    QFETCH(bool, windowGrows);
    QFETCH(bool, fits);
    // The first control is the one under test; the push button at neighbourX is its neighbour in
    // the same row.
    const ControlTemplate controls[] = {
        {100, static_cast<ControlKind>(kind), 7, 7, 40, 12, u"Tick"},
        {101, ControlKind::PushButton, neighbourX, 6, 40, 14, u"OK"},
    };
    const DialogTemplate layout{1, windowWidth, 30, u"Fit", true, false, controls};
    QDialog dialog;
    BuildDialog(dialog, layout);
    // Geometry is captured before the text changes, so later checks can compare against it.
    const QRect neighbour = Control(dialog, 101)->geometry();
    const QSize window = dialog.size();
    SetControlText(dialog, 100, caption);

    QWidget* control = Control(dialog, 100);
    // The '&' mnemonic mark is not drawn, so the text is measured without it.
    const QString shown = QString(caption).remove(QLatin1Char('&'));
    QCOMPARE(control->width() > control->fontMetrics().horizontalAdvance(shown), fits);
    if (kind == static_cast<int>(ControlKind::PushButton)) {
        // As wide as the same caption without the mark.
        QDialog plain;
        BuildDialog(plain, layout);
        SetControlText(plain, 100, shown);
        QCOMPARE(control->width(), Control(plain, 100)->width());
    }
    // Whatever the control grows to, it never overlaps its neighbour.
    QVERIFY(control->geometry().right() < Control(dialog, 101)->x());
    QCOMPARE(Control(dialog, 101)->x() > neighbour.x(), neighbourMoves);
    // Only horizontal positions may change; the neighbour keeps its row.
    QCOMPARE(Control(dialog, 101)->y(), neighbour.y());
    QVERIFY(dialog.rect().contains(Control(dialog, 101)->geometry()));
    QCOMPARE(dialog.width() > window.width(), windowGrows);
    // The window grows only in width; its height stays as built.
    QCOMPARE(dialog.height(), window.height());
}

QTEST_MAIN(DialogBuilderTest)
#include "dialog_builder_test.moc"
