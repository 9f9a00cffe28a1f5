#include "toolkit/font_outline.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// What the toolkit knows of a font it loaded. Fonts live until exit.
struct FontRecord {
    const XFontStruct* font = nullptr;
    Display* display = nullptr;
    XftFont* face = nullptr;  // an outline font's face
    double pixels = 0;        // an outline font's pixel size
};

std::vector<FontRecord>& fontRecords() {
    static auto* records = new std::vector<FontRecord>();
    return *records;
}

const FontRecord* recordOf(const XFontStruct* font) {
    if (font == nullptr) return nullptr;
    for (const FontRecord& r : fontRecords())
        if (r.font == font) return &r;
    return nullptr;
}

// The faces fontconfig falls back to at one pixel size on one display.
struct FallbackSet {
    Display* display = nullptr;
    double pixels = 0;
    FcPattern* query = nullptr;   // the monospace face at that size, as asked
    FcFontSet* sorted = nullptr;  // every face, nearest first; made on first need
    std::vector<XftFont*> faces;
    std::vector<char32_t> misses;  // characters no face has
};

// A handful of sizes at most: the window's, a dialog's.
constexpr std::size_t fallbackSetBound = 8;
constexpr std::size_t missBound = 256;

std::vector<std::unique_ptr<FallbackSet>>& fallbackSets() {
    static auto* sets = new std::vector<std::unique_ptr<FallbackSet>>();
    return *sets;
}

// The pattern of family at pixels, with the desktop's Xft settings
// (antialiasing, hinting) as XftFontMatch would fill them in.
FcPattern* substituted(Display* display, FcPattern* pattern) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    XftDefaultSubstitute(display, DefaultScreen(display), pattern);
    return pattern;
}

FallbackSet* fallbackSetFor(Display* display, double pixels) {
    for (auto& set : fallbackSets())
        if (set->display == display && set->pixels == pixels) return set.get();
    if (fallbackSets().size() >= fallbackSetBound) return nullptr;
    auto set = std::make_unique<FallbackSet>();
    set->display = display;
    set->pixels = pixels;
    FcPattern* query = FcPatternCreate();
    FcPatternAddString(query, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddDouble(query, FC_PIXEL_SIZE, pixels);
    set->query = substituted(display, query);
    fallbackSets().push_back(std::move(set));
    return fallbackSets().back().get();
}

// Opens the face of the sorted set's entry that has c; null when none does.
XftFont* openFallback(FallbackSet& set, char32_t c) {
    if (set.sorted == nullptr) {
        FcResult result = FcResultNoMatch;
        set.sorted = FcFontSort(nullptr, set.query, FcTrue, nullptr, &result);
        if (set.sorted == nullptr) return nullptr;
    }
    for (int i = 0; i < set.sorted->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(set.sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c))
            continue;
        FcPattern* prepared = FcFontRenderPrepare(nullptr, set.query, set.sorted->fonts[i]);
        if (prepared == nullptr) return nullptr;
        // The face takes the pattern; on failure it is still the caller's.
        XftFont* face = XftFontOpenPattern(set.display, prepared);
        if (face == nullptr) FcPatternDestroy(prepared);
        return face;
    }
    return nullptr;
}

void rememberMiss(FallbackSet& set, char32_t c) {
    if (set.misses.size() >= missBound) set.misses.clear();
    set.misses.push_back(c);
}

// The outline font's XFontStruct: the face's line metrics, a glyph range
// that holds nothing (min_char_or_byte2 past max_char_or_byte2).
struct OutlineFont {
    XFontStruct metrics{};
};

void fillMetrics(Display* display, XftFont* face, XFontStruct& f) {
    f.fid = XAllocID(display);
    f.direction = FontLeftToRight;
    f.min_char_or_byte2 = 1;
    f.max_char_or_byte2 = 0;
    f.ascent = face->ascent;
    f.descent = face->descent;
    XCharStruct bounds{};
    bounds.width = static_cast<short>(face->max_advance_width);
    bounds.rbearing = bounds.width;
    bounds.ascent = static_cast<short>(face->ascent);
    bounds.descent = static_cast<short>(face->descent);
    f.min_bounds = bounds;
    f.max_bounds = bounds;
}

}  // namespace

std::string outlineFontName(std::string_view family, double pixels) {
    char size[32];
    std::snprintf(size, sizeof size, "%g", pixels);
    std::string name(outlinePrefix);
    name.append(family);
    name.append(":pixelsize=");
    name.append(size);
    return name;
}

bool outlineFaceExists(Display* display, std::string_view pattern) {
    FcPattern* wanted =
        FcNameParse(reinterpret_cast<const FcChar8*>(std::string(pattern).c_str()));
    if (wanted == nullptr) return false;
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display, DefaultScreen(display), wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) return false;
    FcPatternDestroy(match);
    return true;
}

XFontStruct* openOutlineFont(Display* display, std::string_view pattern) {
    FcPattern* wanted =
        FcNameParse(reinterpret_cast<const FcChar8*>(std::string(pattern).c_str()));
    if (wanted == nullptr) return nullptr;
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display, DefaultScreen(display), wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) return nullptr;
    double pixels = 0;
    FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels);
    XftFont* face = XftFontOpenPattern(display, match);
    if (face == nullptr) {
        FcPatternDestroy(match);
        return nullptr;
    }
    auto* font = new OutlineFont();  // lives until exit, as loaded fonts do
    fillMetrics(display, face, font->metrics);
    fontRecords().push_back({&font->metrics, display, face, pixels});
    return &font->metrics;
}

XftFont* outlineFace(const XFontStruct* font) {
    const FontRecord* r = recordOf(font);
    return r != nullptr ? r->face : nullptr;
}

void noteFontDisplay(const XFontStruct* font, Display* display) {
    if (recordOf(font) == nullptr) fontRecords().push_back({font, display, nullptr, 0});
}

Display* fontDisplay(const XFontStruct* font) {
    const FontRecord* r = recordOf(font);
    return r != nullptr ? r->display : nullptr;
}

double fontPixels(const XFontStruct* font) {
    const FontRecord* r = recordOf(font);
    if (r != nullptr && r->face != nullptr) return r->pixels;
    return font != nullptr ? font->ascent + font->descent : 0;
}

XftFont* fallbackFace(const XFontStruct* font, char32_t c) {
    Display* display = fontDisplay(font);
    if (display == nullptr) return nullptr;
    FallbackSet* set = fallbackSetFor(display, fontPixels(font));
    if (set == nullptr) return nullptr;
    for (XftFont* face : set->faces)
        if (XftCharExists(display, face, c)) return face;
    if (std::find(set->misses.begin(), set->misses.end(), c) != set->misses.end()) return nullptr;
    XftFont* face = set->faces.size() < fallbackFacesPerSize ? openFallback(*set, c) : nullptr;
    if (face == nullptr) {
        rememberMiss(*set, c);
        return nullptr;
    }
    set->faces.push_back(face);
    return face;
}

std::size_t fallbackFaceCount() {
    std::size_t n = 0;
    for (const auto& set : fallbackSets()) n += set->faces.size();
    return n;
}
