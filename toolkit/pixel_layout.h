// How the soft boxes turn their 0xRRGGBB words into a visual's pixel
// values and back: through the masks of its red, green and blue channels.
#pragma once

#include <cstdint>

#include "toolkit/pixel_channel.h"

// The pixel layout of a visual whose channels all have 8 bits or more. An
// 8-bit value c widens to c << (bits - 8), as the server turns the colour
// c * 256 of XAllocColor into a pixel, and a wider one narrows by dropping
// the bits below the top 8: 0xRRGGBB words convert both ways without loss.
struct PixelLayout {
    PixelChannel red, green, blue;
    bool standard = false;  // 0xFF0000, 0x00FF00, 0x0000FF: pixels are the words
};

inline PixelLayout layoutOf(unsigned long redMask, unsigned long greenMask,
                            unsigned long blueMask) {
    PixelLayout l;
    l.red = pixelChannelOf(redMask);
    l.green = pixelChannelOf(greenMask);
    l.blue = pixelChannelOf(blueMask);
    l.standard = redMask == 0xFF0000u && greenMask == 0x00FF00u && blueMask == 0x0000FFu;
    return l;
}

// Whether the soft boxes compose for the layout: 8 bits or more a channel.
inline bool composable(const PixelLayout& l) {
    return l.red.bits >= 8 && l.green.bits >= 8 && l.blue.bits >= 8;
}

inline std::uint32_t widen(std::uint32_t byte, const PixelChannel& c) {
    return static_cast<std::uint32_t>((static_cast<unsigned long>(byte) << (c.bits - 8))
                                      << c.shift);
}

inline std::uint32_t narrow(unsigned long pixel, const PixelChannel& c) {
    return static_cast<std::uint32_t>(((pixel & c.mask) >> c.shift) >> (c.bits - 8));
}

// A 0xRRGGBB word as a pixel value of the layout, and back.
inline std::uint32_t toPixel(std::uint32_t word, const PixelLayout& l) {
    return widen((word >> 16) & 0xFFu, l.red) | widen((word >> 8) & 0xFFu, l.green) |
           widen(word & 0xFFu, l.blue);
}

inline std::uint32_t toWord(unsigned long pixel, const PixelLayout& l) {
    return narrow(pixel, l.red) << 16 | narrow(pixel, l.green) << 8 | narrow(pixel, l.blue);
}
