#include "toolkit/drawing.h"

#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "toolkit/arc_stipples.h"
#include "toolkit/font_outline.h"
#include "toolkit/frame_notes.h"
#include "toolkit/frame_paint.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/settings.h"
#include "toolkit/text_pixmaps.h"

namespace {

// How far past its path a line of the GC's width can paint: a wide line
// reaches half its width to each side, and caps and joins a little more.
// Xlib keeps the GC's values on the client, so asking costs no request.
int lineReach(const DrawTarget& t) {
    XGCValues values;
    if (XGetGCValues(t.display, t.gc, GCLineWidth, &values) == 0) return 1;
    return std::max(values.line_width, 1);
}

int lineWidthOf(const DrawTarget& t) {
    XGCValues values;
    if (XGetGCValues(t.display, t.gc, GCLineWidth, &values) == 0) return -1;
    return values.line_width;
}

unsigned side(int size) { return unsigned(std::max(size, 0)); }

// Whether the GC draws plain lines: solid, butt caps and mitred joins,
// copied on every plane, as the fills and bitmaps that stand for them.
// Xlib keeps the values on the client.
bool plainLines(const DrawTarget& t) {
    XGCValues v;
    const unsigned long asked = GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle |
                                GCFunction | GCPlaneMask | GCFillStyle;
    return XGetGCValues(t.display, t.gc, asked, &v) != 0 && v.line_width >= 0 &&
           v.line_style == LineSolid && v.cap_style == CapButt && v.join_style == JoinMiter &&
           v.function == GXcopy && (~v.plane_mask & 0xFFFFFFu) == 0 && v.fill_style == FillSolid;
}

// What XClearArea reaches for a size: 0 (and a negative size, which the
// protocol takes as a huge one) runs to the window's edge.
int clearedEnd(int from, int size) { return size > 0 ? from + size : 1 << 15; }

void drawGlyphBytes(const DrawTarget& t, const XFontStruct* font, unsigned long pixel, int x,
                    int y, std::string_view glyphs) {
    // The font first: XSetFont sends the GC at once, the colour goes with
    // the drawing request.
    XSetFont(t.display, t.gc, font->fid);
    XSetForeground(t.display, t.gc, pixel);
    const int count = int(glyphs.size());
    XDrawString(t.display, t.drawable, t.gc, x, y, glyphs.data(), count);
    // XTextWidth only reads the font's metrics; it takes them as writable.
    const int width = XTextWidth(const_cast<XFontStruct*>(font), glyphs.data(), count);
    paintedText(t.drawable, font, x, y, width);
}

// The core glyphs of a line, as runs of one font each whose glyphs follow
// one another: one XDrawString16 a run, after the foreground's one change.
void drawCoreRuns(const DrawTarget& t, unsigned long pixel, int x, int y, const TextLine& line) {
    // Only the event-loop thread draws.
    static std::vector<XChar2b> chars;
    XSetForeground(t.display, t.gc, pixel);
    const std::vector<PlacedGlyph>& glyphs = line.glyphs;
    for (std::size_t i = 0; i < glyphs.size();) {
        const PlacedGlyph& first = glyphs[i];
        if (first.core == nullptr) {
            ++i;
            continue;
        }
        chars.clear();
        int end = first.x;
        // A mark, which takes no advance on the line, ends its run: the
        // font would move on by its width.
        do {
            chars.push_back({static_cast<unsigned char>(glyphs[i].index >> 8),
                             static_cast<unsigned char>(glyphs[i].index & 0xFF)});
            end += glyphs[i].advance;
            ++i;
        } while (glyphs[i - 1].advance > 0 && i < glyphs.size() && glyphs[i].core == first.core &&
                 glyphs[i].x == end);
        XSetFont(t.display, t.gc, first.core->fid);
        const int count = int(chars.size());
        XDrawString16(t.display, t.drawable, t.gc, x + first.x, y, chars.data(), count);
        const int width = XTextWidth16(const_cast<XFontStruct*>(first.core), chars.data(), count);
        paintedText(t.drawable, first.core, x + first.x, y, width);
    }
}

// The GCs whose clip a partial frame set, and for which frame (its clip
// serial). Only the event-loop thread draws.
struct ClippedGc {
    Display* display;
    GC gc;
    unsigned long serial;
};
std::vector<ClippedGc>& clippedGcs() {
    static std::vector<ClippedGc> gcs;
    return gcs;
}

// Gives the GC the clip of the partial frame being drawn into the target, or
// takes back a clip an earlier one left on it: a frame's clip must not reach
// a pixmap the GC fills, nor a later frame. Clip changes are sent only when
// they change.
void clipFor(const DrawTarget& t) {
    std::vector<ClippedGc>& gcs = clippedGcs();
    auto found = std::find_if(gcs.begin(), gcs.end(), [&](const ClippedGc& c) {
        return c.display == t.display && c.gc == t.gc;
    });
    const std::vector<XRectangle>* clip = frameClip(t.drawable);
    if (clip != nullptr) {
        const unsigned long serial = frameClipSerial();
        if (found != gcs.end() && found->serial == serial) return;
        // Xlib takes the rectangles as writable; it only copies them.
        XSetClipRectangles(t.display, t.gc, 0, 0, const_cast<XRectangle*>(clip->data()),
                           int(clip->size()), Unsorted);
        if (found != gcs.end())
            found->serial = serial;
        else
            gcs.push_back({t.display, t.gc, serial});
        return;
    }
    if (found == gcs.end()) return;
    XSetClipMask(t.display, t.gc, None);
    gcs.erase(found);
}

// In a partial frame, true when the box x0..x1, y0..y1 meets none of its
// rectangles: the request would draw nothing, and is not sent. Otherwise
// the GC takes the frame's clip (or loses an old one) and false.
bool culled(const DrawTarget& t, int x0, int y0, int x1, int y1) {
    const std::vector<XRectangle>* clip = frameClip(t.drawable);
    if (clip != nullptr && !clipMeets(*clip, x0, y0, x1, y1)) return true;
    clipFor(t);
    return false;
}

// --- outline glyphs ------------------------------------------------------------
// An Xft surface for each drawable text was drawn into, kept for the next
// frame so that its picture is made once.
struct OutlineDraw {
    Display* display;
    Drawable drawable;
    XftDraw* draw;
    unsigned long clipSerial;  // of the partial frame whose clip it holds
    bool clipped;
    unsigned long used;
};
constexpr std::size_t outlineDrawBound = 16;

// Lives until exit, as the drawables' surfaces do.
std::vector<OutlineDraw>& outlineDraws() {
    static auto* draws = new std::vector<OutlineDraw>();
    return *draws;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

// Frees a surface whose drawable may be gone, and a window's pictures with
// it: the free then fails, and is let fail quietly. Only past the bound.
void destroyOutlineDraw(const OutlineDraw& d) {
    XSync(d.display, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreError);
    XftDrawDestroy(d.draw);
    XSync(d.display, False);
    XSetErrorHandler(previous);
}

OutlineDraw* outlineDrawFor(const DrawTarget& t) {
    static unsigned long clock = 0;
    std::vector<OutlineDraw>& draws = outlineDraws();
    for (OutlineDraw& d : draws)
        if (d.display == t.display && d.drawable == t.drawable) {
            d.used = ++clock;
            return &d;
        }
    if (draws.size() >= outlineDrawBound) {
        auto oldest = std::min_element(
            draws.begin(), draws.end(),
            [](const OutlineDraw& a, const OutlineDraw& b) { return a.used < b.used; });
        destroyOutlineDraw(*oldest);
        draws.erase(oldest);
    }
    const int screen = DefaultScreen(t.display);
    XftDraw* draw = XftDrawCreate(t.display, t.drawable, DefaultVisual(t.display, screen),
                                  DefaultColormap(t.display, screen));
    if (draw == nullptr) return nullptr;
    draws.push_back({t.display, t.drawable, draw, 0, false, ++clock});
    return &draws.back();
}

// The surface's clip, as clipFor keeps a GC's.
void clipOutline(OutlineDraw& d) {
    const std::vector<XRectangle>* clip = frameClip(d.drawable);
    if (clip != nullptr) {
        const unsigned long serial = frameClipSerial();
        if (d.clipped && d.clipSerial == serial) return;
        XftDrawSetClipRectangles(d.draw, 0, 0, clip->data(), int(clip->size()));
        d.clipped = true;
        d.clipSerial = serial;
        return;
    }
    if (!d.clipped) return;
    XftDrawSetClip(d.draw, nullptr);
    d.clipped = false;
}

// The surface for an outline text whose ink lies in the box, clipped to the
// partial frame; null when the frame's clip leaves none of it.
OutlineDraw* outlineTarget(const DrawTarget& t, int x0, int y0, int x1, int y1) {
    const std::vector<XRectangle>* clip = frameClip(t.drawable);
    if (clip != nullptr && !clipMeets(*clip, x0, y0, x1, y1)) return nullptr;
    OutlineDraw* d = outlineDrawFor(t);
    if (d != nullptr) clipOutline(*d);
    return d;
}

// The opaque colour of a pixel of the default (true-colour) visual.
XftColor colorOf(Display* display, unsigned long pixel) {
    const Visual* v = DefaultVisual(display, DefaultScreen(display));
    auto channel = [&](unsigned long mask) -> unsigned short {
        if (mask == 0) return 0;
        const int shift = __builtin_ctzl(mask);
        const unsigned long most = mask >> shift;
        return static_cast<unsigned short>(((pixel & mask) >> shift) * 0xFFFF / most);
    };
    XftColor color;
    color.pixel = pixel;
    color.color = {channel(v->red_mask), channel(v->green_mask), channel(v->blue_mask), 0xFFFF};
    return color;
}

// The outline glyphs of a line, in one request, their ink noted; a pixel
// around it for the blended edges.
void drawOutlineGlyphs(const DrawTarget& t, unsigned long pixel, int x, int y,
                       const TextLine& line) {
    if (line.inkLeft >= line.inkRight) return;
    const int x0 = x + line.inkLeft - 1, x1 = x + line.inkRight + 1;
    const int y0 = y + line.inkTop - 1, y1 = y + line.inkBottom + 1;
    OutlineDraw* d = outlineTarget(t, x0, y0, x1, y1);
    if (d == nullptr) return;
    static std::vector<XftGlyphFontSpec> specs;  // only the event-loop thread draws
    specs.clear();
    for (const PlacedGlyph& g : line.glyphs)
        if (g.face != nullptr)
            specs.push_back({g.face, FT_UInt(g.index), short(x + g.x), short(y)});
    const XftColor color = colorOf(t.display, pixel);
    XftDrawGlyphFontSpec(d->draw, &color, specs.data(), int(specs.size()));
    paintedTextInk(t.drawable, x0, y0, x1, y1);
}

// The pixmap of a text kept on the server (text_pixmaps.h), its box filled
// with the backdrop's pixel and the text composed over it as into the
// window, made now when the server holds none; null when none can be kept.
const KeptText* keptText(const DrawTarget& t, const KeptTextDisplay& k, XftFont* face,
                         const XftColor& color, unsigned long backdrop, int dx, int dy, int width,
                         int height, std::string_view text) {
    if (KeptText* kept =
            findKeptText(t.display, face, text, color.pixel, backdrop, width, height, t.drawable))
        return kept;
    KeptText* made =
        keepText(t.display, face, text, color.pixel, backdrop, width, height, t.drawable);
    if (made == nullptr) return nullptr;
    XSetForeground(t.display, k.fillGc, backdrop);
    XFillRectangle(t.display, made->pixmap, k.fillGc, 0, 0, unsigned(width), unsigned(height));
    XftDrawChange(k.composer, made->pixmap);
    XftDrawString8(k.composer, &color, face, dx, dy,
                   reinterpret_cast<const FcChar8*>(text.data()), int(text.size()));
    return made;
}

// Outline text whose ink box (x0..x1, y0..y1) lies on one solid fill of the
// frame, copied from the pixmap that holds it over that pixel; false, with
// nothing sent to the window, where the frame does not know the box as one
// pixel or no pixmap can be kept.
bool copyKeptText(const DrawTarget& t, XftFont* face, const XftColor& color, int x, int y, int x0,
                  int y0, int x1, int y1, std::string_view text) {
    std::uint32_t backdrop = 0;
    if (!keptTextEnabled() || !paintedSolidUnder(t.drawable, x0, y0, x1, y1, backdrop))
        return false;
    KeptTextDisplay* k = keptTextDisplay(t.display, t.drawable);
    if (k == nullptr) return false;
    if (k->composer == nullptr) {
        const int screen = DefaultScreen(t.display);
        k->composer = XftDrawCreate(t.display, t.drawable, DefaultVisual(t.display, screen),
                                    DefaultColormap(t.display, screen));
        if (k->composer == nullptr) return false;
    }
    const KeptText* kept =
        keptText(t, *k, face, color, backdrop, x - x0, y - y0, x1 - x0, y1 - y0, text);
    if (kept == nullptr) return false;
    const DrawTarget copy{t.display, t.drawable, k->copyGc};
    clipFor(copy);
    XCopyArea(t.display, kept->pixmap, t.drawable, k->copyGc, 0, 0, unsigned(x1 - x0),
              unsigned(y1 - y0), x0, y0);
    return true;
}

// Printable ASCII in an outline face: its own glyphs, one after another;
// over one solid fill, the copy of it the server keeps.
void drawOutlineAscii(const DrawTarget& t, XftFont* face, unsigned long pixel, int x, int y,
                      std::string_view text) {
    const auto* bytes = reinterpret_cast<const FcChar8*>(text.data());
    const int count = int(text.size());
    XGlyphInfo ink;
    XftTextExtents8(t.display, face, bytes, count, &ink);
    if (ink.width == 0 || ink.height == 0) return;  // blanks only
    const int x0 = x - ink.x - 1, y0 = y - ink.y - 1;
    const int x1 = x0 + ink.width + 2, y1 = y0 + ink.height + 2;
    OutlineDraw* d = outlineTarget(t, x0, y0, x1, y1);
    if (d == nullptr) return;
    const XftColor color = colorOf(t.display, pixel);
    if (!copyKeptText(t, face, color, x, y, x0, y0, x1, y1, text))
        XftDrawString8(d->draw, &color, face, x, y, bytes, count);
    paintedTextInk(t.drawable, x0, y0, x1, y1);
}

bool hasCoreGlyphs(const TextLine& line) {
    return std::any_of(line.glyphs.begin(), line.glyphs.end(),
                       [](const PlacedGlyph& g) { return g.core != nullptr; });
}

}  // namespace

void fillRect(const DrawTarget& t, int x, int y, int width, int height, unsigned long pixel) {
    if (culled(t, x, y, x + width, y + height)) return;
    XSetForeground(t.display, t.gc, pixel);
    XFillRectangle(t.display, t.drawable, t.gc, x, y, side(width), side(height));
    paintedSolid(t.drawable, x, y, x + width, y + height, pixel);
}

void fillArc(const DrawTarget& t, int x, int y, int width, int height, int angle1, int angle2,
             unsigned long pixel) {
    if (culled(t, x, y, x + width + 1, y + height + 1)) return;
    XSetForeground(t.display, t.gc, pixel);
    XFillArc(t.display, t.drawable, t.gc, x, y, side(width), side(height), angle1, angle2);
    // The pie, and around it whatever lay in its box before.
    paintedUnknown(t.drawable, x, y, x + width + 1, y + height + 1);
}

void clearArea(const DrawTarget& t, int x, int y, int width, int height,
               std::optional<unsigned long> background) {
    const int x1 = clearedEnd(x, width), y1 = clearedEnd(y, height);
    auto clear = [&](int left, int top, int right, int bottom) {
        XClearArea(t.display, t.drawable, left, top, unsigned(right - left),
                   unsigned(bottom - top), False);
        if (background)
            paintedSolid(t.drawable, left, top, right, bottom, *background);
        else
            paintedUnknown(t.drawable, left, top, right, bottom);
    };
    // XClearArea knows no GC, so no clip: a partial frame clears each
    // rectangle's share itself.
    if (const std::vector<XRectangle>* clip = frameClip(t.drawable)) {
        for (const XRectangle& c : *clip) {
            const int left = std::max(x, int(c.x)), right = std::min(x1, c.x + int(c.width));
            const int top = std::max(y, int(c.y)), bottom = std::min(y1, c.y + int(c.height));
            if (left < right && top < bottom) clear(left, top, right, bottom);
        }
        return;
    }
    XClearArea(t.display, t.drawable, x, y, unsigned(width), unsigned(height), False);
    if (background)
        paintedSolid(t.drawable, x, y, x1, y1, *background);
    else
        paintedUnknown(t.drawable, x, y, x1, y1);
}

void setLineWidth(const DrawTarget& t, int width) {
    XGCValues values;
    values.line_width = width;
    XChangeGC(t.display, t.gc, GCLineWidth, &values);
}

void outlineRect(const DrawTarget& t, int x, int y, int width, int height, unsigned long pixel) {
    const int around = lineReach(t);
    if (culled(t, x - around, y - around, x + std::max(width, 0) + around + 1,
               y + std::max(height, 0) + around + 1))
        return;
    XSetForeground(t.display, t.gc, pixel);
    const int w = std::max(width, 0), h = std::max(height, 0);
    const int lineWidth = lineWidthOf(t);
    if (lineWidth > 1 && w >= 1 && h >= 1 && uiScale() != 1.0 && plainLines(t)) {
        // Above scale 1 a wider frame is its four sides as fills, mitred
        // corners square: the server draws a wide line many times slower.
        const int before = lineWidth / 2;
        const auto across = static_cast<unsigned short>(w + lineWidth);
        const auto down = static_cast<unsigned short>(h + lineWidth);
        const auto thick = static_cast<unsigned short>(lineWidth);
        XRectangle sides[] = {{short(x - before), short(y - before), across, thick},
                              {short(x - before), short(y + h - before), across, thick},
                              {short(x - before), short(y - before), thick, down},
                              {short(x + w - before), short(y - before), thick, down}};
        XFillRectangles(t.display, t.drawable, t.gc, sides, 4);
        for (const XRectangle& r : sides)
            paintedSolid(t.drawable, r.x, r.y, r.x + int(r.width), r.y + int(r.height), pixel);
        return;
    }
    XDrawRectangle(t.display, t.drawable, t.gc, x, y, side(width), side(height));
    if (lineWidth == 1 && w >= 1 && h >= 1) {
        // A one-pixel frame is four solid lines on its edges.
        paintedSolid(t.drawable, x, y, x + w + 1, y + 1, pixel);
        paintedSolid(t.drawable, x, y + h, x + w + 1, y + h + 1, pixel);
        paintedSolid(t.drawable, x, y, x + 1, y + h + 1, pixel);
        paintedSolid(t.drawable, x + w, y, x + w + 1, y + h + 1, pixel);
        return;
    }
    // A wider line paints within its reach of the four edges; the inside
    // beyond that keeps what the frame put there.
    const int reach = lineReach(t);
    const int left = x - reach, top = y - reach, right = x + w + reach + 1,
              bottom = y + h + reach + 1;
    paintedUnknown(t.drawable, left, top, right, y + reach + 1);
    paintedUnknown(t.drawable, left, y + h - reach, right, bottom);
    paintedUnknown(t.drawable, left, top, x + reach + 1, bottom);
    paintedUnknown(t.drawable, x + w - reach, top, right, bottom);
}

void drawLine(const DrawTarget& t, int x0, int y0, int x1, int y1, unsigned long pixel) {
    const int around = lineReach(t);
    if (culled(t, std::min(x0, x1) - around, std::min(y0, y1) - around,
               std::max(x0, x1) + around + 1, std::max(y0, y1) + around + 1))
        return;
    XSetForeground(t.display, t.gc, pixel);
    XDrawLine(t.display, t.drawable, t.gc, x0, y0, x1, y1);
    const int reach = lineReach(t);
    paintedUnknown(t.drawable, std::min(x0, x1) - reach, std::min(y0, y1) - reach,
                   std::max(x0, x1) + reach + 1, std::max(y0, y1) + reach + 1);
}

void drawArc(const DrawTarget& t, int x, int y, int width, int height, int angle1, int angle2,
             unsigned long pixel) {
    const int around = lineReach(t);
    if (culled(t, x - around, y - around, x + std::max(width, 0) + around + 1,
               y + std::max(height, 0) + around + 1))
        return;
    XSetForeground(t.display, t.gc, pixel);
    XDrawArc(t.display, t.drawable, t.gc, x, y, side(width), side(height), angle1, angle2);
    const int reach = lineReach(t);
    paintedUnknown(t.drawable, x - reach, y - reach, x + std::max(width, 0) + reach + 1,
                   y + std::max(height, 0) + reach + 1);
}

void drawArcSet(const DrawTarget& t, int x, int y, const std::vector<XArc>& arcs,
                unsigned long pixel) {
    if (arcs.empty()) return;
    const int lineWidth = lineWidthOf(t), reach = lineReach(t);
    std::vector<XRectangle> boxes;
    for (const XArc& a : arcs) {
        XRectangle r = arcReach(a, reach);
        r.x = short(r.x + x);
        r.y = short(r.y + y);
        boxes.push_back(r);
    }
    const std::vector<XRectangle>* clip = frameClip(t.drawable);
    if (clip != nullptr && std::none_of(boxes.begin(), boxes.end(), [&](const XRectangle& r) {
            return clipMeets(*clip, r.x, r.y, r.x + int(r.width), r.y + int(r.height));
        }))
        return;
    const GC fillGc = plainLines(t) ? arcStippleFillGc(t.display, t.drawable) : nullptr;
    const ArcStipple* stipple =
        fillGc != nullptr ? arcStippleFor(t.display, t.drawable, lineWidth, arcs) : nullptr;
    if (stipple == nullptr) {
        for (const XArc& a : arcs)
            drawArc(t, x + a.x, y + a.y, a.width, a.height, a.angle1, a.angle2, pixel);
        return;
    }
    const DrawTarget fill{t.display, t.drawable, fillGc};
    clipFor(fill);
    XGCValues values{};
    values.foreground = pixel;
    values.stipple = stipple->bitmap;
    values.ts_x_origin = x + stipple->left;
    values.ts_y_origin = y + stipple->top;
    XChangeGC(t.display, fillGc, GCForeground | GCStipple | GCTileStipXOrigin | GCTileStipYOrigin,
              &values);
    XFillRectangles(t.display, t.drawable, fillGc, boxes.data(), int(boxes.size()));
    for (const XRectangle& r : boxes)
        paintedUnknown(t.drawable, r.x, r.y, r.x + int(r.width), r.y + int(r.height));
}

namespace {

// Text in an outline font: its face's glyphs, and its companion's for what
// no face has, each part culled and clipped on its own.
void drawOutlineString(const DrawTarget& t, const XFontStruct* font, XftFont* face,
                       unsigned long pixel, int x, int y, std::string_view text) {
    if (isPrintableAscii(text)) {
        drawOutlineAscii(t, face, pixel, x, y, text);
        return;
    }
    static TextLine line;  // only the event-loop thread draws
    layoutLine(font, text, line);
    if (hasCoreGlyphs(line)) {
        // The companion is shorter than the face: within twice its height.
        const int widest = std::max(int(font->max_bounds.width), 1);
        if (!culled(t, x - widest, y - 2 * font->ascent, x + line.width + widest,
                    y + 2 * font->descent + 1))
            drawCoreRuns(t, pixel, x, y, line);
    }
    drawOutlineGlyphs(t, pixel, x, y, line);
}

}  // namespace

void drawString(const DrawTarget& t, const XFontStruct* font, unsigned long pixel, int x, int y,
                std::string_view text) {
    if (font == nullptr || text.empty()) return;
    if (XftFont* face = outlineFace(font)) {
        drawOutlineString(t, font, face, pixel, x, y, text);
        return;
    }
    // Bounds no glyph of the text passes, its companion font's wider and
    // taller ones and the fallback faces' of its size included: twice the
    // widest glyph a byte, twice the height.
    const int widest = std::max(int(font->max_bounds.width), 1);
    const int ascent = std::max(font->ascent, int(font->max_bounds.ascent));
    const int descent = std::max(font->descent, int(font->max_bounds.descent));
    if (culled(t, x + std::min(0, int(font->min_bounds.lbearing)) - widest, y - 2 * ascent,
               x + 2 * widest * int(text.size()) + widest, y + 2 * descent + 1))
        return;
    if (isPrintableAscii(text)) {
        drawGlyphBytes(t, font, pixel, x, y, text);
        return;
    }
    static TextLine line;  // only the event-loop thread draws
    layoutLine(font, text, line);
    if (hasCoreGlyphs(line)) drawCoreRuns(t, pixel, x, y, line);
    drawOutlineGlyphs(t, pixel, x, y, line);
}

void drawTextLine(const DrawTarget& t, const XFontStruct* font, unsigned long pixel, int x, int y,
                  const TextLine& line) {
    if (font == nullptr || line.glyphs.empty()) return;
    if (hasCoreGlyphs(line)) {
        // The companion's glyphs lie within twice the font's widest and tallest.
        const int widest = std::max(int(font->max_bounds.width), 1);
        const int ascent = std::max(font->ascent, int(font->max_bounds.ascent));
        const int descent = std::max(font->descent, int(font->max_bounds.descent));
        if (!culled(t, x - 2 * widest, y - 2 * ascent, x + line.width + 2 * widest,
                    y + 2 * descent + 1))
            drawCoreRuns(t, pixel, x, y, line);
    }
    drawOutlineGlyphs(t, pixel, x, y, line);
}

namespace {

// A client image over the pixel words, or null where the default visual
// does not take one word a pixel.
XImage* wordImage(Display* display, const std::uint32_t* pixels, int width, int height) {
    const int screen = DefaultScreen(display);
    // Xlib only reads the words; its image record takes them as writable.
    char* data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels));
    XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                                 unsigned(DefaultDepth(display, screen)), ZPixmap, 0, data,
                                 unsigned(width), unsigned(height), 32, 0);
    if (image == nullptr) return nullptr;
    if (image->bits_per_pixel != 32) {
        image->data = nullptr;  // the words are not Xlib's to free
        XDestroyImage(image);
        return nullptr;
    }
    image->byte_order = LSBFirst;
    return image;
}

void release(XImage* image) {
    image->data = nullptr;  // the words are not Xlib's to free
    XDestroyImage(image);
}

}  // namespace

bool putsWordImages(Display* display) {
    const std::uint32_t word = 0;
    XImage* image = wordImage(display, &word, 1, 1);
    if (image == nullptr) return false;
    release(image);
    return true;
}

bool putImage(const DrawTarget& t, int x, int y, int width, int height,
              const std::uint32_t* pixels) {
    if (width <= 0 || height <= 0) return false;
    XImage* image = wordImage(t.display, pixels, width, height);
    if (image == nullptr) return false;
    if (culled(t, x, y, x + width, y + height)) {
        release(image);
        return true;
    }
    XPutImage(t.display, t.drawable, t.gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
    release(image);
    paintedImage(t.drawable, x, y, width, height, pixels);
    return true;
}

void copyArea(const DrawTarget& t, Drawable source, int sourceX, int sourceY, int width,
              int height, int x, int y) {
    if (culled(t, x, y, x + width, y + height)) return;
    XCopyArea(t.display, source, t.drawable, t.gc, sourceX, sourceY, side(width), side(height), x,
              y);
    paintedUnknown(t.drawable, x, y, x + width, y + height);
}

void copyKnownArea(const DrawTarget& t, Drawable source, int sourceX, int sourceY, int width,
                   int height, int x, int y, const std::uint32_t* pixels) {
    if (culled(t, x, y, x + width, y + height)) return;
    XCopyArea(t.display, source, t.drawable, t.gc, sourceX, sourceY, side(width), side(height), x,
              y);
    paintedImage(t.drawable, x, y, width, height, pixels);
}
