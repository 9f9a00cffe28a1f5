// The soft box's rasteriser: the anti-aliased, gradient-filled rounded box
// and its drop shadow as an image of words (pure, no display).
#pragma once

#include "toolkit/soft_box_params.h"

SoftBoxImage rasterizeSoftBox(const SoftBoxParams& params);
// The same picture composed over params.backdrop; used when the drawable
// cannot be read back.
SoftBoxImage rasterizeOpaqueSoftBox(const SoftBoxParams& params);
