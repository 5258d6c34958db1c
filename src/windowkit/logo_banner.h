#pragma once

#include <QWidget>

namespace lumi {

struct FaxSession;

// The banner at the top of a window: draws the session's logo with DrawLogo whenever it is
// painted, so that a logo renewed for another language shows at the next repaint.
class LogoBanner : public QWidget {
    Q_OBJECT
public:
    explicit LogoBanner(QWidget* parent) : QWidget(parent) {}
    void setSession(const FaxSession* session) {
        session_ = session;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const FaxSession* session_ = nullptr;
};

} // namespace lumi
