// A line of text as the glyphs that show it, left to right as they are
// seen: the characters in their visual order (a right-to-left run, Hebrew
// or Arabic, put right to left by the Unicode bidirectional algorithm, and
// Arabic letters in their joined forms), each what the user sees as one
// character drawn as its first character's glyph with the marks after it
// placed over it, and each glyph taken from the font that has it:
//   a core font: itself, its companion (glyphs.h), the fallback faces
//   (font_outline.h), "?" of the font;
//   an outline font: its face, the fallback faces, its companion, "?" of
//   the face.
// A character that none of them has shows as one "?" with its marks and the
// rest of what it joins. Characters that show nothing (format controls,
// joiners, variation selectors) are left out where the font lacks them.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// One glyph on the line: from a core font (index is byte1 << 8 | byte2) or
// from an outline face (index is the face's glyph).
struct PlacedGlyph {
    const XFontStruct* core = nullptr;
    XftFont* face = nullptr;
    unsigned index = 0;
    int x = 0;        // its origin, from the line's
    int advance = 0;  // 0 for a mark
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    int width = 0;  // the line's advance
    // Only core glyphs, each right after the one before: the line is drawn
    // as runs of one font each, as text in core fonts always was.
    bool coreRuns = true;
    // The ink of the outline glyphs, from the origin and the baseline (y
    // grows downwards); left >= right when there is none.
    int inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
};

// Lays text out for font; its display (fontDisplay) draws the outline
// glyphs. Without it only the core glyphs and "?" are used.
void layoutLine(const XFontStruct* font, std::string_view text, TextLine& line);

// Whether any character of the text is written right to left.
bool hasRightToLeft(std::u32string_view characters);

// The same for UTF-8 text; false at once for ASCII.
bool hasRightToLeft(std::string_view text);

// --- where each character lies ---------------------------------------------
// One character as the user sees it (glyphs.h's boundaries) on its line.
struct CharacterSpan {
    std::size_t from = 0, to = 0;  // its bytes in the text
    // The advances of its glyphs, from the line's origin; left == right for
    // one that shows nothing.
    int left = 0, right = 0;
    bool rightToLeft = false;  // in a right-to-left run
};

struct LineSpans {
    std::vector<CharacterSpan> characters;  // in logical order
    bool rightToLeft = false;  // the paragraph's direction, from its first strong character
    int width = 0;             // the line's advance
};

// layoutLine's line, and where each of the text's characters lies on it.
// Only the glyphs of the characters that reach inside keepLeft..keepRight
// (from the origin) stay on the line, at the places the whole line gives
// them: a field shows the part of a long text that lies inside it, joined
// and ordered as the whole text is.
void layoutSpans(const XFontStruct* font, std::string_view text, TextLine& line, LineSpans& spans,
                 int keepLeft = INT_MIN, int keepRight = INT_MAX);

// The x of a caret before byte at (a boundary of the text): at the edge of
// the character before it in logical order on that character's side of its
// run (its right edge in a left-to-right run, its left edge in a
// right-to-left one). Where two runs meet, the caret so goes with the run
// of the character before it. At 0 it is at the paragraph's start: the
// line's left end, or its right end in a right-to-left paragraph.
int caretX(const LineSpans& spans, std::size_t at);

// The x ranges [first, second), left to right, of the characters that begin
// in bytes [from, to), those that touch merged: a selection across the edge
// of a run can be two ranges or more.
void selectedRanges(const LineSpans& spans, std::size_t from, std::size_t to,
                    std::vector<std::pair<int, int>>& ranges);
