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

#include <string_view>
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
