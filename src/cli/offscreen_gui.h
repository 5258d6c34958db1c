#pragma once

#include <memory>

class QGuiApplication;

namespace lumi::cli {

// A Qt GUI application on the offscreen platform, for the commands that draw (a PDF, a picture).
// Made only inside such a command: the terminal program needs no display, and every other command
// runs without Qt. One at a time.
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
