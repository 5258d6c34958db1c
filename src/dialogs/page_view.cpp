#include "dialogs/page_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <utility>

namespace lumi {

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(0, 0);
}

void PageView::setPage(QImage page) {
    page_ = std::move(page);
    shown_ = QImage();
    setShownWidth(width());
}

void PageView::setShownWidth(int width) {
    if (page_.isNull() || width <= 0) {
        shown_ = QImage();
        setFixedSize(0, 0);
        return;
    }
    const int height =
        static_cast<int>(std::lround(static_cast<double>(width) * page_.height() / page_.width()));
    const QSize size(width, qMax(height, 1));
    if (shown_.size() != size) {
        // Averaging keeps thin fax lines visible when the page is made smaller; when it is made
        // larger, plain pixel copies keep the black-and-white edges sharp.
        const Qt::TransformationMode mode =
            width < page_.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
        shown_ = page_.scaled(size, Qt::IgnoreAspectRatio, mode)
                     .convertToFormat(QImage::Format_Grayscale8);
    }
    setFixedSize(size);
    update();
}

void PageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!shown_.isNull()) {
        painter.drawImage(event->rect(), shown_, event->rect());
    }
}

} // namespace lumi
