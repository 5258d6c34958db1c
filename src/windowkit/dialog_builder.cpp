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
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>

namespace lumi {

namespace {

// Rounds a * b / c to the nearest whole number, as dialog-unit conversions do.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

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

QWidget* CreateControl(QWidget& parent, const ControlTemplate& c, const QRect& rect) {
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
        auto* button = new QPushButton(caption, &parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(caption, &parent);
        button->setDefault(true);
        return button;
    }
    case ControlKind::IconButton: {
        auto* button = new QPushButton(&parent);
        button->setAutoDefault(false);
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
            widget = CreateControl(dialog, c, rect);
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
        QRect frame(QPoint(), client.size());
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

void SetControlText(QWidget& dialog, int id, const QString& text) {
    if (id == kNoControlId) {
        dialog.setWindowTitle(text);
        return;
    }
    QWidget* control = Control(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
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
