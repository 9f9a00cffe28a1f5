// Drawing surfaces for the widget tests: the binary's one display, a pixmap
// carrying the app's "default" style, and pixels read back from the server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "toolkit/style.h"
#include "toolkit/theme.h"

// ---- The display ----------------------------------------------------------

// The binary's one connection to its private server, opened on first use and
// never closed: the toolkit's colour and font caches are keyed by the Display
// pointer and hold that display's resources until exit.
Display* sharedTestDisplay();

// ---- The default style ----------------------------------------------------

// The app's "default" style: fill (225,225,225), alt (120,120,120), border
// (60,60,60), text (20,20,20) in the 13-pixel fixed font.
inline constexpr Rgb kDefaultFill{225, 225, 225};
inline constexpr Rgb kDefaultAlt{120, 120, 120};
inline constexpr Rgb kDefaultBorder{60, 60, 60};
inline constexpr Rgb kDefaultText{20, 20, 20};
inline constexpr const char* kDefaultFont = "-misc-fixed-medium-r-normal--13-*";

// Points list at drawable and gc, then adds and selects "default" with the
// given radius and line width. True when it is the list's one style and its
// font loaded.
bool addDefaultStyle(StyleList& list, Display* display, Drawable drawable, GC gc, int radius = 6,
                     int lineWidth = 1);

// ---- A canvas -------------------------------------------------------------

// A pixmap of the screen's depth (nothing can obscure it) and the style list
// that draws on it with the screen's default GC.
struct TestCanvas {
    Display* display = nullptr;
    int screen = 0;
    GC gc = nullptr;
    Pixmap pixmap = 0;
    int width = 0;
    int height = 0;
    StyleList styles;
};

// A width x height canvas on the shared display with the default style.
bool openCanvas(TestCanvas& canvas, int width, int height, std::string& error);
// The whole canvas in one pixel value.
void fillCanvas(TestCanvas& canvas, unsigned long pixel);
void closeCanvas(TestCanvas& canvas);

// A width x height canvas on any display (a second server's too) with a GC
// of its own, for tests that change GC state; it has no style yet.
void openScratchCanvas(TestCanvas& canvas, Display* display, int width, int height);
// Frees the scratch canvas's GC and pixmap.
void closeScratchCanvas(TestCanvas& canvas);

// ---- Reading pixels back --------------------------------------------------

// One XGetImage of a drawable's rectangle, read in the drawable's own
// coordinates; pixels are 0xRRGGBB on the 24-bit server.
struct Grab {
    XImage* image = nullptr;
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;

    Grab() = default;
    Grab(Grab&& other) noexcept;
    Grab& operator=(Grab&& other) noexcept;
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;
    ~Grab();

    bool ok() const { return image != nullptr; }
    unsigned long at(int x, int y) const { return XGetPixel(image, x - x0, y - y0) & 0xffffff; }
    Rgb rgb(int x, int y) const;
    // Pixels of the given value in [xa, xb] x [ya, yb].
    int count(int xa, int ya, int xb, int yb, unsigned long pixel) const;
    // Same size and every pixel the same.
    bool operator==(const Grab& other) const;
};

Grab grabPixels(Display* display, Drawable drawable, int x, int y, int width, int height);

// Where two pictures first differ and how many pixels do, for a failure's
// message: "N pixels differ, the first at X,Y", or why they cannot be compared.
std::string pictureDifference(const Grab& got, const Grab& want);

// ---- Ink of text -----------------------------------------------------------

// A bounding box of pixels, edges included; empty when none was found.
struct InkBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The box of the ink of text drawn in ink over ground within [xa, xb) x
// [ya, yb) of g: the pixels within a quarter of the way from ink to ground
// in every channel (so an anti-aliased glyph's core counts, its fringe not).
InkBox inkBounds(const Grab& g, int xa, int ya, int xb, int yb, Rgb ink, Rgb ground);

// The ink box of text drawn by the toolkit (drawString) in font on a
// pixmap of its own filled with ground, through styles' colours.
InkBox inkOfText(Display* display, GC gc, const StyleList& styles, XFontStruct* font,
                 const std::string& text, Rgb ink, Rgb ground);

// One pixel as 0xRRGGBB; ~0 when it cannot be read.
unsigned long pixelAt(Display* display, Drawable drawable, int x, int y);
// Pixels of the rectangle that are not colour; -1 when it cannot be read.
int pixelsOtherThan(Display* display, Drawable drawable, int x, int y, int width, int height,
                    unsigned long colour);
// The rectangle's pixels row by row; empty when it cannot be read.
std::vector<unsigned long> pixelValues(Display* display, Drawable drawable, int x, int y,
                                       int width, int height);
