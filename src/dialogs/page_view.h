#pragma once

#include <QImage>
#include <QWidget>

namespace lumi {

// Shows one page at a chosen width with square pixels: the height follows the page's own
// proportions. Keeps the page and one copy scaled to the shown size, nothing more.
class PageView : public QWidget {
public:
    explicit PageView(QWidget* parent = nullptr);

    // A null page empties the view.
    void setPage(QImage page);
    const QImage& page() const { return page_; }

    void setShownWidth(int width);
    int shownWidth() const { return width(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage page_;
    QImage shown_;
};

} // namespace lumi
