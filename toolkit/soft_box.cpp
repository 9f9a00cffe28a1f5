#include "toolkit/soft_box.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "toolkit/drawing.h"
#include "toolkit/frame_paint.h"
#include "toolkit/pixel_channel.h"
#include "toolkit/rounding.h"
#include "toolkit/scratch.h"
#include "toolkit/settings.h"

// XESetCloseDisplay lives in Xlib's extension header, which also defines
// min and max as macros; it comes last and they go.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// Past this many images, or this many bytes of them, the cache starts again
// from empty.
constexpr std::size_t cacheBound = 1024;
constexpr std::size_t cacheByteBound = std::size_t(64) << 20;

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

    const double hw = p.width / 2.0;
    const double hh = p.height / 2.0;
    const double r = p.radius;
    const int edge = p.edgeWidth;
    const bool shadow = p.shadowStrength > 0.0;
    const double blur = p.shadowBlur > 0 ? p.shadowBlur : 1.0;
    const bool opaque = form == Form::overBackdrop;
    const int rowAlpha = opaque ? 0 : 255;

    // Columns (box coordinates) whose pixels in the middle rows are plain
    // row colour: no edge, no corner, full coverage.
    const int farLeft = std::max(p.radius, edge) + 1;
    const int farRight = std::min(p.width - p.radius - 1, p.width - edge - 1) - 1;

    for (int k = 0; k < image.imageHeight; ++k) {
        const int row = k - margin;
        double t = p.height < 2 ? 0.0 : clamp01(static_cast<double>(row) / (p.height - 1));
        const int cr = roundHalfAway(p.top.red + (p.bottom.red - p.top.red) * t);
        const int cg = roundHalfAway(p.top.green + (p.bottom.green - p.top.green) * t);
        const int cb = roundHalfAway(p.top.blue + (p.bottom.blue - p.top.blue) * t);
        const Rgb rowColor{cr, cg, cb};
        const std::uint32_t rowPixel = pack(rowAlpha, cr, cg, cb);
        const double py = row + 0.5;
        const bool farRow = row > edge && row < p.height - edge - 1;
        std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(k) * image.imageWidth;

        for (int i = 0; i < image.imageWidth; ++i) {
            const int col = i - margin;
            if (farRow && col == farLeft && farLeft <= farRight) {
                std::fill(out + i, out + i + (farRight - farLeft + 1), rowPixel);
                i += farRight - farLeft;
                continue;
            }
            const double px = col + 0.5;

            double s = 0.0;
            if (shadow) {
                double ds = boxDistance(px, py - p.shadowOffset, hw, hh, r);
                double v = clamp01(0.5 - ds / blur);
                s = p.shadowStrength * (v * v * (3.0 - 2.0 * v));
            }
            const double d = boxDistance(px, py, hw, hh, r);
            const double c = clamp01(0.5 - d);

            if (opaque) {
                const int dr = roundHalfAway(p.backdrop.red * (1.0 - s));
                const int dg = roundHalfAway(p.backdrop.green * (1.0 - s));
                const int db = roundHalfAway(p.backdrop.blue * (1.0 - s));
                if (c <= 0.0) {
                    out[i] = pack(0, dr, dg, db);
                    continue;
                }
                const Rgb e = edgeColor(rowColor, p.border, d, edge);
                out[i] = pack(0, roundHalfAway(dr + (e.red - dr) * c),
                              roundHalfAway(dg + (e.green - dg) * c),
                              roundHalfAway(db + (e.blue - db) * c));
                continue;
            }

            if (c <= 0.0) {
                if (s > 0.0) out[i] = pack(roundHalfAway(255.0 * s), 0, 0, 0);
                continue;
            }
            const double a = s * (1.0 - c) + c;
            const Rgb e = edgeColor(rowColor, p.border, d, edge);
            // The box colour over a black shadow, un-premultiplied.
            const double k2 = c / a;
            out[i] = pack(roundHalfAway(255.0 * a), roundHalfAway(e.red * k2),
                          roundHalfAway(e.green * k2), roundHalfAway(e.blue * k2));
        }
    }
    if (!opaque) findRowRuns(image);
    return image;
}

struct ParamsHash {
    std::size_t operator()(const SoftBoxParams& p) const {
        std::size_t h = std::hash<double>{}(p.shadowStrength);
        auto mix = [&h](int v) {
            h ^= static_cast<std::size_t>(static_cast<unsigned>(v)) + 0x9e3779b97f4a7c15ull +
                 (h << 6) + (h >> 2);
        };
        for (int v : {p.width, p.height, p.radius, p.edgeWidth, p.shadowOffset, p.shadowBlur})
            mix(v);
        for (const Rgb& c : {p.top, p.bottom, p.border, p.backdrop})
            mix((c.red << 16) | (c.green << 8) | c.blue);
        return h;
    }
};

// Where and when an entry of the caches was last drawn: the drawable (None
// for an image asked for outside any drawing), how many full frames had
// ended then, and the count of drawings then (the later, the larger).
struct LastDrawn {
    Drawable drawable = None;
    unsigned long fullFrames = 0;
    unsigned long use = 0;
};

unsigned long fullFramesEnded = 0;
unsigned long drawings = 0;

void noteDrawn(LastDrawn& drawn, Drawable drawable) {
    if (drawable != None) drawn = {drawable, fullFramesEnded, ++drawings};
}

// Whether an entry is stale at the end of a full frame into drawable: drawn
// there last, and neither by this frame nor by a partial frame since the
// full frame before.
bool stale(const LastDrawn& drawn, Drawable drawable) {
    return drawn.drawable == drawable && drawn.fullFrames < fullFramesEnded;
}

// Of the stale entries, each cache keeps the most recently drawn while they
// hold at most this many bytes together: the look of a pressed button or of
// a focused entry outlives a few full frames without it, a frame of boxes of
// another size does not.
constexpr std::size_t staleByteBound = std::size_t(1) << 20;

// The stale entries as (use, bytes): the least use of those kept; every
// stale entry drawn before it goes.
unsigned long keptStaleFrom(std::vector<std::pair<unsigned long, std::size_t>> entries) {
    std::sort(entries.begin(), entries.end(), std::greater<>());
    std::size_t held = 0;
    for (const auto& [use, bytes] : entries) {
        held += bytes;
        if (held > staleByteBound) return use + 1;
    }
    return 0;
}

struct CachedImage {
    SoftBoxImage image;
    LastDrawn drawn;
};

struct ImageCache {
    std::unordered_map<SoftBoxParams, CachedImage, ParamsHash> images;
    std::size_t bytes = 0;  // held by the images' pixels and row runs
};

ImageCache& imageCache() {
    static ImageCache cache;
    return cache;
}

std::size_t imageBytes(const SoftBoxImage& image) {
    return image.pixels.size() * sizeof(std::uint32_t) +
           image.rowRuns.size() * sizeof(SoftBoxRowRuns);
}

unsigned long rasterCount = 0;

// The cached image for params, rasterised on a miss, noted as drawn into
// drawable (None: not drawn).
const SoftBoxImage& cachedImage(const SoftBoxParams& params, Drawable drawable) {
    ImageCache& cache = imageCache();
    auto found = cache.images.find(params);
    if (found == cache.images.end()) {
        SoftBoxImage image = rasterizeSoftBox(params);
        ++rasterCount;
        if (cache.images.size() > cacheBound || cache.bytes > cacheByteBound) {
            cache.images.clear();
            cache.bytes = 0;
        }
        cache.bytes += imageBytes(image);
        found = cache.images.emplace(params, CachedImage{std::move(image), {}}).first;
    }
    noteDrawn(found->second.drawn, drawable);
    return found->second.image;
}

// The stale images of drawable beyond those kept; the bytes freed.
std::size_t dropStaleImages(Drawable drawable) {
    ImageCache& cache = imageCache();
    std::vector<std::pair<unsigned long, std::size_t>> staleOnes;
    for (const auto& [params, entry] : cache.images)
        if (stale(entry.drawn, drawable))
            staleOnes.emplace_back(entry.drawn.use, imageBytes(entry.image));
    const unsigned long keptFrom = keptStaleFrom(std::move(staleOnes));
    std::size_t freed = 0;
    std::erase_if(cache.images, [&](const auto& entry) {
        const LastDrawn& drawn = entry.second.drawn;
        if (!stale(drawn, drawable) || drawn.use >= keptFrom) return false;
        freed += imageBytes(entry.second.image);
        return true;
    });
    cache.bytes -= freed;
    return freed;
}

// One row of the composition: s over w with s's straight alpha, each
// channel (s * a + w * (255 - a)) / 255. That formula already gives s at
// alpha 255 and w at alpha 0, so the loop needs no branches. Red and blue
// travel together in one word: neither lane exceeds 255 * 255, so no carry
// crosses between them, and (x + 1 + (x >> 8)) >> 8 is x / 255 there.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t w) {
    const std::uint32_t a = s >> 24;
    const std::uint32_t na = 255 - a;
    std::uint32_t rb = (s & 0xFF00FFu) * a + (w & 0xFF00FFu) * na;
    std::uint32_t g = ((s >> 8) & 0xFFu) * a + ((w >> 8) & 0xFFu) * na;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = ((g + 1 + (g >> 8)) >> 8) & 0xFFu;
    return rb | (g << 8);
}

void blendSpan(const std::uint32_t* src, const std::uint32_t* under, std::uint32_t* dst,
               int count) {
    for (int x = 0; x < count; ++x) dst[x] = blendPixel(src[x], under[x]);
}

void colourSpan(const std::uint32_t* from, std::uint32_t* dst, int count) {
    for (int x = 0; x < count; ++x) dst[x] = from[x] & 0xFFFFFFu;
}

// Columns [from, to) of an image row, for a read-back row that starts at
// image column first and holds count pixels: clear runs keep the window,
// the opaque run is the image, the rest is blended.
void composeRow(const std::uint32_t* imageRow, const SoftBoxRowRuns& runs, int first,
                const std::uint32_t* under, std::uint32_t* dst, int count) {
    const int end = first + count;
    auto clip = [&](int a, int b, auto&& op) {
        a = std::max(a, first);
        b = std::min(b, end);
        if (a < b) op(a - first, b - a);
    };
    clip(0, runs.clearLeft, [&](int at, int n) { colourSpan(under + at, dst + at, n); });
    clip(runs.clearLeft, runs.opaqueStart,
         [&](int at, int n) { blendSpan(imageRow + first + at, under + at, dst + at, n); });
    clip(runs.opaqueStart, runs.opaqueEnd,
         [&](int at, int n) { colourSpan(imageRow + first + at, dst + at, n); });
    clip(runs.opaqueEnd, runs.clearRight,
         [&](int at, int n) { blendSpan(imageRow + first + at, under + at, dst + at, n); });
    clip(runs.clearRight, end, [&](int at, int n) { colourSpan(under + at, dst + at, n); });
}

// The pixel layout of a visual whose channels all have 8 bits or more. An
// 8-bit value c widens to c << (bits - 8), as the server turns the colour
// c * 256 of XAllocColor into a pixel, and a wider one narrows by dropping
// the bits below the top 8: 0xRRGGBB words convert both ways without loss.
struct PixelLayout {
    PixelChannel red, green, blue;
    bool standard = false;  // 0xFF0000, 0x00FF00, 0x0000FF: pixels are the words
};

PixelLayout layoutOf(unsigned long redMask, unsigned long greenMask, unsigned long blueMask) {
    PixelLayout l;
    l.red = pixelChannelOf(redMask);
    l.green = pixelChannelOf(greenMask);
    l.blue = pixelChannelOf(blueMask);
    l.standard = redMask == 0xFF0000u && greenMask == 0x00FF00u && blueMask == 0x0000FFu;
    return l;
}

bool composable(const PixelLayout& l) {
    return l.red.bits >= 8 && l.green.bits >= 8 && l.blue.bits >= 8;
}

inline std::uint32_t widen(std::uint32_t byte, const PixelChannel& c) {
    return static_cast<std::uint32_t>((static_cast<unsigned long>(byte) << (c.bits - 8))
                                      << c.shift);
}

inline std::uint32_t narrow(unsigned long pixel, const PixelChannel& c) {
    return static_cast<std::uint32_t>(((pixel & c.mask) >> c.shift) >> (c.bits - 8));
}

inline std::uint32_t toPixel(std::uint32_t word, const PixelLayout& l) {
    return widen((word >> 16) & 0xFFu, l.red) | widen((word >> 8) & 0xFFu, l.green) |
           widen(word & 0xFFu, l.blue);
}

inline std::uint32_t toWord(unsigned long pixel, const PixelLayout& l) {
    return narrow(pixel, l.red) << 16 | narrow(pixel, l.green) << 8 | narrow(pixel, l.blue);
}

// For read-backs in another layout or another visual: each pixel through
// the masks; a fully transparent image pixel keeps the
// window's pixel as it is, an opaque one skips the read.
void composeRowByPixel(const std::uint32_t* src, XImage* under, int y, const PixelLayout& l,
                       std::uint32_t* dst, int count) {
    const unsigned long planes = l.red.mask | l.green.mask | l.blue.mask;
    // A 32-bit LSBFirst row is read as words, so that an image made by hand
    // (not through XCreateImage) needs no XGetPixel.
    const std::uint32_t* words =
        under->bits_per_pixel == 32 && under->byte_order == LSBFirst
            ? reinterpret_cast<const std::uint32_t*>(under->data + static_cast<std::size_t>(y) *
                                                                       under->bytes_per_line)
            : nullptr;
    for (int x = 0; x < count; ++x) {
        const std::uint32_t s = src[x];
        const std::uint32_t a = s >> 24;
        if (a == 255) {
            dst[x] = toPixel(s, l);
            continue;
        }
        const unsigned long w = words != nullptr ? words[x] : XGetPixel(under, x, y);
        dst[x] = a == 0 ? static_cast<std::uint32_t>(w & planes)
                        : toPixel(blendPixel(s, toWord(w, l)), l);
    }
}

// The part of an image that is not wholly transparent: outside it the
// composition gives back the window's own pixels, so it need not be drawn.
struct Extent {
    int column = 0, row = 0, width = 0, height = 0;
};

Extent visibleExtent(const SoftBoxImage& image) {
    int left = image.imageWidth, right = 0, top = image.imageHeight, bottom = 0;
    for (int k = 0; k < image.imageHeight; ++k) {
        const SoftBoxRowRuns& runs = image.rowRuns[static_cast<std::size_t>(k)];
        if (runs.clearLeft >= runs.clearRight) continue;
        left = std::min(left, runs.clearLeft);
        right = std::max(right, runs.clearRight);
        top = std::min(top, k);
        bottom = k + 1;
    }
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

// --- the composed boxes kept on the server ------------------------------------
// A box composed over a known backdrop, put once into a pixmap of its own:
// every later frame that shows it over the same pixels copies it with one
// small request instead of sending its pixels again. The client keeps the
// composed pixels too, for the frame record.
struct ServerBox {
    Display* display = nullptr;
    SoftBoxParams params;
    std::vector<std::uint32_t> backdrop;  // what it was composed over
    std::vector<std::uint32_t> pixels;    // the composition, as pixel values
    int width = 0;
    int height = 0;
    Pixmap pixmap = 0;
    LastDrawn drawn;
};

// What the cache keeps per connection: a GC whose copies send no NoExpose
// event back (the source is a pixmap, nothing of it can be missing).
struct ServerBoxDisplay {
    Display* display = nullptr;
    GC copyGc = nullptr;
};

struct ServerBoxCache {
    std::vector<ServerBox> boxes;
    std::vector<ServerBoxDisplay> displays;
    std::size_t bytes = 0;  // server memory of the pixmaps, 4 bytes a pixel
};

// The buffers a box is composed in, reused from box to box: at most one
// composition is under way, and every request that reads one has been sent
// before the next box.
struct ComposeScratch {
    Scratch<std::uint32_t> backdrop, part, whole, composed;
    Scratch<unsigned char> inside;
};

ComposeScratch& scratch() {
    static ComposeScratch s;
    return s;
}

constexpr std::size_t serverBoxBound = 256;
constexpr std::size_t serverByteBound = std::size_t(32) << 20;

// Never destroyed: it holds Xlib's GCs until their connections close.
ServerBoxCache& serverBoxes() {
    static auto* cache = new ServerBoxCache();
    return *cache;
}

std::size_t serverBytes(int width, int height) {
    return std::size_t(width) * std::size_t(height) * 4;
}

// What the client keeps of a box: its backdrop and its composed pixels.
std::size_t clientBytes(const ServerBox& box) {
    return (box.backdrop.capacity() + box.pixels.capacity()) * sizeof(std::uint32_t);
}

void dropServerBox(std::size_t index, bool freePixmap) {
    ServerBoxCache& cache = serverBoxes();
    ServerBox& box = cache.boxes[index];
    if (freePixmap) XFreePixmap(box.display, box.pixmap);
    cache.bytes -= serverBytes(box.width, box.height);
    cache.boxes[index] = std::move(cache.boxes.back());
    cache.boxes.pop_back();
}

// The stale boxes of drawable beyond those kept, their pixmaps freed; the
// bytes of client memory freed.
std::size_t dropStaleServerBoxes(Drawable drawable) {
    ServerBoxCache& cache = serverBoxes();
    std::vector<std::pair<unsigned long, std::size_t>> staleOnes;
    for (const ServerBox& box : cache.boxes)
        if (stale(box.drawn, drawable))
            staleOnes.emplace_back(box.drawn.use, serverBytes(box.width, box.height));
    const unsigned long keptFrom = keptStaleFrom(std::move(staleOnes));
    std::size_t freed = 0;
    for (std::size_t i = cache.boxes.size(); i-- > 0;) {
        const ServerBox& box = cache.boxes[i];
        if (!stale(box.drawn, drawable) || box.drawn.use >= keptFrom) continue;
        freed += clientBytes(box);
        dropServerBox(i, true);
    }
    return freed;
}

// A closed connection's pixmaps are gone with it; its entries must not meet
// a later connection that Xlib happens to give the same address.
int forgetDisplay(Display* display, XExtCodes*) {
    ServerBoxCache& cache = serverBoxes();
    for (std::size_t i = cache.boxes.size(); i-- > 0;)
        if (cache.boxes[i].display == display) dropServerBox(i, false);
    std::erase_if(cache.displays, [display](const ServerBoxDisplay& d) {
        if (d.display == display && d.copyGc != nullptr) XFreeGC(display, d.copyGc);
        return d.display == display;
    });
    return 0;
}

ServerBoxDisplay* serverBoxDisplay(Display* display, Drawable drawable) {
    ServerBoxCache& cache = serverBoxes();
    for (ServerBoxDisplay& d : cache.displays)
        if (d.display == display) return &d;
    XExtCodes* codes = XAddExtension(display);
    if (codes == nullptr) return nullptr;
    XESetCloseDisplay(display, codes->extension, forgetDisplay);
    XGCValues values{};
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, drawable, GCGraphicsExposures, &values);
    cache.displays.push_back({display, gc});
    return &cache.displays.back();
}

ServerBox* findServerBox(Display* display, const SoftBoxParams& params,
                         const std::vector<std::uint32_t>& backdrop) {
    for (ServerBox& box : serverBoxes().boxes)
        if (box.display == display && box.params == params && box.backdrop == backdrop)
            return &box;
    return nullptr;
}

// Makes room for a pixmap of the given size, least recently used out first;
// false when the size alone passes the byte bound.
bool roomForServerBox(std::size_t bytes) {
    ServerBoxCache& cache = serverBoxes();
    if (bytes > serverByteBound) return false;
    while (!cache.boxes.empty() &&
           (cache.boxes.size() >= serverBoxBound || cache.bytes + bytes > serverByteBound)) {
        std::size_t oldest = 0;
        for (std::size_t i = 1; i < cache.boxes.size(); ++i)
            if (cache.boxes[i].drawn.use < cache.boxes[oldest].drawn.use) oldest = i;
        dropServerBox(oldest, true);
    }
    return true;
}

// A new pixmap of the server's holding the composed box, in the cache from
// now on; null when it cannot be kept (too large, or no connection state).
const ServerBox* keepServerBox(Display* display, Drawable drawable, const ServerBoxDisplay* d,
                               const SoftBoxParams& params,
                               const std::vector<std::uint32_t>& backdrop,
                               const std::vector<std::uint32_t>& composed, const Extent& e) {
    if (d == nullptr || !roomForServerBox(serverBytes(e.width, e.height))) return nullptr;
    ServerBoxCache& cache = serverBoxes();
    ServerBox made;
    made.display = display;
    made.params = params;
    made.backdrop = backdrop;
    made.pixels = composed;
    made.width = e.width;
    made.height = e.height;
    noteDrawn(made.drawn, drawable);
    made.pixmap = XCreatePixmap(display, drawable, unsigned(e.width), unsigned(e.height),
                                unsigned(DefaultDepth(display, DefaultScreen(display))));
    putImage({display, made.pixmap, d->copyGc}, 0, 0, e.width, e.height, composed.data());
    cache.bytes += serverBytes(e.width, e.height);
    cache.boxes.push_back(std::move(made));
    return &cache.boxes.back();
}

// An image over the pixel words of a width x height area, as composeSoftBox reads it.
XImage wordsImage(const Visual& visual, std::vector<std::uint32_t>& words, int width,
                  int height) {
    XImage under{};
    under.width = width;
    under.height = height;
    under.bits_per_pixel = 32;
    under.byte_order = LSBFirst;
    under.bytes_per_line = 4 * width;
    under.data = reinterpret_cast<char*>(words.data());
    under.red_mask = visual.red_mask;
    under.green_mask = visual.green_mask;
    under.blue_mask = visual.blue_mask;
    return under;
}

// The width x height part at (column, row) of a box's words, width words a
// row, into part.
void cutPart(const std::vector<std::uint32_t>& words, int wordsWidth, int column, int row,
             int width, int height, std::vector<std::uint32_t>& part) {
    for (int k = 0; k < height; ++k)
        std::copy_n(words.data() + std::size_t(row + k) * wordsWidth + std::size_t(column), width,
                    part.data() + std::size_t(k) * width);
}

// The part of the image's visible extent (at x, y) that a partial frame
// draws, within the bounds of its rectangles: copied from the pixmap of a
// box with these parameters whose backdrop was the same inside the
// rectangles, else composed over the whole extent (what lies outside the
// rectangles taken as 0), kept, and its part copied. Every pixel is composed
// from the backdrop's pixel under it alone, so that part is the full
// frame's. False, having sent nothing, when some pixel under it is not known.
bool putPartOverPaintedBackdrop(Display* display, Drawable drawable, GC gc, const Visual& visual,
                                const SoftBoxImage& image, const SoftBoxParams& params,
                                const Extent& e, int x, int y,
                                const std::vector<XRectangle>& clip) {
    int left = x + e.width, top = y + e.height, right = x, bottom = y;
    for (const XRectangle& c : clip) {
        const int l = std::max(int(c.x), x), r = std::min(c.x + int(c.width), x + e.width);
        const int t = std::max(int(c.y), y), b = std::min(c.y + int(c.height), y + e.height);
        if (l >= r || t >= b) continue;
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
    if (left >= right || top >= bottom) return true;  // nothing of it is drawn
    const int width = right - left, height = bottom - top;
    const std::size_t area = static_cast<std::size_t>(width) * height;
    std::vector<std::uint32_t>& backdrop = sizedScratch(scratch().backdrop, area);
    std::vector<std::uint32_t>& part = sizedScratch(scratch().part, area);
    std::vector<unsigned char>& inside = sizedScratch(scratch().inside, area);
    if (!paintedBackdrop(drawable, left, top, width, height, backdrop.data())) return false;
    clipMask(clip, left, top, width, height, inside);

    ServerBoxCache& cache = serverBoxes();
    const ServerBoxDisplay* d = serverBoxDisplay(display, drawable);
    for (ServerBox& box : cache.boxes) {
        if (d == nullptr) break;
        if (box.display != display || box.width != e.width || box.height != e.height ||
            !(box.params == params))
            continue;
        bool same = true;
        for (int row = 0; row < height && same; ++row) {
            const std::size_t from = std::size_t(top - y + row) * e.width + std::size_t(left - x);
            const std::size_t at = std::size_t(row) * width;
            for (int column = 0; column < width && same; ++column)
                same = inside[at + column] == 0 ||
                       box.backdrop[from + column] == backdrop[at + column];
        }
        if (!same) continue;
        cutPart(box.pixels, e.width, left - x, top - y, width, height, part);
        noteDrawn(box.drawn, drawable);
        copyKnownArea({display, drawable, d->copyGc}, box.pixmap, left - x, top - y, width,
                      height, left, top, part.data());
        return true;
    }
    if (!putsWordImages(display)) return false;
    // The whole extent, over what is known inside the rectangles (and 0
    // outside them), kept for the next partial frames over the same pixels.
    const std::size_t extent = static_cast<std::size_t>(e.width) * e.height;
    std::vector<std::uint32_t>& whole = sizedScratch(scratch().whole, extent);
    std::vector<std::uint32_t>& composed = sizedScratch(scratch().composed, extent);
    if (!paintedBackdrop(drawable, x, y, e.width, e.height, whole.data())) return false;
    XImage under = wordsImage(visual, whole, e.width, e.height);
    composeSoftBox(image, e.column, e.row, under, composed.data());
    const ServerBox* made = keepServerBox(display, drawable, d, params, whole, composed, e);
    cutPart(composed, e.width, left - x, top - y, width, height, part);
    if (made == nullptr)
        return putImage({display, drawable, gc}, left, top, width, height, part.data());
    copyKnownArea({display, drawable, d->copyGc}, made->pixmap, left - x, top - y, width, height,
                  left, top, part.data());
    return true;
}

// The image's visible part composed over what the frame is known to have
// painted there: copied from its pixmap when the server holds it, else
// composed, put into a new pixmap and copied. False, having sent nothing,
// when some pixel under it is not known.
bool putOverPaintedBackdrop(Display* display, Drawable drawable, GC gc, const Visual& visual,
                            const SoftBoxParams& params, const SoftBoxImage& image, int originX,
                            int originY) {
    const Extent e = visibleExtent(image);
    if (e.width == 0) return false;
    const int x = originX + e.column;
    const int y = originY + e.row;
    if (const std::vector<XRectangle>* clip = frameClip(drawable))
        return putPartOverPaintedBackdrop(display, drawable, gc, visual, image, params, e, x, y,
                                          *clip);
    std::vector<std::uint32_t>& backdrop =
        sizedScratch(scratch().backdrop, static_cast<std::size_t>(e.width) * e.height);
    if (!paintedBackdrop(drawable, x, y, e.width, e.height, backdrop.data())) return false;

    ServerBox* box = findServerBox(display, params, backdrop);
    const ServerBoxDisplay* d = serverBoxDisplay(display, drawable);
    if (box != nullptr && d != nullptr) {
        noteDrawn(box->drawn, drawable);
        copyKnownArea({display, drawable, d->copyGc}, box->pixmap, 0, 0, e.width, e.height, x, y,
                      box->pixels.data());
        return true;
    }
    if (!putsWordImages(display)) return false;

    std::vector<std::uint32_t>& composed = sizedScratch(scratch().composed, backdrop.size());
    XImage under = wordsImage(visual, backdrop, e.width, e.height);
    composeSoftBox(image, e.column, e.row, under, composed.data());
    const ServerBox* made = keepServerBox(display, drawable, d, params, backdrop, composed, e);
    if (made == nullptr) {
        // Too large to keep (or no room for the connection's state): put as it is.
        return putImage({display, drawable, gc}, x, y, e.width, e.height, composed.data());
    }
    copyKnownArea({display, drawable, d->copyGc}, made->pixmap, 0, 0, e.width, e.height, x, y,
                  composed.data());
    return true;
}

}  // namespace

bool operator==(const SoftBoxParams& a, const SoftBoxParams& b) {
    return a.width == b.width && a.height == b.height && a.radius == b.radius &&
           a.edgeWidth == b.edgeWidth && a.shadowOffset == b.shadowOffset &&
           a.shadowBlur == b.shadowBlur && a.shadowStrength == b.shadowStrength &&
           a.top == b.top && a.bottom == b.bottom && a.border == b.border &&
           a.backdrop == b.backdrop;
}

int softBoxMargin(const SoftBoxParams& params) {
    if (params.shadowStrength > 0.0) return std::abs(params.shadowOffset) + params.shadowBlur + 2;
    return 2;
}

SoftBoxParams softBoxParams(int width, int height, int radius, Rgb top, Rgb bottom, Rgb border,
                            double shadowScale, const Rgb* backdrop) {
    const RoundedLook& look = roundedLook();
    SoftBoxParams p;
    p.width = width;
    p.height = height;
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

SoftBoxImage rasterizeSoftBox(const SoftBoxParams& params) {
    return rasterize(params, Form::straightAlpha);
}

SoftBoxImage rasterizeOpaqueSoftBox(const SoftBoxParams& params) {
    return rasterize(params, Form::overBackdrop);
}

void composeSoftBox(const SoftBoxImage& image, int column, int row, XImage& under,
                    std::uint32_t* out) {
    PixelLayout layout = layoutOf(under.red_mask, under.green_mask, under.blue_mask);
    // A read-back without masks (a pixmap's carries none) or with a channel
    // narrower than 8 bits is taken as 0xRRGGBB.
    if (!composable(layout)) layout = layoutOf(0xFF0000u, 0x00FF00u, 0x0000FFu);
    const bool direct =
        layout.standard && under.bits_per_pixel == 32 && under.byte_order == LSBFirst;
    for (int y = 0; y < under.height; ++y) {
        const int imageRowIndex = row + y;
        const std::uint32_t* imageRow =
            image.pixels.data() + static_cast<std::size_t>(imageRowIndex) * image.imageWidth;
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * under.width;
        if (direct) {
            // Rows of a 32-bit read-back are word aligned: bytes_per_line is a
            // multiple of four and the data comes from malloc.
            const auto* windowRow = reinterpret_cast<const std::uint32_t*>(
                under.data + static_cast<std::size_t>(y) * under.bytes_per_line);
            composeRow(imageRow, image.rowRuns[static_cast<std::size_t>(imageRowIndex)], column,
                       windowRow, dst, under.width);
        } else {
            composeRowByPixel(imageRow + column, &under, y, layout, dst, under.width);
        }
    }
}

const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params) {
    return cachedImage(params, None);
}

std::size_t dropStaleSoftBoxes(Drawable drawable) {
    std::size_t freed = dropStaleImages(drawable) + dropStaleServerBoxes(drawable);
    ComposeScratch& s = scratch();
    freed += fitScratch(s.backdrop) + fitScratch(s.part) + fitScratch(s.whole) +
             fitScratch(s.composed) + fitScratch(s.inside);
    ++fullFramesEnded;
    return freed;
}

std::size_t softBoxCacheSize() { return imageCache().images.size(); }

std::size_t softBoxCacheBytes() { return imageCache().bytes; }

std::size_t softBoxPixmapCount() { return serverBoxes().boxes.size(); }

std::size_t softBoxPixmapBytes() { return serverBoxes().bytes; }

bool softBoxCacheHolds(const SoftBoxParams& params) {
    return imageCache().images.count(params) != 0;
}

unsigned long softBoxRasterCount() { return rasterCount; }

bool renderSoftBox(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                   int radius, Rgb top, Rgb bottom, Rgb border, double shadowScale,
                   const Rgb* backdrop) {
    const int width = x1 - x0;
    const int height = y1 - y0;
    if (width <= 2 || height <= 2) return false;

    // Pixels are composed as 8-bit channels and put through the visual's
    // masks; a visual with a colour map or narrower channels draws flat.
    const Visual& visual = *DefaultVisual(display, DefaultScreen(display));
    const PixelLayout layout = layoutOf(visual.red_mask, visual.green_mask, visual.blue_mask);
    if (visual.c_class != TrueColor || !composable(layout)) return false;

    const SoftBoxParams params =
        softBoxParams(width, height, radius, top, bottom, border, shadowScale, backdrop);
    const SoftBoxImage& image = cachedImage(params, drawable);
    const int originX = x0 - image.margin;
    const int originY = y0 - image.margin;
    // A partial frame that draws nowhere under the image: nothing to compose.
    const std::vector<XRectangle>* clip = frameClip(drawable);
    if (clip != nullptr && !clipMeets(*clip, originX, originY, originX + image.imageWidth,
                                      originY + image.imageHeight))
        return true;
    if (putOverPaintedBackdrop(display, drawable, gc, visual, params, image, originX, originY))
        return true;

    Window root;
    int gx, gy;
    unsigned gw, gh, gborder, gdepth;
    if (XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &gborder, &gdepth) == 0)
        return false;

    const int left = std::max(originX, 0);
    const int topEdge = std::max(originY, 0);
    const int right = std::min(static_cast<int>(gw), originX + image.imageWidth);
    const int bottomEdge = std::min(static_cast<int>(gh), originY + image.imageHeight);
    if (left >= right || topEdge >= bottomEdge) return true;
    const int cw = right - left;
    const int ch = bottomEdge - topEdge;

    XImage* under = XGetImage(display, drawable, left, topEdge, static_cast<unsigned>(cw),
                              static_cast<unsigned>(ch), AllPlanes, ZPixmap);
    if (under == nullptr) {
        // Not readable (for instance partly off the screen): compose over the
        // backdrop colour instead, and draw the whole image.
        SoftBoxImage flat = rasterizeOpaqueSoftBox(params);
        if (!layout.standard)
            for (std::uint32_t& word : flat.pixels) word = toPixel(word, layout);
        return putImage({display, drawable, gc}, originX, originY, flat.imageWidth,
                        flat.imageHeight, flat.pixels.data());
    }

    // Reused from call to call: putImage has sent the pixels before it returns.
    std::vector<std::uint32_t>& buffer =
        sizedScratch(scratch().composed, static_cast<std::size_t>(cw) * ch);
    under->red_mask = visual.red_mask;
    under->green_mask = visual.green_mask;
    under->blue_mask = visual.blue_mask;
    composeSoftBox(image, left - originX, topEdge - originY, *under, buffer.data());
    XDestroyImage(under);

    return putImage({display, drawable, gc}, left, topEdge, cw, ch, buffer.data());
}
