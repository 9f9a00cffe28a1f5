// Where a TrueColor or DirectColor visual keeps one colour channel of a
// pixel, read off its mask; the soft boxes compose through it and the
// screenshot reads colours back through it.
#pragma once

struct PixelChannel {
    unsigned long mask = 0;
    int shift = 0;  // the mask's lowest bit
    int bits = 0;   // its width
};

inline PixelChannel pixelChannelOf(unsigned long mask) {
    PixelChannel c;
    c.mask = mask;
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0) ++c.shift;
    for (unsigned long m = mask >> c.shift; (m & 1u) != 0; m >>= 1) ++c.bits;
    return c;
}
