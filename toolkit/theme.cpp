/*
 * Looks up colours of the selected theme and moves colours until they stand out or can be read.
 * Contrast is built on relative luminance; both adjusting functions walk mixRgb in steps and stop
 * at the first mix whose contrast suffices. Only themeColorOr reads the shared theme pointer.
 */
#include "toolkit/theme.h"

#include <algorithm>
#include <cmath>

const Theme* toolkit_theme = nullptr;

Rgb themeColorOr(int slot, Rgb fallback) {
    if (toolkit_theme == nullptr || slot < 0 || slot >= themeSlotCount) return fallback;
    return toolkit_theme->colors[slot];
}

namespace {

double linear(int component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr int mixSteps = 40;

// The lowest contrast c has against any of grounds.
double leastContrast(Rgb c, std::span<const Rgb> grounds) {
    // 21 is black against white, the highest ratio possible, so empty grounds pass for any ratio
    // up to 21.
    double least = 21.0;
    for (const Rgb g : grounds) least = std::min(least, contrastRatio(c, g));
    return least;
}

}  // namespace

double relativeLuminance(Rgb c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mixRgb(Rgb from, Rgb to, double t) {
    auto one = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return {one(from.red, to.red), one(from.green, to.green), one(from.blue, to.blue)};
}

Rgb distinctHighlight(Rgb own, Rgb base, Rgb accent, std::span<const Rgb> grounds, double ratio) {
    if (leastContrast(own, grounds) >= ratio) return own;
    // The least accent that shows: the highlight stays near the base the
    // text was chosen for.
    const Rgb away = relativeLuminance(base) > 0.5 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    for (const Rgb toward : {accent, away}) {
        for (int step = 1; step <= mixSteps; ++step) {
            const Rgb mixed = mixRgb(base, toward, double(step) / mixSteps);
            if (leastContrast(mixed, grounds) >= ratio) return mixed;
        }
    }
    return base;
}

Rgb readableOn(Rgb text, Rgb ground, double ratio) {
    // At a luminance near 0.179 black and white contrast equally, about 4.58 each, so this picks
    // the stronger ink.
    const Rgb ink = relativeLuminance(ground) > 0.18 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    Rgb moved = text;
    // Mixes from text each time, so rounding does not build up; step 40 is ink itself, returned
    // even if ratio is unmet.
    for (int step = 1; step <= mixSteps && contrastRatio(moved, ground) < ratio; ++step)
        moved = mixRgb(text, ink, double(step) / mixSteps);
    return moved;
}
