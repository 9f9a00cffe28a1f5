/*
 * Builds and compares the keys that the soft box caches look images up by. The look's settings are
 * copied into the key, so a changed look leads to new entries instead of matching old ones.
 */
#include "toolkit/soft_box_params.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/settings.h"

bool operator==(const SoftBoxParams& a, const SoftBoxParams& b) {
    return a.width == b.width && a.height == b.height && a.radius == b.radius &&
           a.edgeWidth == b.edgeWidth && a.shadowOffset == b.shadowOffset &&
           a.shadowBlur == b.shadowBlur && a.shadowStrength == b.shadowStrength &&
           a.top == b.top && a.bottom == b.bottom && a.border == b.border &&
           a.backdrop == b.backdrop;
}

int softBoxMargin(const SoftBoxParams& params) {
    // An offset of -3 with a blur of 8 gives 3 + 8 + 2 = 13, the same on all four sides whichever
    // way the shadow falls.
    if (params.shadowStrength > 0.0) return std::abs(params.shadowOffset) + params.shadowBlur + 2;
    return 2;
}

SoftBoxParams softBoxParams(int width, int height, int radius, Rgb top, Rgb bottom, Rgb border,
                            double shadowScale, const Rgb* backdrop) {
    const RoundedLook& look = roundedLook();
    SoftBoxParams p;
    p.width = width;
    p.height = height;
    // A 40 x 10 box asked for radius 8 gets 5; a negative radius becomes 0.
    p.radius = std::max(0, std::min(radius, std::min(width, height) / 2));
    p.edgeWidth = look.edgeWidth;
    p.shadowOffset = look.shadowOffset;
    p.shadowBlur = look.shadowBlur;
    p.shadowStrength = look.shadowStrength * shadowScale;
    p.top = top;
    p.bottom = bottom;
    p.border = border;
    p.backdrop = backdrop != nullptr ? *backdrop : look.backdropColor;
    return p;
}
