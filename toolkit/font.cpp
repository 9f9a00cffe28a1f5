#include "toolkit/font.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

using FontKey = std::pair<Display*, std::string>;

// Both caches live until exit; the fonts go away with the display.
std::map<FontKey, XFontStruct*>& fontCache() {
    static auto* cache = new std::map<FontKey, XFontStruct*>();
    return *cache;
}

std::unordered_map<std::string, int>& widthCache() {
    static auto* cache = new std::unordered_map<std::string, int>();
    return *cache;
}

constexpr std::size_t widthCacheBound = 8192;

FontLoader fontLoader = nullptr;

XFontStruct* queryFont(Display* display, const char* name) {
    return fontLoader != nullptr ? fontLoader(display, name) : XLoadQueryFont(display, name);
}

// "<fid>\0<text>"; written into out so the hot path reuses one buffer.
void widthKey(XFontStruct* font, std::string_view text, std::string& out) {
    char digits[16];
    auto fid = static_cast<std::uint32_t>(font->fid);
    auto end = std::to_chars(digits, digits + sizeof digits, fid).ptr;
    out.assign(digits, end);
    out.push_back('\0');
    out.append(text);
}

}  // namespace

void setFontLoader(FontLoader loader) { fontLoader = loader; }

XFontStruct* loadFont(Display* display, const std::string& name) {
    if (name.empty()) return nullptr;
    const bool useCache = !cachesDisabled();
    if (useCache) {
        auto it = fontCache().find(FontKey{display, name});
        if (it != fontCache().end()) return it->second;
    }
    XFontStruct* font = queryFont(display, name.c_str());
    if (font == nullptr) return nullptr;
    if (useCache) fontCache()[FontKey{display, name}] = font;
    return font;
}

void addStyle(StyleList& list, const std::string& name, Rgb fill, Rgb alt, Rgb border,
              Rgb text, int radius, int lineWidth, const std::string& fontName) {
    Style style;
    style.fillPixel = pixelFor(list, fill);
    style.altPixel = pixelFor(list, alt);
    style.borderPixel = pixelFor(list, border);
    style.textPixel = pixelFor(list, text);
    style.fillRgb = fill;
    style.altRgb = alt;
    style.borderRgb = border;
    style.textRgb = text;
    style.hasRgb = true;
    style.radius = radius;
    style.lineWidth = lineWidth;
    style.name = name;

    // Every X server is meant to carry "fixed"; "helvetica" covers the odd
    // font path that lacks even that.
    XFontStruct* font = loadFont(list.display, fontName);
    if (font == nullptr) font = loadFont(list.display, "fixed");
    if (font == nullptr) font = loadFont(list.display, "helvetica");
    if (font == nullptr) {
        std::fputs("Failed to load any font (tried: ", stdout);
        if (!fontName.empty()) {
            std::fputs(fontName.c_str(), stdout);
            std::fputs(", ", stdout);
        }
        std::fputs("fixed", stdout);
        std::fputs(", ", stdout);
        std::fputs("helvetica", stdout);
        std::fputs(")\n", stdout);
        return;
    }
    style.font = font;
    list.styles.push_back(std::move(style));
}

int textWidth(XFontStruct* font, std::string_view text) {
    if (font == nullptr) return 8 * static_cast<int>(text.size());
    if (cachesDisabled())
        return XTextWidth(font, text.data(), static_cast<int>(text.size()));
    static auto* key = new std::string();
    widthKey(font, text, *key);
    auto& cache = widthCache();
    auto it = cache.find(*key);
    if (it != cache.end()) return it->second;
    int width = XTextWidth(font, text.data(), static_cast<int>(text.size()));
    // Emptying all at once needs no per-entry bookkeeping.
    if (cache.size() > widthCacheBound) cache.clear();
    cache.emplace(*key, width);
    return width;
}

std::size_t widthCacheSize() { return widthCache().size(); }

bool widthCacheContains(XFontStruct* font, std::string_view text) {
    if (font == nullptr) return false;
    std::string key;
    widthKey(font, text, key);
    return widthCache().count(key) != 0;
}
