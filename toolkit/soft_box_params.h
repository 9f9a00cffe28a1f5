// What a soft box is: the parameters its picture depends on, and the image
// rendered from them.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/theme.h"

// Everything a rendered image depends on; the key of the image cache.
struct SoftBoxParams {
    int width = 0;
    int height = 0;
    int radius = 0;  // already limited to min(width, height) / 2
    int edgeWidth = 0;
    int shadowOffset = 0;
    int shadowBlur = 0;
    double shadowStrength = 0.0;  // the look's strength times the caller's scale
    Rgb top{};
    Rgb bottom{};
    Rgb border{};
    Rgb backdrop{};
};

bool operator==(const SoftBoxParams& a, const SoftBoxParams& b);

// Where one image row is plain: columns [0, clearLeft) and
// [clearRight, imageWidth) have alpha 0, [opaqueStart, opaqueEnd) alpha 255.
// Only the columns between need blending.
struct SoftBoxRowRuns {
    int clearLeft = 0;
    int opaqueStart = 0;
    int opaqueEnd = 0;
    int clearRight = 0;
};

// One rendering: imageWidth x imageHeight words 0xAARRGGBB with straight
// alpha, row by row; the box's top-left corner sits at (margin, margin).
// The opaque form carries no alpha (the top byte is 0) and no row runs.
struct SoftBoxImage {
    int margin = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<SoftBoxRowRuns> rowRuns;  // one per row
};

// Room around the box for the shadow and the anti-aliased edge.
int softBoxMargin(const SoftBoxParams& params);

// The key for a box of the given size, completed from the process-wide
// RoundedLook; backdrop null means the look's backdropColor.
SoftBoxParams softBoxParams(int width, int height, int radius, Rgb top, Rgb bottom, Rgb border,
                            double shadowScale, const Rgb* backdrop);
