/*
 * Helpers the windows share: loading and drawing the session's logo, bringing windows forward, and
 * sizing controls to their text. The logo is stored as a LogoPicture in session->logoImage, and
 * DrawLogo casts it back and places it with LogoDrawRect.
 */
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace lumi {

std::shared_ptr<LogoImage> LoadLogoPicture(const QString& path) {
    // A path that fails to load still gives a picture, only a null one, which DrawLogo skips.
    return std::make_shared<LogoPicture>(QImage(path));
}

void BringToFront(QWidget& window) {
    window.raise();
    window.activateWindow();
}

void ForceForeground(QWidget& window) {
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

QFont MakeLinkFont(QWidget& control) {
    QFont font = control.font();
    font.setUnderline(true);
    control.setFont(font);
    control.update();
    return font;
}

int FittedTextWidth(int characters, int averageWidth, int maximumWidth) {
    // The halving is integer division: average 6 and maximum 13 give 9 per character, so 10
    // characters take 90 pixels.
    return characters * ((averageWidth + maximumWidth) / 2);
}

void FitWindowToText(QWidget& control, const QString& text) {
    const QFontMetrics metrics(QApplication::font());
    QRect geometry = control.geometry();
    geometry.setWidth(FittedTextWidth(static_cast<int>(text.size()), metrics.averageCharWidth(),
                                      metrics.maxWidth()));
    control.setGeometry(geometry);
}

QRect LogoDrawRect(const QRect& item, int pictureWidth, int pictureHeight) {
    const double boxWidth = item.width() - 4;
    const double boxHeight = item.height() - 4;
    const double w = pictureWidth;
    const double h = pictureHeight;
    const double fittedHeight = h / (w / boxWidth);
    double width = 0;
    double height = 0;
    // The logo is fitted to the box width when the scaled height fits, and otherwise to the box
    // height. For example, an item of 104×54 with a 200×50 picture gives a 100×50 box and a fitted
    // height of 50/(200/100)=25, which is less than 50. That gives 100×25, returned as 100×27 at
    // left+1, top+1.
    if (boxHeight > fittedHeight) {
        width = boxWidth;
        height = fittedHeight;
    } else {
        width = w / (h / boxHeight);
        height = boxHeight;
    }
    return QRect(item.left() + 1, item.top() + 1, static_cast<int>(width),
                 static_cast<int>(height) + 2);
}

void DrawLogo(const FaxSession* session, QPainter* painter, const QRect& item) {
    if (!session || !painter || !session->logoImage) {
        return;
    }
    const auto* logo = dynamic_cast<const LogoPicture*>(session->logoImage.get());
    if (!logo || logo->image().isNull() || item.width() <= 4 || item.height() <= 4) {
        return;
    }
    const QImage& image = logo->image();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(LogoDrawRect(item, image.width(), image.height()), image);
    painter->restore();
}

} // namespace lumi
