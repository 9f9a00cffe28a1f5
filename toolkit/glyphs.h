// Text as characters in a single-byte core font: the window's texts are
// UTF-8, the fonts it opens are ISO 8859-1, so each character becomes one
// glyph byte. U+0000..U+00FF are their own glyphs; every other character,
// and every byte that is not part of valid UTF-8, is drawn as "?".
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

// True when every byte is below 0x80, so the bytes are the glyphs already.
bool isAscii(std::string_view text);

// The glyph bytes of text, one per character.
std::string glyphBytes(std::string_view text);

// The glyph byte of the character that begins at text[at] (at inside text).
unsigned char glyphAt(std::string_view text, std::size_t at);

// Character boundaries as byte offsets: the next one after at (at < size),
// and the one before at (0 < at <= size).
std::size_t nextBoundary(std::string_view text, std::size_t at);
std::size_t previousBoundary(std::string_view text, std::size_t at);

// The largest boundary not past at (at may exceed the size: then the size).
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t at);

// Number of characters.
std::size_t characterCount(std::string_view text);

// Advance of one glyph byte from the font's per-character metrics, the same
// figure XTextWidth adds for it; 8 without a font.
int glyphWidth(const XFontStruct* font, unsigned char glyph);
