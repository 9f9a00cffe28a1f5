#include "toolkit/glyphs.h"

#include <vector>

#include "base/graphemes.h"
#include "base/utf8.h"
#include "toolkit/font.h"

namespace {

constexpr char32_t unknownCharacter = '?';
constexpr int fontlessGlyphWidth = 8;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char32_t shownOf(const Utf8Step& step) {
    return step.valid && !isControl(step.codePoint) ? step.codePoint : unknownCharacter;
}

bool exists(const XCharStruct& c) {
    // Xlib's rule: a glyph whose metrics are all zero is not in the font.
    return c.width != 0 || c.ascent != 0 || c.descent != 0 || c.lbearing != 0 || c.rbearing != 0;
}

// The metrics of the glyph at (row, column) of font, or null when the font
// lacks it. A single-byte font is the one row 0.
const XCharStruct* charInfo(const XFontStruct* font, unsigned row, unsigned column) {
    if (row < font->min_byte1 || row > font->max_byte1) return nullptr;
    if (column < font->min_char_or_byte2 || column > font->max_char_or_byte2) return nullptr;
    // Without per-character metrics every glyph of the range is alike, and
    // Xlib measures each as min_bounds: so does every width here.
    if (font->per_char == nullptr) return &font->min_bounds;
    const unsigned columns = font->max_char_or_byte2 - font->min_char_or_byte2 + 1;
    const XCharStruct* c = &font->per_char[(row - font->min_byte1) * columns +
                                           (column - font->min_char_or_byte2)];
    return exists(*c) ? c : nullptr;
}

const XCharStruct* charInfo(const XFontStruct* font, char32_t c) {
    // An XChar2b holds 16 bits, so U+1F600 can be in no font here; without this test indexOf would
    // cut it to 0xF600, another character.
    if (c > 0xFFFF) return nullptr;
    return charInfo(font, unsigned(c >> 8), unsigned(c & 0xFF));
}

XChar2b indexOf(char32_t c) {
    return XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)};
}

// A font's companion, or where and by what name it is loaded when first
// asked for (display null once it was).
struct Companion {
    const XFontStruct* font = nullptr;
    const XFontStruct* companion = nullptr;
    Display* display = nullptr;
    const char* name = nullptr;
};

// Set at start-up, read while drawing; a handful of fonts at most.
std::vector<Companion>& companions() {
    static auto* records = new std::vector<Companion>();
    return *records;
}

Companion* companionOf(const XFontStruct* font) {
    for (Companion& c : companions())
        if (c.font == font) return &c;
    return nullptr;
}

}  // namespace

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isPrintableAscii(std::string_view text) {
    // One unsigned comparison tests both ends: 0x1F - 0x20 wraps to a huge value, and 0x7F - 0x20
    // is 0x5F, the first value refused.
    for (char c : text)
        if (static_cast<unsigned char>(c) - 0x20u >= 0x5Fu) return false;
    return true;
}

char32_t shownCharacterAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return isControl(byte) ? unknownCharacter : byte;
    return shownOf(decodeUtf8(text, at));
}

namespace {

std::size_t nextCharacter(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) return at + 1;
    return at + decodeUtf8(text, at).length;
}

std::size_t previousCharacter(std::string_view text, std::size_t at) {
    // Valid sequences span only continuation bytes after their lead, so the
    // character before at is the valid one that ends exactly there, if any,
    // and otherwise the single byte at - 1.
    for (std::size_t back = 2; back <= 4 && back <= at; ++back) {
        const std::size_t from = at - back;
        const Utf8Step step = decodeUtf8(text, from);
        if (step.valid && from + step.length == at) return from;
    }
    return at - 1;
}

std::size_t characterAtOrBefore(std::string_view text, std::size_t at) {
    // Inside a valid sequence, its lead is the boundary; otherwise at is one.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t from = at - back;
        const Utf8Step step = decodeUtf8(text, from);
        if (step.valid && from + step.length > at) return from;
    }
    return at;
}

GraphemePart partAt(std::string_view text, std::size_t at) {
    const Utf8Step step = decodeUtf8(text, at);
    return step.valid ? graphemePartOf(step.codePoint) : GraphemePart::control;
}

// Whether a cluster begins at the character at, whatever comes before the
// one before it: a control on either side, or a plain character that no
// prepended one holds.
bool surelyBegins(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const GraphemePart part = partAt(text, at);
    const GraphemePart before = partAt(text, previousCharacter(text, at));
    if (part == GraphemePart::control || before == GraphemePart::control) return true;
    const Utf8Step step = decodeUtf8(text, at);
    return part == GraphemePart::other && !isExtendedPictographic(step.codePoint) &&
           before != GraphemePart::prepend;
}

// The start of the cluster that holds the character at: clusters are found
// forwards from the nearest character before that surely begins one.
std::size_t clusterStart(std::string_view text, std::size_t at) {
    std::size_t from = at;
    while (!surelyBegins(text, from)) from = previousCharacter(text, from);
    for (;;) {
        const std::size_t end = graphemeEnd(text, from);
        if (end > at) return from;
        from = end;
    }
}

}  // namespace

std::size_t nextBoundary(std::string_view text, std::size_t at) { return graphemeEnd(text, at); }

std::size_t previousBoundary(std::string_view text, std::size_t at) {
    return clusterStart(text, previousCharacter(text, at));
}

std::size_t boundaryAtOrBefore(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return clusterStart(text, characterAtOrBefore(text, at));
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at = graphemeEnd(text, at)) ++n;
    return n;
}

void setCompanionFont(const XFontStruct* font, const XFontStruct* companion) {
    if (Companion* c = companionOf(font)) {
        *c = {font, companion, nullptr, nullptr};
        return;
    }
    companions().push_back({font, companion, nullptr, nullptr});
}

void setCompanionFontName(const XFontStruct* font, Display* display, const char* name) {
    if (companionOf(font) == nullptr) companions().push_back({font, nullptr, display, name});
}

const XFontStruct* companionFont(const XFontStruct* font) {
    Companion* c = companionOf(font);
    if (c == nullptr) return nullptr;
    if (c->display != nullptr) {
        c->companion = loadFont(c->display, c->name);
        c->display = nullptr;
    }
    return c->companion;
}

bool coreGlyph(const XFontStruct* font, char32_t c, CoreGlyph& glyph) {
    if (const XCharStruct* info = charInfo(font, c)) {
        glyph = {font, indexOf(c), info->width};
        return true;
    }
    if (const XFontStruct* other = companionFont(font))
        if (const XCharStruct* info = charInfo(other, c)) {
            glyph = {other, indexOf(c), info->width};
            return true;
        }
    return false;
}

CoreGlyph glyphFor(const XFontStruct* font, char32_t c) {
    CoreGlyph glyph;
    if (coreGlyph(font, c, glyph)) return glyph;
    const XCharStruct* info = charInfo(font, unknownCharacter);
    if (info == nullptr)
        info = charInfo(font, unsigned(font->default_char >> 8), unsigned(font->default_char & 0xFF));
    return {font, indexOf(unknownCharacter), info != nullptr ? info->width : 0};
}

int characterWidth(const XFontStruct* font, std::string_view text, std::size_t at) {
    if (font == nullptr) return fontlessGlyphWidth;
    const std::size_t end = nextBoundary(text, at);
    // One character a core font has: its advance, without the width cache.
    CoreGlyph glyph;
    if (end == nextCharacter(text, at) && coreGlyph(font, shownCharacterAt(text, at), glyph))
        return glyph.width;
    // textWidth only reads the font.
    return textWidth(const_cast<XFontStruct*>(font), text.substr(at, end - at));
}
