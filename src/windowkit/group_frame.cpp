#include "windowkit/group_frame.h"

#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <algorithm>
#include <qdrawutil.h>

namespace lumi {

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect GroupFrame::titleRect() const {
    if (title().isEmpty()) {
        return {};
    }
    const QFontMetrics metrics = fontMetrics();
    // The title stands a little in from the corner with a little air on both sides.
    const int air = std::max(2, metrics.averageCharWidth() / 2);
    const int width = std::min(metrics.horizontalAdvance(title()) + 2 * air,
                               std::max(0, this->width() - 4 * air));
    return QRect(2 * air, 0, width, metrics.height());
}

int GroupFrame::frameTop() const {
    return fontMetrics().height() / 2;
}

QRect GroupFrame::innerRect() const {
    return geometry().adjusted(kLineWidth, frameTop() + kLineWidth, -kLineWidth, -kLineWidth);
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect title = titleRect();
    // The etched line of the window's other frames, broken where the title stands.
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(title)));
    qDrawShadeRect(&painter, rect().adjusted(0, frameTop(), 0, 0), palette(), true, kLineWidth / 2,
                   0);
    painter.restore();
    if (!title.isEmpty()) {
        style()->drawItemText(&painter, title, Qt::AlignCenter, palette(), isEnabled(),
                              this->title(), QPalette::WindowText);
    }
}

} // namespace lumi
