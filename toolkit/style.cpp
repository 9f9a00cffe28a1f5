/*
 * Turns 8-bit colours into X pixel values and resolves style names against a StyleList. Colour
 * requests pass through one process-wide map, so a repeated colour costs no further server round
 * trip. Style lookups share the list's current index, which selectStyle sets and lookupStyle falls
 * back on.
 */
#include "toolkit/style.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace {

using ColorKey = std::tuple<Display*, int, unsigned>;

// Lives until exit: pixels stay allocated in the server for the whole run.
std::map<ColorKey, unsigned long>& colorCache() {
    static auto* cache = new std::map<ColorKey, unsigned long>();
    return *cache;
}

}  // namespace

bool cachesDisabled() {
    // Read once: flipping the variable later must not split a run into halves
    // with different cache behaviour.
    static const bool disabled = [] {
        const char* v = std::getenv("VELLUMTK_NO_CACHE");
        // The match is exact and case-sensitive: "ON" or "true" leaves caching enabled.
        return v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0);
    }();
    return disabled;
}

unsigned long pixelFor(Display* display, int screen, int red, int green, int blue) {
    const bool useCache = !cachesDisabled();
    // Masking matches the truncation to 16 bits below: red 300 gives 44 here and 44 << 8 in the
    // request, so key and colour agree.
    const ColorKey key{
        display, screen,
        unsigned(red & 255) << 16 | unsigned(green & 255) << 8 | unsigned(blue & 255)};
    if (useCache) {
        auto it = colorCache().find(key);
        if (it != colorCache().end()) return it->second;
    }
    XColor color{};
    color.red = static_cast<unsigned short>(red << 8);
    color.green = static_cast<unsigned short>(green << 8);
    color.blue = static_cast<unsigned short>(blue << 8);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &color) == 0) {
        // Not remembered: a full colormap may have room again later.
        return BlackPixel(display, screen);
    }
    if (useCache) colorCache()[key] = color.pixel;
    return color.pixel;
}

unsigned long pixelFor(const StyleList& list, Rgb color) {
    return pixelFor(list.display, list.screen, color.red, color.green, color.blue);
}

std::size_t colorCacheSize() { return colorCache().size(); }

// An empty or unknown name yields the current style, and an empty list a default one. The result
// is a copy, so changing it leaves the list untouched.
Style lookupStyle(StyleList& list, const std::string& name) {
    if (!name.empty()) {
        for (const Style& s : list.styles)
            if (s.name == name) return s;
    }
    if (list.styles.empty()) return Style{};
    // Repairs a stale index in the list itself, for instance 3 after shrinking to two styles.
    if (list.current < 0 || list.current >= static_cast<int>(list.styles.size()))
        list.current = 0;
    return list.styles[static_cast<std::size_t>(list.current)];
}

// The first match wins; an unknown name keeps the present selection.
void selectStyle(StyleList& list, const std::string& name) {
    for (std::size_t i = 0; i < list.styles.size(); ++i) {
        if (list.styles[i].name == name) {
            list.current = static_cast<int>(i);
            return;
        }
    }
}
