#include "toolkit/font.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "toolkit/font_outline.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"

namespace {

using FontKey = std::pair<Display*, std::string>;

// Lives until exit; the fonts go away with the display.
std::map<FontKey, XFontStruct*>& fontCache() {
    static auto* cache = new std::map<FontKey, XFontStruct*>();
    return *cache;
}

// --- text-width cache ---------------------------------------------------------
// A lookup stands in for an XTextWidth that takes only a few nanoseconds for
// a caption, so it allocates nothing, copies nothing and divides nothing. The keys,
// "<fid>\0<text>", lie end to end in one string; a power-of-two table of slots points into it and
// is searched by linear probing. Each slot also holds its key's fid: with the fid equal, the
// decimal prefixes are equal too, so a lookup compares only the text bytes
// and never builds the key.

constexpr std::size_t widthCacheBound = 8192;
// Longer texts are measured each time: the bound on entries then bounds the
// memory the keys take as well.
constexpr std::size_t widthCacheLongest = 256;

struct WidthSlot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;  // of the key in WidthCache::keys
    std::uint32_t size = 0;    // of the key; 0: free (a key is never shorter than "0\0")
    std::uint32_t fid = 0;
    int width = 0;
};

struct WidthCache {
    std::vector<WidthSlot> slots;  // a power of two, at most three quarters full
    std::string keys;
    std::size_t count = 0;
    // The key prefix "<fid>\0" of the font measured last, and its hash seed.
    std::uint32_t fid = 0;
    char prefix[16] = {};
    std::size_t prefixSize = 0;  // 0 until the first lookup
    std::uint64_t seed = 0;
};

WidthCache& widthCache() {
    static auto* cache = new WidthCache();
    return *cache;
}

__extension__ typedef unsigned __int128 Wide;

std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr std::uint64_t k0 = 0xa0761d6478bd642full;
constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbull;

// Sixteen bytes per multiply; the first and last, possibly overlapping,
// words carry a short text, and the length is in the seed so that overlaps
// cannot collide. Up to 32 bytes (most captions and commands) the two halves
// are multiplied independently.
std::uint64_t hashText(std::string_view text, std::uint64_t seed) {
    const char* p = text.data();
    std::size_t n = text.size();
    const std::uint64_t h = seed ^ n;
    if (n > 16) {
        std::uint64_t acc = h;
        for (; n > 32; p += 16, n -= 16) acc = fold(load64(p) ^ k1, load64(p + 8) ^ acc);
        return fold(load64(p) ^ k1, load64(p + 8) ^ acc) ^
               fold(load64(p + n - 16) ^ k0, load64(p + n - 8) ^ h);
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = std::uint64_t(std::uint8_t(p[0])) << 16 | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
            std::uint8_t(p[n - 1]);
    }
    return fold(a ^ k1, b ^ h);
}

// Inline word compares: a library memcmp call costs more than the short
// texts it would compare.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        for (; n > 8; a += 8, b += 8, n -= 8)
            if (load64(a) != load64(b)) return false;
        return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void usePrefix(WidthCache& c, XFontStruct* font) {
    const auto fid = static_cast<std::uint32_t>(font->fid);
    if (c.prefixSize != 0 && fid == c.fid) return;
    char* end = std::to_chars(c.prefix, c.prefix + sizeof c.prefix - 1, fid).ptr;
    *end = '\0';
    c.prefixSize = static_cast<std::size_t>(end - c.prefix) + 1;
    c.fid = fid;
    c.seed = fold(fid ^ k0, k1);
}

// The slot holding the current prefix's key for text, or the free slot where
// it belongs.
[[gnu::always_inline]] inline WidthSlot& probe(WidthCache& c, std::string_view text,
                                               std::uint64_t hash) {
    const std::size_t mask = c.slots.size() - 1;
    const std::size_t size = c.prefixSize + text.size();
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        WidthSlot& slot = c.slots[i];
        if (slot.size == 0) return slot;
        if (slot.hash == hash && slot.size == size && slot.fid == c.fid &&
            sameBytes(c.keys.data() + slot.offset + c.prefixSize, text.data(), text.size()))
            return slot;
    }
}

void growSlots(WidthCache& c) {
    std::vector<WidthSlot> old(c.slots.empty() ? 64 : c.slots.size() * 2);
    old.swap(c.slots);
    const std::size_t mask = c.slots.size() - 1;
    for (const WidthSlot& slot : old) {
        if (slot.size == 0) continue;
        std::size_t i = slot.hash & mask;
        while (c.slots[i].size != 0) i = (i + 1) & mask;
        c.slots[i] = slot;
    }
}

void emptyWidthCache(WidthCache& c) {
    std::fill(c.slots.begin(), c.slots.end(), WidthSlot{});
    c.keys.clear();
    c.count = 0;
}

// The width of text's glyphs as drawString lays them out (glyphs_layout.h):
// printable ASCII in a core font is the font's own XTextWidth, in an
// outline font its face's advance.
int measure(XFontStruct* font, std::string_view text) {
    const bool ascii = isPrintableAscii(text);
    XftFont* face = outlineFace(font);
    if (ascii && face == nullptr)
        return XTextWidth(font, text.data(), static_cast<int>(text.size()));
    if (ascii) {
        XGlyphInfo extents;
        XftTextExtents8(fontDisplay(font), face, reinterpret_cast<const FcChar8*>(text.data()),
                        static_cast<int>(text.size()), &extents);
        return extents.xOff;
    }
    static TextLine line;  // only the event-loop thread measures
    layoutLine(font, text, line);
    return line.width;
}

// A miss: measure, empty the cache first when it is full, and store the
// width in the free slot that probe found (growing the table first when it
// would pass three quarters full). Kept out of line so that a hit stays short.
[[gnu::noinline]] int measureAndStore(WidthCache& c, WidthSlot* slot, XFontStruct* font,
                                      std::string_view text, std::uint64_t hash) {
    const int width = measure(font, text);
    // Emptying all at once needs no per-entry bookkeeping.
    if (c.count > widthCacheBound) {
        emptyWidthCache(c);
        slot = &probe(c, text, hash);
    }
    if ((c.count + 1) * 4 > c.slots.size() * 3) {
        growSlots(c);
        slot = &probe(c, text, hash);
    }
    slot->hash = hash;
    slot->offset = static_cast<std::uint32_t>(c.keys.size());
    slot->size = static_cast<std::uint32_t>(c.prefixSize + text.size());
    slot->fid = c.fid;
    slot->width = width;
    c.keys.append(c.prefix, c.prefixSize);
    c.keys.append(text);
    ++c.count;
    return width;
}

}  // namespace

XFontStruct* loadFont(Display* display, const std::string& name) {
    if (name.empty()) return nullptr;
    const bool useCache = !cachesDisabled();
    if (useCache) {
        auto it = fontCache().find(FontKey{display, name});
        if (it != fontCache().end()) return it->second;
    }
    XFontStruct* font = nullptr;
    if (std::string_view(name).starts_with(outlinePrefix)) {
        font = openOutlineFont(display, std::string_view(name).substr(outlinePrefix.size()));
    } else {
        font = XLoadQueryFont(display, name.c_str());
        if (font != nullptr) noteFontDisplay(font, display);
    }
    if (font == nullptr) return nullptr;
    if (useCache) fontCache()[FontKey{display, name}] = font;
    return font;
}

std::string nearestFixedFont(Display* display, double pixels) {
    int count = 0;
    char** names =
        XListFonts(display, "-misc-fixed-medium-r-normal--*-*-*-*-c-*-iso10646-1", 1000, &count);
    if (names == nullptr) return {};
    std::string best;
    double bestDistance = 0;
    int bestWidth = 0;
    for (int i = 0; i < count; ++i) {
        // Fields: -misc-fixed-medium-r-normal-<style>-<pixels>-<points>-<x>-<y>-c-<width>-...
        int size = 0, width = 0;
        if (std::sscanf(names[i], "-misc-fixed-medium-r-normal--%d-%*d-%*d-%*d-c-%d-", &size,
                        &width) != 2)
            continue;
        if (size <= 0 || width <= 0) continue;  // scaled outlines of a bitmap: blurred
        const double distance = std::abs(size - pixels);
        const bool nearer = best.empty() || distance < bestDistance ||
                            (distance == bestDistance && width < bestWidth);
        if (!nearer) continue;
        best = names[i];
        bestDistance = distance;
        bestWidth = width;
    }
    XFreeFontNames(names);
    return best;
}

std::string scaledFontName(Display* display, double basePixels, double scale) {
    const double pixels = basePixels * scale;
    if (scale > 1) {
        std::string name = outlineFontName("monospace", pixels);
        if (outlineFaceExists(display, name.substr(outlinePrefix.size()))) return name;
    }
    return nearestFixedFont(display, pixels);
}

const char* companionFontName(int height) {
    return height <= 13 ? "-misc-fixed-medium-r-normal-ja-13-*-*-*-c-120-iso10646-1"
                        : "-misc-fixed-medium-r-normal-ja-18-*-*-*-c-180-iso10646-1";
}

void addStyle(StyleList& list, const std::string& name, Rgb fill, Rgb alt, Rgb border, Rgb text,
              int radius, int lineWidth, const std::string& fontName) {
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
    // An outline font takes one too, for the CJK that no outline face has.
    const bool wide = font->max_byte1 > 0 || outlineFace(font) != nullptr;
    if (wide)
        setCompanionFontName(font, list.display, companionFontName(font->ascent + font->descent));
    style.font = font;
    list.styles.push_back(std::move(style));
}

int textWidth(XFontStruct* font, std::string_view text) {
    if (font == nullptr)
        return 8 * static_cast<int>(isAscii(text) ? text.size() : characterCount(text));
    if (cachesDisabled() || text.size() > widthCacheLongest) return measure(font, text);
    WidthCache& c = widthCache();
    if (c.slots.empty()) growSlots(c);  // the first use
    usePrefix(c, font);
    const std::uint64_t hash = hashText(text, c.seed);
    WidthSlot& slot = probe(c, text, hash);
    if (slot.size != 0) return slot.width;
    return measureAndStore(c, &slot, font, text, hash);
}

std::size_t widthCacheSize() { return widthCache().count; }

bool widthCacheHolds(std::string_view key) {
    const WidthCache& c = widthCache();
    return std::any_of(c.slots.begin(), c.slots.end(), [&](const WidthSlot& slot) {
        return slot.size != 0 && std::string_view(c.keys).substr(slot.offset, slot.size) == key;
    });
}
