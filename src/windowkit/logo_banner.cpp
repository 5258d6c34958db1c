/*
 * Paints the banner through DrawLogo, which draws nothing until a session is set.
 */
#include "windowkit/logo_banner.h"

#include "windowkit/window_helpers.h"

#include <QPainter>

namespace lumi {

void LogoBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawLogo(session_, &painter, rect());
}

} // namespace lumi
