// Composing a soft box's image over the pixels under it (pure, no
// requests).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "toolkit/soft_box_params.h"

// Blends image over a read-back whose top-left pixel lies under image pixel
// (column, row), in whatever layout the server sent it, its pixels taken
// through under's red, green and blue masks (none, or a channel narrower
// than 8 bits: 0xFF0000, 0x00FF00, 0x0000FF). Writes under.width x
// under.height pixel values of those masks, row by row, into out.
void composeSoftBox(const SoftBoxImage& image, int column, int row, XImage& under,
                    std::uint32_t* out);
