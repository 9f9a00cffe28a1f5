// The toolkit's drawing calls: the only way anything in the program paints.
// Each call sends its Xlib request and notes what it painted in the frame's
// paint record (frame_paint.h) in the same step, so the record cannot miss a
// request. The build refuses the Xlib drawing functions, and the record's
// noting calls, in every other file of the program (drawing_rule.h).
//
// In a partial frame (frame_paint.h) every call into its drawable is
// clipped to the frame's rectangles, and a call that would draw nothing
// there sends nothing; a GC keeps that clip only for the frame.
//
// Colours are pixels; the GC keeps the foreground, font and line width a
// call leaves in it, as the Xlib calls do. Outlines and lines are drawn with
// the GC's line width (setLineWidth).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Where the calls draw.
struct DrawTarget {
    Display* display = nullptr;
    Drawable drawable = 0;
    GC gc = nullptr;
};

// --- areas -----------------------------------------------------------------
// Fills width x height at (x, y); a negative size is taken as 0.
void fillRect(const DrawTarget& t, int x, int y, int width, int height, unsigned long pixel);
// The pie of the ellipse in width x height at (x, y) from angle1 over angle2,
// both in 1/64 degree.
void fillArc(const DrawTarget& t, int x, int y, int width, int height, int angle1, int angle2,
             unsigned long pixel);
// Clears to the window's background (XClearArea, no exposures); a width or
// height of 0 reaches the window's edge. background: the window's background
// pixel where the caller knows it; otherwise the cleared area counts as unknown.
void clearArea(const DrawTarget& t, int x, int y, int width, int height,
               std::optional<unsigned long> background);

// --- lines -----------------------------------------------------------------
void setLineWidth(const DrawTarget& t, int width);
// The rectangle whose edges run through x, x + width, y and y + height
// (XDrawRectangle); a negative size is taken as 0.
void outlineRect(const DrawTarget& t, int x, int y, int width, int height, unsigned long pixel);
void drawLine(const DrawTarget& t, int x0, int y0, int x1, int y1, unsigned long pixel);
void drawArc(const DrawTarget& t, int x, int y, int width, int height, int angle1, int angle2,
             unsigned long pixel);

// Arcs of one pixel, each drawn with the GC's line width as drawArc draws
// it, given in place to the point (x, y): the pixels of drawArc for each in
// turn. The first call for a set of arcs and a line width draws them into a
// bitmap the server keeps (per display, 64 at most, the least recently used
// out first); each call then fills the arcs' boxes through it as a stipple,
// in one request after the GC's change. The server draws an arc of any line
// width but 0 many times slower: at scale 2 the rings of the rounded boxes
// took more of a frame than all its text once that was kept.
void drawArcSet(const DrawTarget& t, int x, int y, const std::vector<XArc>& arcs,
                unsigned long pixel);

// --- text ------------------------------------------------------------------
// UTF-8 text laid out as glyphs_layout.h has it, with its baseline at y. In
// a core font printable ASCII is one XDrawString, anything else one
// XDrawString16 per run of core glyphs of one font, and the outline glyphs
// of the fallback faces one XftDrawGlyphFontSpec; in an outline font
// (font_outline.h) printable ASCII is one XftDrawString8. The GC keeps the
// font of the last core run. Nothing is drawn, and the GC is left alone,
// without a font or a text. Outline glyphs are drawn through an Xft surface
// kept per drawable (16 at most; past them the least recently used goes).
void drawString(const DrawTarget& t, const XFontStruct* font, unsigned long pixel, int x, int y,
                std::string_view text);
// A line laid out already (glyphs_layout.h) for font, its origin at x,
// drawn as drawString draws the line it lays out.
struct TextLine;
void drawTextLine(const DrawTarget& t, const XFontStruct* font, unsigned long pixel, int x, int y,
                  const TextLine& line);

// --- images and copies -----------------------------------------------------
// Whether the default visual takes one 32-bit word a pixel from a client
// image, as putImage sends it (not so on a depth-24 screen packing 24-bit
// pixels).
bool putsWordImages(Display* display);
// The width x height pixel values of the default visual at (x, y), one
// word a pixel. False, with nothing sent, where !putsWordImages.
bool putImage(const DrawTarget& t, int x, int y, int width, int height,
              const std::uint32_t* pixels);
// Copies width x height at (sourceX, sourceY) of source to (x, y) of the target.
void copyArea(const DrawTarget& t, Drawable source, int sourceX, int sourceY, int width,
              int height, int x, int y);
// The same, from a source whose pixel values there the caller holds (a
// pixmap it filled itself): the record learns them as an image.
void copyKnownArea(const DrawTarget& t, Drawable source, int sourceX, int sourceY, int width,
                   int height, int x, int y, const std::uint32_t* pixels);
