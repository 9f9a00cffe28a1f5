#include "toolkit/glyphs.h"

#include "toolkit/utf8.h"

namespace {

constexpr unsigned char unknownGlyph = '?';
constexpr int fontlessGlyphWidth = 8;

// The glyph of one decoded step: Latin-1 code points are their own byte.
unsigned char glyphOf(const Utf8Step& step) {
    return step.valid && step.codePoint <= 0xFF ? static_cast<unsigned char>(step.codePoint)
                                                : unknownGlyph;
}

bool exists(const XCharStruct& c) {
    // Xlib's rule: a glyph whose metrics are all zero is not in the font.
    return c.width != 0 || c.ascent != 0 || c.descent != 0 || c.lbearing != 0 || c.rbearing != 0;
}

// The metrics of glyph in a font indexed by one byte, or null when the font
// lacks it.
const XCharStruct* charInfo(const XFontStruct* font, unsigned glyph) {
    if (glyph < font->min_char_or_byte2 || glyph > font->max_char_or_byte2) return nullptr;
    if (font->per_char == nullptr) return &font->max_bounds;
    const XCharStruct* c = &font->per_char[glyph - font->min_char_or_byte2];
    return exists(*c) ? c : nullptr;
}

}  // namespace

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string glyphBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        out.push_back(static_cast<char>(glyphOf(step)));
        at += step.length;
    }
    return out;
}

unsigned char glyphAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return byte;
    return glyphOf(decodeUtf8(text, at));
}

std::size_t nextBoundary(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) return at + 1;
    return at + decodeUtf8(text, at).length;
}

std::size_t previousBoundary(std::string_view text, std::size_t at) {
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

std::size_t boundaryAtOrBefore(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    // Inside a valid sequence, its lead is the boundary; otherwise at is one.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t from = at - back;
        const Utf8Step step = decodeUtf8(text, from);
        if (step.valid && from + step.length > at) return from;
    }
    return at;
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at = nextBoundary(text, at)) ++n;
    return n;
}

int glyphWidth(const XFontStruct* font, unsigned char glyph) {
    if (font == nullptr) return fontlessGlyphWidth;
    const XCharStruct* c = charInfo(font, glyph);
    if (c == nullptr) c = charInfo(font, font->default_char);
    return c != nullptr ? c->width : 0;
}
