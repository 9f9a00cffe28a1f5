/*
 * Gives widget tests something to draw on and ways to read the result back. A canvas is opened,
 * drawn on through its style list or GC, and closed by the function that matches its opener,
 * because only a scratch canvas owns its GC. Reading goes through grabPixels, which copies a
 * rectangle from the server into a Grab; the pixel, count and ink helpers then work on that copy,
 * and each has its own answer for a failed read.
 */
#include "support/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "support/xserver.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"

Display* sharedTestDisplay() {
    // The static keeps the first call's result, a null one too, so a failed open is not tried
    // again.
    static Display* display = openTestDisplay();
    return display;
}

bool addDefaultStyle(StyleList& list, Display* display, Drawable drawable, GC gc, int radius,
                     int lineWidth) {
    list.display = display;
    list.window = drawable;
    list.screen = DefaultScreen(display);
    list.gc = gc;
    addStyle(list, "default", kDefaultFill, kDefaultAlt, kDefaultBorder, kDefaultText, radius,
             lineWidth, kDefaultFont);
    selectStyle(list, "default");
    // A list that already held another style gives false even when the font loaded.
    return list.styles.size() == 1 && list.styles[0].font != nullptr;
}

bool openCanvas(TestCanvas& canvas, int width, int height, std::string& error) {
    Display* d = sharedTestDisplay();
    if (d == nullptr) {
        error = "cannot open the test display";
        return false;
    }
    canvas.display = d;
    canvas.screen = DefaultScreen(d);
    canvas.gc = DefaultGC(d, canvas.screen);
    canvas.width = width;
    canvas.height = height;
    canvas.pixmap = XCreatePixmap(d, RootWindow(d, canvas.screen), unsigned(width),
                                  unsigned(height), unsigned(DefaultDepth(d, canvas.screen)));
    // On failure the pixmap stays in canvas, where closeCanvas can still free it.
    if (!addDefaultStyle(canvas.styles, d, canvas.pixmap, canvas.gc)) {
        error = "the default style did not load its font";
        return false;
    }
    return true;
}

void fillCanvas(TestCanvas& canvas, unsigned long pixel) {
    // The GC keeps this foreground afterwards. Canvases from openCanvas share the screen's default
    // GC, so later drawing has to set its own colour.
    XSetForeground(canvas.display, canvas.gc, pixel);
    XFillRectangle(canvas.display, canvas.pixmap, canvas.gc, 0, 0, unsigned(canvas.width),
                   unsigned(canvas.height));
}

void closeCanvas(TestCanvas& canvas) {
    if (canvas.display != nullptr && canvas.pixmap != 0)
        XFreePixmap(canvas.display, canvas.pixmap);
    // Zero marks the pixmap as freed, so a second close does nothing. The GC is left alone, as
    // openCanvas only borrowed it.
    canvas.pixmap = 0;
}

void openScratchCanvas(TestCanvas& canvas, Display* display, int width, int height) {
    canvas.display = display;
    canvas.screen = DefaultScreen(display);
    canvas.width = width;
    canvas.height = height;
    canvas.pixmap =
        XCreatePixmap(display, RootWindow(display, canvas.screen), unsigned(width),
                      unsigned(height), unsigned(DefaultDepth(display, canvas.screen)));
    canvas.gc = XCreateGC(display, canvas.pixmap, 0, nullptr);
}

void closeScratchCanvas(TestCanvas& canvas) {
    if (canvas.display != nullptr && canvas.gc != nullptr) XFreeGC(canvas.display, canvas.gc);
    canvas.gc = nullptr;
    closeCanvas(canvas);
}

// Taking the image leaves null in other, so just one of the two destroys it.
Grab::Grab(Grab&& other) noexcept
    : image(std::exchange(other.image, nullptr)),
      x0(other.x0),
      y0(other.y0),
      width(other.width),
      height(other.height) {}

Grab& Grab::operator=(Grab&& other) noexcept {
    if (this != &other) {
        if (image != nullptr) XDestroyImage(image);
        image = std::exchange(other.image, nullptr);
        x0 = other.x0;
        y0 = other.y0;
        width = other.width;
        height = other.height;
    }
    return *this;
}

Grab::~Grab() {
    if (image != nullptr) XDestroyImage(image);
}

Rgb Grab::rgb(int x, int y) const {
    const unsigned long p = at(x, y);
    // The channels are taken from 0xRRGGBB: 0x3c7814 gives 60, 120, 20.
    return Rgb{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

int Grab::count(int xa, int ya, int xb, int yb, unsigned long pixel) const {
    int n = 0;
    // Both far edges are included, and the range must lie inside the grab, as at() does not check
    // it.
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) n += at(x, y) == pixel;
    return n;
}

bool Grab::operator==(const Grab& other) const {
    if (width != other.width || height != other.height) return false;
    // Offsets run from each grab's own origin, so equal pictures taken at different places compare
    // equal.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (at(x0 + x, y0 + y) != other.at(other.x0 + x, other.y0 + y)) return false;
    return true;
}

std::string pictureDifference(const Grab& got, const Grab& want) {
    if (!got.ok() || !want.ok()) return "a picture could not be read";
    if (got.width != want.width || got.height != want.height) return "sizes differ";
    int count = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            if (got.at(got.x0 + x, got.y0 + y) == want.at(want.x0 + x, want.y0 + y)) continue;
            // The old count is tested, so only the first difference sets the position. Equal
            // pictures give "0 pixels differ, the first at -1,-1".
            if (count++ == 0) firstX = x, firstY = y;
        }
    char text[96];
    std::snprintf(text, sizeof text, "%d pixels differ, the first at %d,%d", count, firstX,
                  firstY);
    return text;
}

Grab grabPixels(Display* display, Drawable drawable, int x, int y, int width, int height) {
    Grab g;
    // The rectangle must lie within the drawable, or the server answers with an error and there is
    // no image.
    g.image =
        XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    g.x0 = x;
    g.y0 = y;
    g.width = width;
    g.height = height;
    return g;
}

unsigned long pixelAt(Display* display, Drawable drawable, int x, int y) {
    const Grab g = grabPixels(display, drawable, x, y, 1, 1);
    // at() masks to 24 bits, so no pixel that was read can equal ~0ul.
    return g.ok() ? g.at(x, y) : ~0ul;
}

int pixelsOtherThan(Display* display, Drawable drawable, int x, int y, int width, int height,
                    unsigned long colour) {
    const Grab g = grabPixels(display, drawable, x, y, width, height);
    if (!g.ok()) return -1;
    // count() includes its far edges, hence the - 1 on both.
    return width * height - g.count(x, y, x + width - 1, y + height - 1, colour);
}

std::vector<unsigned long> pixelValues(Display* display, Drawable drawable, int x, int y,
                                       int width, int height) {
    const Grab g = grabPixels(display, drawable, x, y, width, height);
    std::vector<unsigned long> out;
    if (!g.ok()) return out;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) out.push_back(g.at(x + i, y + j));
    return out;
}

namespace {

int channelGap(Rgb a, Rgb b) {
    // The largest difference of the three channels, so being near in one channel cannot hide a gap
    // in another.
    return std::max(
        {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

}  // namespace

InkBox inkBounds(const Grab& g, int xa, int ya, int xb, int yb, Rgb ink, Rgb ground) {
    InkBox b;
    const int gap = channelGap(ink, ground);
    // The far edges are excluded here, unlike in count(), and the range is clipped to the grab, so
    // an oversized one is harmless.
    for (int y = std::max(ya, g.y0); y < std::min(yb, g.y0 + g.height); ++y)
        for (int x = std::max(xa, g.x0); x < std::min(xb, g.x0 + g.width); ++x) {
            // Multiplying by 4 avoids a rounded division. With ink 20 and ground 225 in every
            // channel the gap is 205: a grey of 71 counts (4 * 51 = 204), one of 72 does not
            // (208).
            if (4 * channelGap(g.rgb(x, y), ink) > gap) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    return b;
}

InkBox inkOfText(Display* display, GC gc, const StyleList& styles, XFontStruct* font,
                 const std::string& text, Rgb ink, Rgb ground) {
    // Room for ink that reaches beyond the text's measured box: with the text drawn at 10, 10 +
    // ascent, 10 pixels stay free on the left, above and below, and 30 on the right. The returned
    // box is in this pixmap's coordinates and so includes that offset.
    const int width = textWidth(font, text) + 40;
    const int height = font->ascent + font->descent + 20;
    const Pixmap p =
        XCreatePixmap(display, DefaultRootWindow(display), unsigned(width), unsigned(height),
                      unsigned(DefaultDepth(display, DefaultScreen(display))));
    const DrawTarget t{display, p, gc};
    fillRect(t, 0, 0, width, height, pixelFor(styles, ground));
    drawString(t, font, pixelFor(styles, ink), 10, 10 + font->ascent, text);
    const Grab g = grabPixels(display, p, 0, 0, width, height);
    // The grab is a copy on the client's side, so the pixmap can go before the scan.
    XFreePixmap(display, p);
    return inkBounds(g, 0, 0, width, height, ink, ground);
}
