#include "toolkit/soft_box_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "toolkit/rounding.h"

namespace {

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline std::uint32_t clampByte(int v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline std::uint32_t pack(int alpha, int red, int green, int blue) {
    return (clampByte(alpha) << 24) | (clampByte(red) << 16) | (clampByte(green) << 8) |
           clampByte(blue);
}

// Signed distance from (x, y) to a rounded box of half sizes hw, hh centred
// at (hw, hh): negative inside, 0 on the edge.
inline double boxDistance(double x, double y, double hw, double hh, double r) {
    double qx = std::fabs(x - hw) - (hw - r);
    double qy = std::fabs(y - hh) - (hh - r);
    double ox = std::max(qx, 0.0);
    double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// The row colour shading into the border colour across the edgeWidth pixels
// inside the outline; d is the signed distance to the outline.
inline Rgb edgeColor(Rgb row, Rgb border, double d, int edge) {
    if (edge <= 0 || d <= -edge) return row;
    const double u = clamp01((d + edge) / edge);
    return Rgb{roundHalfAway(row.red + (border.red - row.red) * u),
               roundHalfAway(row.green + (border.green - row.green) * u),
               roundHalfAway(row.blue + (border.blue - row.blue) * u)};
}

enum class Form { straightAlpha, overBackdrop };

// What every pixel of one rendering shares.
struct Raster {
    const SoftBoxParams& p;
    int margin = 0;
    double hw = 0.0, hh = 0.0, r = 0.0;  // half sizes and radius
    int edge = 0;
    bool shadow = false;
    double blur = 1.0;
    bool opaque = false;
    int rowAlpha = 255;
    // Columns (box coordinates) whose pixels in the middle rows are plain
    // row colour: no edge, no corner, full coverage.
    int farLeft = 0, farRight = 0;
};

Raster rasterOf(const SoftBoxParams& p, Form form, int margin) {
    Raster g{p};
    g.margin = margin;
    g.hw = p.width / 2.0;
    g.hh = p.height / 2.0;
    g.r = p.radius;
    g.edge = p.edgeWidth;
    g.shadow = p.shadowStrength > 0.0;
    g.blur = p.shadowBlur > 0 ? p.shadowBlur : 1.0;
    g.opaque = form == Form::overBackdrop;
    g.rowAlpha = g.opaque ? 0 : 255;
    g.farLeft = std::max(p.radius, g.edge) + 1;
    g.farRight = std::min(p.width - p.radius - 1, p.width - g.edge - 1) - 1;
    return g;
}

// The gradient's colour at a row of the box.
inline Rgb rowColorAt(const SoftBoxParams& p, int row) {
    double t = p.height < 2 ? 0.0 : clamp01(static_cast<double>(row) / (p.height - 1));
    return Rgb{roundHalfAway(p.top.red + (p.bottom.red - p.top.red) * t),
               roundHalfAway(p.top.green + (p.bottom.green - p.top.green) * t),
               roundHalfAway(p.top.blue + (p.bottom.blue - p.top.blue) * t)};
}

// The shadow's strength under the pixel centre (px, py).
inline double shadowAt(const Raster& g, double px, double py) {
    if (!g.shadow) return 0.0;
    double ds = boxDistance(px, py - g.p.shadowOffset, g.hw, g.hh, g.r);
    double v = clamp01(0.5 - ds / g.blur);
    return g.p.shadowStrength * (v * v * (3.0 - 2.0 * v));
}

// The pixel over the backdrop colour darkened by shadow s, the box covering
// c of it at distance d from the outline.
inline std::uint32_t overBackdropPixel(const Raster& g, Rgb rowColor, double s, double d,
                                       double c) {
    const Rgb& b = g.p.backdrop;
    const int dr = roundHalfAway(b.red * (1.0 - s));
    const int dg = roundHalfAway(b.green * (1.0 - s));
    const int db = roundHalfAway(b.blue * (1.0 - s));
    if (c <= 0.0) return pack(0, dr, dg, db);
    const Rgb e = edgeColor(rowColor, g.p.border, d, g.edge);
    return pack(0, roundHalfAway(dr + (e.red - dr) * c), roundHalfAway(dg + (e.green - dg) * c),
                roundHalfAway(db + (e.blue - db) * c));
}

// The same pixel with straight alpha, to be composed over any backdrop.
inline std::uint32_t straightAlphaPixel(const Raster& g, Rgb rowColor, double s, double d,
                                        double c) {
    if (c <= 0.0) return s > 0.0 ? pack(roundHalfAway(255.0 * s), 0, 0, 0) : 0u;
    const double a = s * (1.0 - c) + c;
    const Rgb e = edgeColor(rowColor, g.p.border, d, g.edge);
    // The box colour over a black shadow, un-premultiplied.
    const double k2 = c / a;
    return pack(roundHalfAway(255.0 * a), roundHalfAway(e.red * k2), roundHalfAway(e.green * k2),
                roundHalfAway(e.blue * k2));
}

// A pixel of the edge, a corner or the shadow, at pixel centre (px, py).
inline std::uint32_t edgePixel(const Raster& g, Rgb rowColor, double px, double py) {
    const double s = shadowAt(g, px, py);
    const double d = boxDistance(px, py, g.hw, g.hh, g.r);
    const double c = clamp01(0.5 - d);
    return g.opaque ? overBackdropPixel(g, rowColor, s, d, c)
                    : straightAlphaPixel(g, rowColor, s, d, c);
}

// Image row k into out: the plain middle of a middle row filled at once,
// every other pixel worked out.
void rasterizeRow(const Raster& g, int k, std::uint32_t* out, int imageWidth) {
    const int row = k - g.margin;
    const Rgb rowColor = rowColorAt(g.p, row);
    const std::uint32_t rowPixel = pack(g.rowAlpha, rowColor.red, rowColor.green, rowColor.blue);
    const double py = row + 0.5;
    const bool farRow = row > g.edge && row < g.p.height - g.edge - 1;
    for (int i = 0; i < imageWidth; ++i) {
        const int col = i - g.margin;
        if (farRow && col == g.farLeft && g.farLeft <= g.farRight) {
            std::fill(out + i, out + i + (g.farRight - g.farLeft + 1), rowPixel);
            i += g.farRight - g.farLeft;
            continue;
        }
        // Pixels start as 0: a clear one needs no store.
        if (const std::uint32_t pixel = edgePixel(g, rowColor, col + 0.5, py)) out[i] = pixel;
    }
}

// The plain runs of every row, found from the pixels themselves so that they
// hold whatever shape the box has. The opaque run is the one through the
// middle column.
void findRowRuns(SoftBoxImage& image) {
    const int w = image.imageWidth;
    image.rowRuns.resize(static_cast<std::size_t>(image.imageHeight));
    for (int k = 0; k < image.imageHeight; ++k) {
        const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(k) * w;
        SoftBoxRowRuns& runs = image.rowRuns[static_cast<std::size_t>(k)];
        int left = 0;
        while (left < w && (row[left] >> 24) == 0) ++left;
        int right = w;
        while (right > left && (row[right - 1] >> 24) == 0) --right;
        runs.clearLeft = left;
        runs.clearRight = right;
        runs.opaqueStart = runs.opaqueEnd = left;
        const int middle = w / 2;
        if (middle >= left && middle < right && (row[middle] >> 24) == 255) {
            int start = middle;
            while (start > left && (row[start - 1] >> 24) == 255) --start;
            int end = middle + 1;
            while (end < right && (row[end] >> 24) == 255) ++end;
            runs.opaqueStart = start;
            runs.opaqueEnd = end;
        }
    }
}

SoftBoxImage rasterize(const SoftBoxParams& p, Form form) {
    SoftBoxImage image;
    const int margin = softBoxMargin(p);
    image.margin = margin;
    image.imageWidth = p.width + 2 * margin;
    image.imageHeight = p.height + 2 * margin;
    if (p.width <= 0 || p.height <= 0) return image;
    image.pixels.assign(static_cast<std::size_t>(image.imageWidth) * image.imageHeight, 0u);

    const Raster g = rasterOf(p, form, margin);
    for (int k = 0; k < image.imageHeight; ++k)
        rasterizeRow(g, k, image.pixels.data() + static_cast<std::size_t>(k) * image.imageWidth,
                     image.imageWidth);
    if (!g.opaque) findRowRuns(image);
    return image;
}

}  // namespace

SoftBoxImage rasterizeSoftBox(const SoftBoxParams& params) {
    return rasterize(params, Form::straightAlpha);
}

SoftBoxImage rasterizeOpaqueSoftBox(const SoftBoxParams& params) {
    return rasterize(params, Form::overBackdrop);
}
