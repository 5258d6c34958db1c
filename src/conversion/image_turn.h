#pragma once

#include "conversion/grey_image.h"

namespace lumi {

// The image turned a quarter counter-clockwise (the top edge becomes the left edge); empty when
// the memory cannot be had.
GreyImage TurnQuarter(const GreyView& image);

} // namespace lumi
