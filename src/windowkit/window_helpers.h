#pragma once

#include "core/fax_session.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QWidget;

namespace lumi {

// The logo picture of the records, as the windows draw it. A picture that did not load is null.
class LogoPicture : public LogoImage {
public:
    explicit LogoPicture(QImage image) : image_(std::move(image)) {}
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

std::shared_ptr<LogoImage> LoadLogoPicture(const QString& path);

// Makes a window the active one, also when another program is in front.
void BringToFront(QWidget& window);
// Shows a window again and makes it the foreground window (back from the notification area).
void ForceForeground(QWidget& window);

// Gives a control an underlined copy of its font and returns that font.
QFont MakeLinkFont(QWidget& control);

// Width for a text of `characters` characters: characters × ((average + maximum width) / 2).
int FittedTextWidth(int characters, int averageWidth, int maximumWidth);
// Makes a control as wide as FittedTextWidth gives for the text, with the metrics of the
// application's default font; the left edge stays.
void FitWindowToText(QWidget& control, const QString& text);

// Where the logo goes in an item: in the box inside a 1-pixel margin (2 on the far sides), with
// its proportions kept, in the box's top-left corner, 2 pixels taller than fitted.
QRect LogoDrawRect(const QRect& item, int pictureWidth, int pictureHeight);
// Draws the session's logo into an item; nothing without a session, painter or loaded picture.
void DrawLogo(const FaxSession* session, QPainter* painter, const QRect& item);

} // namespace lumi
