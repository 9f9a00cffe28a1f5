#include "shell/screenshot.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "shell/png_writer.h"
#include "toolkit/pixel_channel.h"

namespace {

bool host_is_lsb_first() {
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The field as 8 bits: its top 8 bits when it is wider (what the server kept
// of a 16-bit colour), scaled to 0..255 when it is narrower.
std::uint8_t channel_value(const PixelChannel& c, unsigned long pixel) {
    const unsigned long v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return std::uint8_t(v >> (c.bits - 8));
    if (c.bits == 0) return 0;
    const unsigned long top = (1ul << c.bits) - 1;
    return std::uint8_t((v * 255 + top / 2) / top);
}

// A DirectColor pixel's fields, cut out by the same masks, are indices into
// the colormap's three ramps, which XAllocColor fills in its own order: only
// the colormap tells their colours.
bool reads_through_masks(const Visual* visual) { return visual->c_class == TrueColor; }

// The pixel values of the image's rows through the visual's masks. The usual
// 24/32-bit layout in the host's byte order is read in place.
void masked_to_rgb(const XImage* image, const Visual* visual, int width, int height,
                   std::uint8_t* out) {
    const PixelChannel red = pixelChannelOf(visual->red_mask);
    const PixelChannel green = pixelChannelOf(visual->green_mask);
    const PixelChannel blue = pixelChannelOf(visual->blue_mask);
    const bool native32 =
        image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == host_is_lsb_first();
    const bool usual =
        native32 && red.mask == 0xFF0000 && green.mask == 0xFF00 && blue.mask == 0xFF;
    for (int y = 0; y < height; ++y) {
        const char* row = image->data + std::size_t(y) * std::size_t(image->bytes_per_line);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            if (native32) {
                std::memcpy(&p, row + std::size_t(x) * 4, 4);
            } else {
                p = std::uint32_t(XGetPixel(const_cast<XImage*>(image), x, y));
            }
            if (usual) {
                *out++ = std::uint8_t(p >> 16);
                *out++ = std::uint8_t(p >> 8);
                *out++ = std::uint8_t(p);
            } else {
                *out++ = channel_value(red, p);
                *out++ = channel_value(green, p);
                *out++ = channel_value(blue, p);
            }
        }
    }
}

// The pixel values through the colormap: one XQueryColors for all the
// distinct values of the image.
void mapped_to_rgb(Display* display, Colormap colormap, const XImage* image, int width,
                   int height, std::uint8_t* out) {
    std::vector<unsigned long> pixels(std::size_t(width) * std::size_t(height));
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[i++] = XGetPixel(const_cast<XImage*>(image), x, y);
    std::vector<unsigned long> distinct = pixels;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<XColor> colours(distinct.size());
    for (std::size_t k = 0; k < distinct.size(); ++k) colours[k].pixel = distinct[k];
    if (!colours.empty()) XQueryColors(display, colormap, colours.data(), int(colours.size()));
    for (const unsigned long p : pixels) {
        const std::size_t k =
            std::size_t(std::lower_bound(distinct.begin(), distinct.end(), p) - distinct.begin());
        *out++ = std::uint8_t(colours[k].red >> 8);
        *out++ = std::uint8_t(colours[k].green >> 8);
        *out++ = std::uint8_t(colours[k].blue >> 8);
    }
}

}  // namespace

WindowRead read_window_rgb(Display* display, Window window, const WindowPixels& pixels, int width,
                           int height, std::vector<std::uint8_t>& rgb) {
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return WindowRead::failed;
    rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    if (reads_through_masks(pixels.visual))
        masked_to_rgb(image, pixels.visual, width, height, rgb.data());
    else
        mapped_to_rgb(display, pixels.colormap, image, width, height, rgb.data());
    XDestroyImage(image);
    // A window not painted yet reads as black, whatever its pixel values.
    const bool any = std::any_of(rgb.begin(), rgb.end(), [](std::uint8_t b) { return b != 0; });
    return any ? WindowRead::painted : WindowRead::solid_black;
}

WindowPixels default_window_pixels(Display* display) {
    const int screen = DefaultScreen(display);
    return {DefaultVisual(display, screen), DefaultColormap(display, screen)};
}

bool read_settled_window(Display* display, Window window, int fallback_width, int fallback_height,
                         CapturedImage& image, std::string& error) {
    image.width = fallback_width;
    image.height = fallback_height;
    WindowPixels pixels = default_window_pixels(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        image.width = attributes.width;
        image.height = attributes.height;
        pixels.visual = attributes.visual;
        // A window's colormap may be None; its pixels then mean what the
        // default colormap says.
        if (attributes.colormap != None) pixels.colormap = attributes.colormap;
    }
    WindowRead read = WindowRead::solid_black;
    for (int attempt = 0; attempt < capture_attempts && read == WindowRead::solid_black;
         ++attempt) {
        XSync(display, False);
        usleep(capture_pause_us);
        read = read_window_rgb(display, window, pixels, image.width, image.height, image.rgb);
    }
    if (read == WindowRead::failed) {
        error = "XGetImage failed";
        return false;
    }
    if (read == WindowRead::solid_black) {
        error = "screenshot is solid black after retries";
        return false;
    }
    return true;
}

bool capture_window(Display* display, Window window, int fallback_width, int fallback_height,
                    const std::string& path, std::string& error) {
    CapturedImage image;
    return read_settled_window(display, window, fallback_width, fallback_height, image, error) &&
           write_png(path, image.width, image.height, image.rgb, error);
}

namespace {

// A rectangle in root coordinates; x1 and y1 are past its last pixel.
struct RootArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool overlaps(const RootArea& a, const RootArea& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool contains(const RootArea& outer, const RootArea& inner) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// The window's content area (inside its border) in root coordinates.
bool content_area(Display* display, Window window, XWindowAttributes& a, RootArea& area) {
    if (XGetWindowAttributes(display, window, &a) == 0) return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, a.root, 0, 0, &x, &y, &child)) return false;
    area = {x, y, x + a.width, y + a.height};
    return true;
}

// Whether a viewable InputOutput child of parent stacked above `below`
// overlaps area; origin is parent's content area.
bool covered_from_above(Display* display, Window parent, Window below, const RootArea& origin,
                        const RootArea& area) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return true;
    bool above = false, covered = false;
    for (unsigned i = 0; i < count && !covered; ++i) {
        XWindowAttributes s;
        if (!above) {
            above = children[i] == below;  // bottom to top: the rest are above
        } else if (XGetWindowAttributes(display, children[i], &s) != 0 &&
                   s.map_state == IsViewable && s.c_class != InputOnly) {
            const int x = origin.x0 + s.x, y = origin.y0 + s.y, b = 2 * s.border_width;
            covered = overlaps({x, y, x + s.width + b, y + s.height + b}, area);
        }
    }
    if (children != nullptr) XFree(children);
    return covered;
}

// Walks from window up to the root: at each level the area must lie inside
// the parent's content and under none of the siblings above.
bool content_unobstructed(Display* display, Window window) {
    XWindowAttributes a;
    RootArea area;
    if (!content_area(display, window, a, area) || a.map_state != IsViewable) return false;
    const RootArea screen{0, 0, WidthOfScreen(a.screen), HeightOfScreen(a.screen)};
    for (Window current = window; current != a.root;) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        XWindowAttributes pa;
        RootArea inside = screen;
        if (parent != a.root && !content_area(display, parent, pa, inside)) return false;
        if (!contains(inside, area) || covered_from_above(display, parent, current, inside, area))
            return false;
        current = parent;
    }
    return true;
}

}  // namespace

bool content_in_sight(Display* display, Window window) {
    XGrabServer(display);
    const bool seen = content_unobstructed(display, window);
    XUngrabServer(display);
    XFlush(display);
    return seen;
}
