#pragma once

#include <QGroupBox>

namespace lumi {

// A group box whose title sits on its frame line, the line running through the middle of the
// title's first text line. The dialog-unit positions of the layouts count on that drawing: the
// first control of a group lies about a line and a half under the box's top edge.
class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    GroupFrame(const QString& title, QWidget* parent);

    // Where the title is drawn, and where the frame line runs through it.
    QRect titleRect() const;
    int frameTop() const;
    // The room inside the frame lines, in the parent's coordinates.
    QRect innerRect() const;

    // The etched line: a dark and a light pixel line.
    static constexpr int kLineWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumi
