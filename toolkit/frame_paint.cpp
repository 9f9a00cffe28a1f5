/*
 * Keeps an ordered list of what the current frame has drawn into one drawable and answers
 * questions about its pixels from that list, without asking the X server. A begin call empties the
 * list, the painted functions append boxes to it while the frame is drawn, and the end call
 * empties it again and, after a full frame, frees memory. Queries either replay the list forwards
 * into a pixel buffer or scan it backwards for the drawing on top. All of it shares one static
 * record, so one frame is recorded at a time, and notes or queries for another drawable are
 * ignored.
 */
#include "toolkit/frame_paint.h"
#include "toolkit/frame_notes.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "toolkit/scratch.h"
#include "toolkit/soft_box.h"
#include "toolkit/text_pixmaps.h"

namespace {

// Solid and image make the pixels they cover known; unknown takes that knowledge away again,
// whatever lay there before.
enum class Kind { solid, unknown, image };

// One noted drawing, in the order the frame made them.
struct Painted {
    Kind kind;
    // Right and bottom edges are excluded. The box is in drawable coordinates and is not cut to
    // the frame's clip.
    int x0, y0, x1, y1;
    std::uint32_t pixel;  // solid
    std::size_t offset;   // image: its first word in FramePaint::imageWords
};

struct FramePaint {
    bool active = false;
    // Stays set after the frame ends, since endFramePaint still passes it on once active is false.
    Drawable drawable = 0;
    std::vector<Painted> painted;
    Scratch<std::uint32_t> imageWords;
    Scratch<unsigned char> known;   // paintedBackdrop's, kept for its capacity
    Scratch<unsigned char> inside;  // the same, for a partial frame's rectangles
    bool partial = false;
    std::vector<XRectangle> clip;  // a partial frame's rectangles
    // Goes up with each partial frame and is not reset by the begin or end calls, so two partial
    // frames in a row differ even when their rectangles are equal.
    unsigned long clipSerial = 0;
};

FramePaint& record() {
    static FramePaint r;
    return r;
}

// Gates both noting and asking, so switching the record off stops new entries as well as answers.
bool recording(Drawable drawable) {
    const FramePaint& r = record();
    return r.active && r.drawable == drawable && framePaintEnabled();
}

// Empty or inverted boxes are dropped here, so every entry covers at least one pixel.
void note(Drawable drawable, Painted p) {
    if (!recording(drawable) || p.x0 >= p.x1 || p.y0 >= p.y1) return;
    record().painted.push_back(p);
}

}  // namespace

bool& framePaintEnabled() {
    static bool enabled = true;
    return enabled;
}

void beginFramePaint(Drawable drawable) {
    FramePaint& r = record();
    r.active = true;
    r.partial = false;
    r.clip.clear();
    r.drawable = drawable;
    r.painted.clear();
    r.imageWords.items.clear();
}

void beginPartialFramePaint(Drawable drawable, std::vector<XRectangle> clip) {
    // Must come first: it clears the partial flag and the rectangles that are set below.
    beginFramePaint(drawable);
    FramePaint& r = record();
    r.partial = true;
    r.clip = std::move(clip);
    ++r.clipSerial;
}

// Past this many bytes freed at a frame's end, the allocator is told to give
// its free pages back: glibc keeps large freed blocks in its heap otherwise,
// and a few frames of a large window would stay resident for good.
constexpr std::size_t trimBound = std::size_t(1) << 20;

void endFramePaint() {
    FramePaint& r = record();
    // Read before the flags are reset. A partial frame redraws only some of the window, so what it
    // left unused is not stale, and nothing is freed after it.
    const bool full = r.active && !r.partial;
    noteScratch(r.imageWords);
    r.active = false;
    r.partial = false;
    r.clip.clear();
    r.painted.clear();
    r.imageWords.items.clear();
    if (!full) return;
    // The texts first: the soft boxes' drop counts the frame's end.
    std::size_t freed = dropStaleKeptTexts(r.drawable);
    freed += fitScratch(r.imageWords) + fitScratch(r.known) + fitScratch(r.inside) +
             dropStaleSoftBoxes(r.drawable);
#ifdef __GLIBC__
    if (freed >= trimBound) malloc_trim(0);
#else
    (void)freed;
#endif
}

const std::vector<XRectangle>* frameClip(Drawable drawable) {
    const FramePaint& r = record();
    return r.active && r.partial && r.drawable == drawable ? &r.clip : nullptr;
}

unsigned long frameClipSerial() { return record().clipSerial; }

// Edges that merely touch do not meet: a rectangle at x 10 of width 5 covers 10 to 14, so a box
// starting at 15 misses it.
bool clipMeets(const std::vector<XRectangle>& clip, int x0, int y0, int x1, int y1) {
    return std::any_of(clip.begin(), clip.end(), [&](const XRectangle& c) {
        return x0 < c.x + int(c.width) && c.x < x1 && y0 < c.y + int(c.height) && c.y < y1;
    });
}

void clipMask(const std::vector<XRectangle>& clip, int x, int y, int width, int height,
              std::vector<unsigned char>& inside) {
    inside.assign(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), 0);
    for (const XRectangle& c : clip) {
        const int left = std::max(int(c.x), x), right = std::min(c.x + int(c.width), x + width);
        const int top = std::max(int(c.y), y), bottom = std::min(c.y + int(c.height), y + height);
        // The left < right test keeps a rectangle beside the area from giving std::fill an
        // inverted range.
        for (int row = top; row < bottom && left < right; ++row) {
            unsigned char* mark = inside.data() + std::size_t(row - y) * width + (left - x);
            std::fill(mark, mark + (right - left), 1);
        }
    }
}

void paintedSolid(Drawable drawable, int x0, int y0, int x1, int y1, unsigned long pixel) {
    note(drawable, {Kind::solid, x0, y0, x1, y1, std::uint32_t(pixel), 0});
}

void paintedUnknown(Drawable drawable, int x0, int y0, int x1, int y1) {
    note(drawable, {Kind::unknown, x0, y0, x1, y1, 0, 0});
}

void paintedText(Drawable drawable, const XFontStruct* font, int x, int baseline, int width) {
    if (font == nullptr) return;
    // Ink may start left of the origin (a negative left bearing) and pass the
    // advance of the last glyph (a right bearing wider than the narrowest glyph).
    const int left = x + std::min(0, int(font->min_bounds.lbearing));
    // With x 10, width 60, a widest right bearing of 8 and a narrowest advance of 6, ink may reach
    // 10 + 60 + 2 = 72.
    const int right = x + width + std::max(0, font->max_bounds.rbearing - font->min_bounds.width);
    const int ascent = std::max(font->ascent, int(font->max_bounds.ascent));
    const int descent = std::max(font->descent, int(font->max_bounds.descent));
    paintedUnknown(drawable, left, baseline - ascent, right + 1, baseline + descent + 1);
}

void paintedTextInk(Drawable drawable, int x0, int y0, int x1, int y1) {
    paintedUnknown(drawable, x0, y0, x1, y1);
}

void paintedImage(Drawable drawable, int x, int y, int width, int height,
                  const std::uint32_t* pixels) {
    if (!recording(drawable) || width <= 0 || height <= 0) return;
    FramePaint& r = record();
    // An index rather than a pointer, because later images may make the vector reallocate.
    const std::size_t offset = r.imageWords.items.size();
    r.imageWords.items.insert(r.imageWords.items.end(), pixels,
                              pixels + std::size_t(width) * height);
    r.painted.push_back({Kind::image, x, y, x + width, y + height, 0, offset});
}

bool paintedSolidUnder(Drawable drawable, int x0, int y0, int x1, int y1, std::uint32_t& pixel) {
    if (!recording(drawable) || x0 >= x1 || y0 >= y1) return false;
    const std::vector<Painted>& painted = record().painted;
    // Newest first: the first drawing that meets the box decides. After a fill of 0..100 both ways
    // and text over 20..40, a box at 50..60 skips the text and finds the fill, while one at 30..50
    // stops at the text and fails.
    for (auto p = painted.rbegin(); p != painted.rend(); ++p) {
        if (p->x1 <= x0 || x1 <= p->x0 || p->y1 <= y0 || y1 <= p->y0) continue;
        if (p->kind != Kind::solid || p->x0 > x0 || p->y0 > y0 || p->x1 < x1 || p->y1 < y1)
            return false;
        pixel = p->pixel;
        return true;
    }
    return false;
}

// May leave out partly written when it returns false, so callers can use the pixels only on true.
bool paintedBackdrop(Drawable drawable, int x, int y, int width, int height, std::uint32_t* out) {
    if (!recording(drawable) || width <= 0 || height <= 0) return false;
    FramePaint& r = record();
    const std::size_t area = std::size_t(width) * height;
    std::vector<unsigned char>& known = sizedScratch(r.known, area);
    std::fill(known.begin(), known.end(), 0);
    // Later drawings cover earlier ones: replay them all over the area.
    for (const Painted& p : r.painted) {
        const int left = std::max(p.x0, x), right = std::min(p.x1, x + width);
        const int top = std::max(p.y0, y), bottom = std::min(p.y1, y + height);
        if (left >= right || top >= bottom) continue;
        for (int row = top; row < bottom; ++row) {
            const std::size_t at = std::size_t(row - y) * width + std::size_t(left - x);
            const std::size_t count = std::size_t(right - left);
            unsigned char* mark = known.data() + at;
            switch (p.kind) {
                case Kind::solid:
                    std::fill(out + at, out + at + count, p.pixel);
                    std::fill(mark, mark + count, 1);
                    break;
                // The old value stays in out; only the mark is cleared, and a later fill or image
                // can set it again.
                case Kind::unknown: std::fill(mark, mark + count, 0); break;
                case Kind::image: {
                    // Rows are as long as the whole image, not the overlap. For an image spanning
                    // x 10..20 and an area starting at 15, the third image row is read from offset
                    // + 2 * 10 + 5.
                    const std::uint32_t* from = r.imageWords.items.data() + p.offset +
                                                std::size_t(row - p.y0) * (p.x1 - p.x0) +
                                                std::size_t(left - p.x0);
                    std::copy(from, from + count, out + at);
                    std::fill(mark, mark + count, 1);
                    break;
                }
            }
        }
    }
    if (r.partial) {
        // Outside the rectangles nothing is drawn: what lies there does not matter.
        clipMask(r.clip, x, y, width, height, sizedScratch(r.inside, area));
        for (std::size_t at = 0; at < area; ++at) {
            if (r.inside.items[at] != 0) continue;
            // Overwrites whatever the replay put here, so pixels outside the rectangles are 0 even
            // where a noted box reached past them.
            out[at] = 0;
            known[at] = 1;
        }
    }
    return std::find(known.begin(), known.end(), 0) == known.end();
}
