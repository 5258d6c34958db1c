#include "windowkit/dialog_builder.h"

#include "windowkit/control_accessibility.h"
#include "windowkit/group_frame.h"
#include "windowkit/link_label.h"
#include "windowkit/logo_banner.h"
#include "windowkit/qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

namespace lumi {

namespace {

// Rounds a * b / c to the nearest whole number, as dialog-unit conversions do.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

// A flat button draws no panel and with it no sign of the focus, so it draws the style's focus
// frame itself when the keyboard brought it there.
class IconButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            frame.rect = rect().adjusted(1, 1, -1, -1);
            frame.backgroundColor = palette().color(backgroundRole());
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
        }
    }
};

QWidget* CreateFrame(QWidget& parent, const QRect& rect) {
    auto* frame = new QFrame(&parent);
    if (rect.width() <= 3) {
        frame->setFrameShape(QFrame::VLine);
    } else if (rect.height() <= 3) {
        frame->setFrameShape(QFrame::HLine);
    } else {
        frame->setFrameShape(QFrame::Box);
    }
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QWidget* CreateControl(QWidget& parent, const ControlTemplate& c, const QRect& rect,
                       bool withDefault) {
    const QString caption = ToQString(c.caption);
    switch (c.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(&parent);
        if (c.flags & kLiveStatus) {
            MarkStatusLine(*label);
        }
        label->setText(caption);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Link: {
        auto* link = new LinkLabel(caption, &parent);
        link->setTextFormat(Qt::PlainText);
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return link;
    }
    case ControlKind::GroupBox:
        return new GroupFrame(caption, &parent);
    case ControlKind::EtchedFrame:
        return CreateFrame(parent, rect);
    case ControlKind::PushButton: {
        // Where the window has a default button, Enter presses the button that has the focus,
        // and the default one again once the focus leaves it. Without one, Enter presses nothing.
        auto* button = new QPushButton(caption, &parent);
        button->setAutoDefault(withDefault);
        return button;
    }
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(caption, &parent);
        button->setDefault(true);
        return button;
    }
    case ControlKind::IconButton: {
        auto* button = new IconButton(&parent);
        button->setAutoDefault(withDefault);
        button->setFlat(true);
        const int side = std::max(8, std::min(rect.width(), rect.height()) - 4);
        button->setIconSize(QSize(side, side));
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, &parent);
    case ControlKind::RadioButton:
        return new QRadioButton(caption, &parent);
    case ControlKind::Edit:
        return new QLineEdit(caption, &parent);
    case ControlKind::PasswordEdit: {
        auto* edit = new QLineEdit(caption, &parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::DropDownList: {
        auto* list = new QComboBox(&parent);
        list->setEditable(false);
        list->setMaxVisibleItems(
            std::max(1, rect.height() / std::max(1, list->fontMetrics().height())));
        return list;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(&parent);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    case ControlKind::ListView: {
        auto* list = new QTreeWidget(&parent);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setFrameShape(QFrame::StyledPanel);
        return list;
    }
    case ControlKind::ModelView: {
        // Only the rows in sight are drawn, so a long list costs no more than a short one.
        auto* view = new QTreeView(&parent);
        view->setRootIsDecorated(false);
        view->setItemsExpandable(false);
        view->setUniformRowHeights(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setAllColumnsShowFocus(true);
        view->setFrameShape(QFrame::StyledPanel);
        return view;
    }
    case ControlKind::LogoBanner:
        return new LogoBanner(&parent);
    case ControlKind::NumberEdit:
    case ControlKind::UpDown:
        break;
    }
    return nullptr;
}

// The spin box that an up-down and its buddy edit become: the edit takes no typing, the arrows
// and the arrow keys change the number.
QWidget* CreateSpinner(QWidget& parent, int buddyId) {
    auto* spin = new QSpinBox(&parent);
    spin->setRange(0, 100);
    spin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setObjectName(ControlName(buddyId));
        edit->setReadOnly(true);
    }
    return spin;
}

// Frames and group boxes hold other controls: they grow around them rather than move.
bool IsFrame(const QWidget& widget) {
    return qobject_cast<const QGroupBox*>(&widget) ||
           widget.metaObject() == &QFrame::staticMetaObject;
}

// A caption as drawn: a single & marks the mnemonic and takes no room, && shows one &.
QString Drawn(const QString& caption) {
    QString drawn;
    drawn.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
        }
        drawn += caption[i];
    }
    return drawn;
}

// The width a control needs to show its whole text on one line, with the style's margins; 0 when
// it shows no text. A mnemonic's & takes no room.
int TextWidth(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText) {
            return 0;
        }
        const QFontMetrics metrics(label->font());
        const QRect text = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20),
                                                Qt::AlignLeft | Qt::AlignTop, Drawn(label->text()));
        return text.width() + label->width() - label->contentsRect().width() + 2 * label->margin();
    }
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control)) {
        // Their size hint is the indicator, its spacing and the text, without a minimum.
        return static_cast<const QAbstractButton&>(control).text().isEmpty()
                   ? 0
                   : control.sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        if (button->text().isEmpty()) {
            return 0;
        }
        // The size hint would also bring every button up to the style's minimum width.
        QStyleOptionButton option;
        option.initFrom(button);
        const QStyle* style = button->style();
        int width = button->fontMetrics().horizontalAdvance(Drawn(button->text())) +
                    style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        if (!button->icon().isNull()) {
            width += button->iconSize().width() + 4;
        }
        return width;
    }
    return 0;
}

// Whether a label's text, wrapped at its width, fits its height.
bool WrapsInPlace(const QWidget& control) {
    const auto* label = qobject_cast<const QLabel*>(&control);
    if (!label || !label->wordWrap()) {
        return false;
    }
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const QRect text = label->fontMetrics().boundingRect(
        QRect(0, 0, room.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        Drawn(label->text()));
    return text.width() <= room.width() && text.height() <= room.height();
}

// Makes room for a wider column: the window grows by width pixels, controls that start at x or
// right of it move right by as much, and those across x grow with it.
void OpenColumn(QWidget& window, int x, int width) {
    for (QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect rect = widget->geometry();
        // A button across x goes with the side that holds most of it; frames, edits, lists and
        // texts across x grow.
        const bool button = qobject_cast<QAbstractButton*>(widget) != nullptr;
        if (rect.left() >= x || (button && rect.center().x() >= x)) {
            rect.translate(width, 0);
        } else if (rect.right() >= x && !button) {
            rect.setRight(rect.right() + width);
        }
        widget->setGeometry(rect);
    }
    if (!window.isVisible()) {
        window.move(window.x() - width / 2, window.y());
    }
    window.setFixedSize(window.width() + width, window.height());
}

// How far a control may reach to the right: up to the next control of its row, the inside of a
// frame around it or the window's edge, keeping a gap or margin where the template gives one.
// column is where a wider column would open for it, next the control in its way, if any.
struct RightRoom {
    int limit = 0;
    int column = 0;
    QWidget* next = nullptr;
};

RightRoom RoomRightOf(QWidget& window, const QWidget& control) {
    const QRect rect = control.geometry();
    const DialogUnits units = DialogBaseUnits(window.font());
    const int gap = units.toPixels(0, 0, 2, 0).width();
    const int margin = units.toPixels(0, 0, 7, 0).width();
    auto before = [&rect](int edge, int keep) {
        return edge - std::clamp(edge - rect.right(), 0, keep);
    };
    RightRoom room{before(window.width() - 1, margin), rect.right() + 1, nullptr};
    for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect place = other->geometry();
        // Hidden controls count too: a window may show them later.
        if (other == &control || place.bottom() < rect.top() || place.top() > rect.bottom()) {
            continue;
        }
        if (IsFrame(*other) && place.contains(rect)) {
            const auto* group = qobject_cast<GroupFrame*>(other);
            const QRect inside = group ? group->innerRect() : place.adjusted(2, 2, -2, -2);
            room.limit = std::min(room.limit, before(inside.right(), gap));
            room.column = std::min(room.column, inside.right() + 1);
        } else if (!IsFrame(*other) && place.left() > rect.left()) {
            room.limit = std::min(room.limit, before(place.left() - 1, gap));
            room.column = std::min(room.column, place.left());
            if (!room.next || place.left() < room.next->x()) {
                room.next = other;
            }
        }
    }
    return room;
}

// Moves a control right by amount pixels into the free room of its row, pushing the controls in
// its way along as far as they have room; false, and nothing moved, where the row is too full.
bool PushRight(QWidget& window, QWidget& control, int amount, int depth) {
    const RightRoom free = RoomRightOf(window, control);
    const int room = std::max(0, free.limit - control.geometry().right());
    if (room < amount &&
        (depth > 8 || !free.next || !PushRight(window, *free.next, amount - room, depth + 1))) {
        return false;
    }
    control.move(control.x() + amount, control.y());
    return true;
}

// Controls that a screen reader names by the text beside them.
bool TakesLabel(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
    case ControlKind::NumberEdit:
    case ControlKind::DropDownList:
    case ControlKind::ListView:
    case ControlKind::ModelView:
        return true;
    default:
        return false;
    }
}

// Whether a static text labels a control, in dialog units: the layouts put a label right above
// its control, flush with its left edge, or on its line just before it. A note that merely stands
// near a control is neither.
bool Labels(const ControlTemplate& label, const ControlTemplate& c) {
    constexpr int kSlack = 4;
    const int labelBottom = label.y + label.height;
    const bool above =
        std::abs(label.x - c.x) <= kSlack && c.y >= labelBottom && c.y - labelBottom <= kSlack;
    const int labelRight = label.x + label.width;
    const bool before = labelRight <= c.x + 1 && c.x - labelRight <= 2 * kSlack &&
                        std::abs(label.y - c.y) <= kSlack;
    return above || before;
}

// Each control that takes a label gets the static text that labels it as its buddy: the label's
// text is then its accessible name, in whatever language the window shows.
void SetLabelBuddies(const QDialog& dialog, const DialogTemplate& layout) {
    for (const ControlTemplate& c : layout.controls) {
        if (!TakesLabel(c.kind) || c.id == kNoControlId) {
            continue;
        }
        // A number edit is one spin box with the up-down after it, named by the up-down's id.
        QWidget* control = nullptr;
        if (c.kind == ControlKind::NumberEdit) {
            const auto* next = &c + 1;
            if (next < layout.controls.data() + layout.controls.size() &&
                next->kind == ControlKind::UpDown) {
                control = Control(dialog, next->id);
            }
        } else {
            control = Control(dialog, c.id);
        }
        if (!control) {
            continue;
        }
        for (const ControlTemplate& label : layout.controls) {
            if (label.kind == ControlKind::Static && label.id != kNoControlId &&
                !(label.flags & kLiveStatus) && Labels(label, c)) {
                if (auto* text = Control<QLabel>(dialog, label.id)) {
                    text->setBuddy(control);
                }
                break;
            }
        }
    }
}

} // namespace

void FitControlToText(QWidget& window, QWidget& control) {
    if (control.parentWidget() != &window || control.isHidden()) {
        return;
    }
    const int need = TextWidth(control);
    const QRect rect = control.geometry();
    if (need <= rect.width() || WrapsInPlace(control)) {
        return;
    }
    const RightRoom free = RoomRightOf(window, control);
    int room = free.limit - rect.left() + 1;
    if (need > room && free.next && PushRight(window, *free.next, need - room, 0)) {
        room = need;
    }
    // A caption is a text of the language file; a label may also show what the user gave it (a
    // document's name), which must not make the window as wide as itself.
    if (need > room && !qobject_cast<QLabel*>(&control)) {
        OpenColumn(window, free.column, need - room);
        room = need;
    }
    control.setGeometry(rect.x(), rect.y(), std::max(rect.width(), std::min(need, room)),
                        rect.height());
}

QFont DialogFont() {
    return QApplication::font();
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return QRect(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(width, baseX, 4),
                 MulDiv(height, baseY, 8));
}

DialogUnits DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits{(letters / 26 + 1) / 2, metrics.height()};
}

void BuildDialog(QDialog& dialog, const DialogTemplate& layout, bool showHidden) {
    InstallControlAccessibility();
    const QFont font = DialogFont();
    dialog.setFont(font);
    const DialogUnits units = DialogBaseUnits(font);

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (layout.systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (layout.minimiseBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(ToQString(layout.caption));
    dialog.setObjectName(QStringLiteral("dialog%1").arg(layout.resourceId));

    const QRect client = units.toPixels(0, 0, layout.width, layout.height);
    dialog.setFixedSize(client.size());

    const bool withDefault =
        std::any_of(layout.controls.begin(), layout.controls.end(),
                    [](const ControlTemplate& c) { return c.kind == ControlKind::DefaultButton; });
    const ControlTemplate* buddy = nullptr;
    QButtonGroup* radios = nullptr;
    for (const ControlTemplate& c : layout.controls) {
        QRect rect = units.toPixels(c.x, c.y, c.width, c.height);
        QWidget* widget = nullptr;
        if (c.kind == ControlKind::NumberEdit) {
            buddy = &c;
            continue;
        }
        if (c.kind == ControlKind::UpDown) {
            if (buddy) {
                rect = rect.united(units.toPixels(buddy->x, buddy->y, buddy->width, buddy->height));
            }
            widget = CreateSpinner(dialog, buddy ? buddy->id : kNoControlId);
            buddy = nullptr;
        } else {
            widget = CreateControl(dialog, c, rect, withDefault);
        }
        if (!widget) {
            continue;
        }
        if (c.kind == ControlKind::RadioButton) {
            if (!radios || (c.flags & kGroupStart)) {
                radios = new QButtonGroup(&dialog);
            }
            radios->addButton(static_cast<QAbstractButton*>(widget));
        }
        if (c.kind == ControlKind::DropDownList) {
            rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
        }
        widget->setGeometry(rect);
        if (c.id != kNoControlId) {
            widget->setObjectName(ControlName(c.id));
        }
        const bool hidden = (c.flags & kHidden) && !showHidden;
        widget->setEnabled(!hidden && !(c.flags & kDisabled));
        widget->setVisible(!hidden);
    }
    SetLabelBuddies(dialog, layout);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), dialog.size());
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
}

void OpenDialogRow(QDialog& dialog, int y, int height) {
    const DialogUnits units = DialogBaseUnits(dialog.font());
    const int top = units.toPixels(0, y, 0, 0).y();
    const int grow = units.toPixels(0, y + height, 0, 0).y() - top;
    for (QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect rect = widget->geometry();
        const bool frame =
            qobject_cast<QGroupBox*>(widget) || widget->metaObject() == &QFrame::staticMetaObject;
        if (rect.top() >= top) {
            rect.translate(0, grow);
        } else if (frame && rect.bottom() >= top) {
            rect.setBottom(rect.bottom() + grow);
        }
        widget->setGeometry(rect);
    }
    dialog.setFixedSize(dialog.width(), dialog.height() + grow);
}

QString WithoutMnemonic(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
        }
        plain += caption[i];
    }
    return plain;
}

void SetControlText(QWidget& dialog, int id, const QString& text) {
    if (id == kNoControlId) {
        dialog.setWindowTitle(WithoutMnemonic(text));
        return;
    }
    QWidget* control = Control(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
        FitControlToText(dialog, *label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
        FitControlToText(dialog, *button);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    }
}

QString ReadControlText(const QWidget& dialog, int id) {
    if (id == kNoControlId) {
        return dialog.windowTitle();
    }
    QWidget* control = Control(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    return {};
}

} // namespace lumi
