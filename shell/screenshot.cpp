#include "shell/screenshot.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "shell/png_writer.h"

namespace {

bool host_is_lsb_first() {
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

WindowRead read_window_rgb(Display* display, Window window, int width, int height,
                           std::vector<std::uint8_t>& rgb) {
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return WindowRead::failed;
    rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    std::uint32_t any = 0;
    std::uint8_t* out = rgb.data();
    const bool native32 =
        image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == host_is_lsb_first();
    for (int y = 0; y < height; ++y) {
        if (native32) {
            // The usual 24/32-bit TrueColor layout: read the pixels in place.
            const char* row = image->data + std::size_t(y) * std::size_t(image->bytes_per_line);
            for (int x = 0; x < width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, row + std::size_t(x) * 4, 4);
                p &= 0xFFFFFF;
                any |= p;
                *out++ = std::uint8_t(p >> 16);
                *out++ = std::uint8_t(p >> 8);
                *out++ = std::uint8_t(p);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
                any |= p;
                *out++ = std::uint8_t(p >> 16);
                *out++ = std::uint8_t(p >> 8);
                *out++ = std::uint8_t(p);
            }
        }
    }
    XDestroyImage(image);
    return any != 0 ? WindowRead::painted : WindowRead::solid_black;
}

bool read_settled_window(Display* display, Window window, int fallback_width, int fallback_height,
                         CapturedImage& image, std::string& error) {
    image.width = fallback_width;
    image.height = fallback_height;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        image.width = attributes.width;
        image.height = attributes.height;
    }
    WindowRead read = WindowRead::solid_black;
    for (int attempt = 0; attempt < capture_attempts && read == WindowRead::solid_black;
         ++attempt) {
        XSync(display, False);
        usleep(capture_pause_us);
        read = read_window_rgb(display, window, image.width, image.height, image.rgb);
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
