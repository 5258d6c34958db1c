/*
 * Gives link controls and marked status-line labels their own accessibility interfaces, through a
 * factory that Qt consults for each object, and names lists and controls for screen readers.
 * InstallControlAccessibility registers ControlInterface. MarkStatusLine sets the property that
 * the factory checks, so it has to run before Qt builds the label's interface. NameListsByLabels
 * uses SpokenText to name each list after its buddy label without access-key marks.
 */
#include "windowkit/control_accessibility.h"

#include "windowkit/dialog_builder.h"
#include "windowkit/link_label.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMetaObject>

namespace lumi {

namespace {

// Dynamic property that marks a QLabel as a status line; ControlInterface reads it when the
// interface is created.
constexpr char kStatusLineProperty[] = "lumiStatusLine";

// A label is read by its text; the name given by the window comes first.
QString LabelName(const QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    // A widget that is not a label and has no accessible name gets an empty string.
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label ? label->text() : QString();
}

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return LabelName(widget());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // linked tells the assistive technology that the control is a link.
        s.linked = true;
        return s;
    }

    // Press is the only action offered; doAction ignores any other name.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            return;
        }
        // Later, on the window's own turn: a click may open a window, and the request that
        // pressed it waits for its answer meanwhile.
        auto* link = static_cast<LinkLabel*>(widget());
        // The cast holds because ControlInterface creates this interface only for objects of
        // LinkLabel's class, and the queued lambda runs from the event loop of link's thread.
        QMetaObject::invokeMethod(
            link, [link] { emit link->clicked(); }, Qt::QueuedConnection);
    }
};

class AccessibleStatusLine : public QAccessibleWidget {
public:
    explicit AccessibleStatusLine(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return LabelName(widget());
        }
        return QAccessibleWidget::text(t);
    }
};

// Returns nullptr for anything it does not handle, so Qt falls back to its own interfaces; class
// names are compared exactly, so subclasses are not matched.
QAccessibleInterface* ControlInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new AccessibleLink(widget);
    }
    if (className == QLatin1String("QLabel") && widget->property(kStatusLineProperty).toBool()) {
        return new AccessibleStatusLine(widget);
    }
    return nullptr;
}

} // namespace

void InstallControlAccessibility() {
    // Installing twice is ignored.
    QAccessible::installFactory(ControlInterface);
}

void MarkStatusLine(QLabel& label) {
    label.setProperty(kStatusLineProperty, true);
}

QString SpokenText(const QString& caption) {
    QString spoken;
    spoken.reserve(caption.size());
    // For example, "Sa&ve" gives "Save", "&&Go" gives "&Go", and a lone "&" at the end is dropped.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i; // the character after the mark stays, an "&" after "&" too
        } else if (caption[i] == u'&') {
            continue;
        }
        spoken += caption[i];
    }
    return spoken;
}

void NameListsByLabels(const QWidget& dialog) {
    // Names come from the labels' texts at call time; a later change of a label's text does not
    // rename its list.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (auto* list = qobject_cast<QAbstractItemView*>(label->buddy())) {
            list->setAccessibleName(SpokenText(label->text()));
        }
    }
}

void NameControl(const QWidget& dialog, int id, const QString& name) {
    // An id for which Control finds no widget is ignored.
    if (QWidget* control = Control(dialog, id)) {
        control->setAccessibleName(name);
    }
}

} // namespace lumi
