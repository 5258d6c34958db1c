#pragma once

#include <memory>

class QGuiApplication;

namespace lumi::cli {

// The Qt GUI application a command that draws needs (fonts, painting), on the offscreen platform:
// the terminal program neither needs nor uses a display. Only those commands make one, for as
// long as they run; when one exists already, it is used.
class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    int argc_ = 3;
    char* argv_[4];
    std::unique_ptr<QGuiApplication> application_;
};

} // namespace lumi::cli
