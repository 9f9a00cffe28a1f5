// Capturing the app's own window into a PNG file.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// ---- One attempt ----

enum class WindowRead { painted, solid_black, failed };

// What a window's pixel values mean: the visual's red, green and blue masks
// for TrueColor, the colormap for the other classes (DirectColor among them:
// the fields its masks cut out index the colormap's ramps).
struct WindowPixels {
    Visual* visual = nullptr;
    Colormap colormap = None;
};

// The default screen's visual and colormap.
WindowPixels default_window_pixels(Display* display);

// XGetImage of the whole window into rgb (width * height * 3 bytes, red,
// green, blue), each pixel converted as `pixels` says (one XQueryColors for
// all distinct values through a colormap). failed when XGetImage returned
// NULL (needs install_x_error_handler to survive the BadMatch); solid_black
// when every byte is 0.
WindowRead read_window_rgb(Display* display, Window window, const WindowPixels& pixels, int width,
                           int height, std::vector<std::uint8_t>& rgb);

// ---- The capture ----

constexpr int capture_attempts = 3;
constexpr unsigned capture_pause_us = 300000;  // before each attempt, after XSync

struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // as read_window_rgb fills it
};

// Up to three attempts, each after XSync and a 300 ms pause; a solid black
// image (not painted yet) is tried again. The window's own size and visual
// are used, or the fallback size and the default visual when
// XGetWindowAttributes fails. Errors: "XGetImage
// failed" or "screenshot is solid black after retries". The caller holds
// XLockDisplay, and needs to hold it for nothing after this.
bool read_settled_window(Display* display, Window window, int fallback_width, int fallback_height,
                         CapturedImage& image, std::string& error);

// read_settled_window, then write_png of the image; errors of both.
bool capture_window(Display* display, Window window, int fallback_width, int fallback_height,
                    const std::string& path, std::string& error);

// ---- Whether the content is in sight ----

// The server reports a window partly obscured as soon as any of its border
// is: off the screen's edge, or under another window. True when the
// window's content area (inside its border) is viewable, wholly on the
// screen, inside every ancestor, and overlapped by no mapped window stacked
// above it or above one of its ancestors (shapes are not looked at). The
// server is grabbed meanwhile, so nothing moves or goes away between the
// looks; the caller holds XLockDisplay.
bool content_in_sight(Display* display, Window window);
