#include "toolkit/glyphs_layout.h"

#include <fribidi.h>

#include <algorithm>
#include <string>

#include "base/graphemes.h"
#include "base/utf8.h"
#include "toolkit/font_outline.h"
#include "toolkit/glyphs.h"

namespace {

// A glyph found for a character: where it comes from, its advance and, for
// an outline glyph, its ink.
struct Found {
    bool ok = false;
    const XFontStruct* core = nullptr;
    XftFont* face = nullptr;
    unsigned index = 0;
    int advance = 0;
    XGlyphInfo ink{};
};

Found fromCore(const CoreGlyph& g) {
    Found f;
    f.ok = true;
    f.core = g.font;
    f.index = unsigned(g.index.byte1) << 8 | g.index.byte2;
    f.advance = g.width;
    return f;
}

Found fromFace(Display* display, XftFont* face, char32_t c) {
    Found f;
    f.ok = true;
    f.face = face;
    FT_UInt glyph = XftCharIndex(display, face, c);
    XftGlyphExtents(display, face, &glyph, 1, &f.ink);
    f.index = glyph;
    f.advance = f.ink.xOff;
    return f;
}

// The line being laid out, and where its glyphs come from.
struct Builder {
    const XFontStruct* font;
    Display* display;
    XftFont* primary;  // the outline font's face; null for a core font
    TextLine& line;
    int pen = 0;
};

Found find(const Builder& b, char32_t c) {
    CoreGlyph g;
    if (b.primary == nullptr) {
        if (coreGlyph(b.font, c, g)) return fromCore(g);
        if (XftFont* face = fallbackFace(b.font, c)) return fromFace(b.display, face, c);
        return {};
    }
    if (XftCharExists(b.display, b.primary, c)) return fromFace(b.display, b.primary, c);
    if (XftFont* face = fallbackFace(b.font, c)) return fromFace(b.display, face, c);
    // An outline font has no core glyphs: this is its companion's.
    if (coreGlyph(b.font, c, g)) return fromCore(g);
    return {};
}

// A mark comes from its base's face where that has it, so that the two match.
Found findMark(const Builder& b, char32_t c, const PlacedGlyph& base) {
    if (base.face != nullptr && XftCharExists(b.display, base.face, c))
        return fromFace(b.display, base.face, c);
    return find(b, c);
}

Found unknown(const Builder& b) {
    if (b.primary != nullptr) return fromFace(b.display, b.primary, U'?');
    return fromCore(glyphFor(b.font, U'?'));
}

void addInk(TextLine& line, const Found& f, int x) {
    if (f.face == nullptr || f.ink.width == 0 || f.ink.height == 0) return;
    const int left = x - f.ink.x, top = -f.ink.y;
    const int right = left + f.ink.width, bottom = top + f.ink.height;
    if (line.inkLeft >= line.inkRight) {
        line.inkLeft = left, line.inkRight = right, line.inkTop = top, line.inkBottom = bottom;
        return;
    }
    line.inkLeft = std::min(line.inkLeft, left);
    line.inkRight = std::max(line.inkRight, right);
    line.inkTop = std::min(line.inkTop, top);
    line.inkBottom = std::max(line.inkBottom, bottom);
}

void place(Builder& b, const Found& f) {
    b.line.glyphs.push_back({f.core, f.face, f.index, b.pen, f.advance});
    if (f.face != nullptr) b.line.coreRuns = false;
    addInk(b.line, f, b.pen);
    b.pen += f.advance;
}

// A mark's ink centred over its base's advance, whatever the face makes of
// its own advance and bearing.
void placeMark(Builder& b, const Found& f, std::size_t baseAt) {
    const PlacedGlyph base = b.line.glyphs[baseAt];
    const int x = f.face != nullptr ? base.x + base.advance / 2 + f.ink.x - f.ink.width / 2
                                    : base.x + (base.advance - f.advance) / 2;
    b.line.glyphs.push_back({f.core, f.face, f.index, x, 0});
    b.line.coreRuns = false;
    addInk(b.line, f, x);
}

// A character that shows nothing is drawn only by a core font that has a
// glyph for it, as it always was.
bool leftOut(const Builder& b, char32_t c) {
    CoreGlyph g;
    return isDefaultIgnorable(c) && (b.primary != nullptr || !coreGlyph(b.font, c, g));
}

// One cluster, characters[from, to): its first shown character advances,
// the marks after it sit over it, and whatever else it joins goes beside it.
void layoutCluster(Builder& b, std::u32string_view characters, std::size_t from, std::size_t to) {
    std::size_t baseAt = 0;
    bool based = false;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = characters[i];
        if (leftOut(b, c)) continue;
        if (!based) {
            const Found f = find(b, c);
            based = true;
            baseAt = b.line.glyphs.size();
            place(b, f.ok ? f : unknown(b));
            if (!f.ok) return;  // one "?" for all of it
            continue;
        }
        const bool mark = isNonspacingMark(c);
        const Found f = mark ? findMark(b, c, b.line.glyphs[baseAt]) : find(b, c);
        if (!f.ok) continue;
        if (mark)
            placeMark(b, f, baseAt);
        else
            place(b, f);
    }
}

// The characters shown for text; with offsets, where each begins in it.
void shownCharacters(std::string_view text, std::u32string& out,
                     std::vector<std::size_t>* offsets = nullptr) {
    out.clear();
    if (offsets != nullptr) offsets->clear();
    for (std::size_t at = 0; at < text.size();) {
        out.push_back(shownCharacterAt(text, at));
        if (offsets != nullptr) offsets->push_back(at);
        at += static_cast<unsigned char>(text[at]) < 0x80 ? 1 : decodeUtf8(text, at).length;
    }
}

// Where the visual order put the characters: the logical index of each one
// as seen, and each logical one's embedding level (odd: right to left).
// Empty lists stand for the logical order at level 0.
struct Reordering {
    std::vector<FriBidiStrIndex> toLogical;
    std::vector<FriBidiLevel> levels;
    bool rightToLeft = false;  // the paragraph's direction
};

// The characters in the order they are seen, the paragraph's direction
// taken from its first strong character; Arabic letters take their joined
// forms and mirrored characters (brackets) their mirror images. With order,
// where each one went.
void visualOrder(const std::u32string& logical, std::u32string& visual,
                 Reordering* order = nullptr) {
    static std::vector<FriBidiChar> in, out;  // only the event-loop thread lays out
    in.assign(logical.begin(), logical.end());
    out.resize(in.size());
    if (order != nullptr) {
        order->toLogical.resize(in.size());
        order->levels.resize(in.size());
    }
    FriBidiParType direction = FRIBIDI_PAR_ON;
    const FriBidiLevel done =
        fribidi_log2vis(in.data(), FriBidiStrIndex(in.size()), &direction, out.data(), nullptr,
                        order != nullptr ? order->toLogical.data() : nullptr,
                        order != nullptr ? order->levels.data() : nullptr);
    if (done == 0) {
        visual = logical;
        if (order != nullptr) *order = Reordering{};
        return;
    }
    visual.assign(out.begin(), out.end());
    if (order != nullptr) order->rightToLeft = FRIBIDI_IS_RTL(direction);
}

// The blocks where Unicode puts every right-to-left character and mark;
// outside them FriBidi is not asked (nor loaded) at all, so CJK or emoji
// alone never need it.
bool mayBeRightToLeft(char32_t c) {
    return (c >= 0x590 && c <= 0x8FF) || c == 0x200F || c == 0x202B || c == 0x202E ||
           c == 0x2067 || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool rightToLeftCharacter(char32_t c) {
    return mayBeRightToLeft(c) && FRIBIDI_IS_RTL(fribidi_get_bidi_type(c));
}

void clearLine(TextLine& line) {
    line.glyphs.clear();
    line.width = 0;
    line.coreRuns = true;
    line.inkLeft = line.inkRight = line.inkTop = line.inkBottom = 0;
}

// --- spans -----------------------------------------------------------------

// What layoutSpans learns of the line as it is laid out, and what it keeps.
struct Spanning {
    LineSpans& spans;
    const Reordering& order;
    const std::vector<std::size_t>& spanOf;  // each logical character's span
    int keepLeft, keepRight;
};

// One span for each character of text as glyphs.h counts them, in its
// direction, and the span each shown character (at offsets) falls in.
void startSpans(std::string_view text, const std::vector<std::size_t>& offsets,
                const Reordering& order, LineSpans& spans, std::vector<std::size_t>& spanOf) {
    spans.characters.clear();
    spanOf.clear();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = nextBoundary(text, at);
        const std::size_t first = spanOf.size();
        const bool rightToLeft = first < order.levels.size() && (order.levels[first] & 1) != 0;
        spans.characters.push_back({at, next, INT_MAX, INT_MIN, rightToLeft});
        while (spanOf.size() < offsets.size() && offsets[spanOf.size()] < next)
            spanOf.push_back(spans.characters.size() - 1);
        at = next;
    }
}

// The part of the line that dropping a cluster's glyphs gives back.
struct LineState {
    std::size_t glyphs;
    bool coreRuns;
    int inkLeft, inkRight, inkTop, inkBottom;
};

LineState stateOf(const TextLine& l) {
    return {l.glyphs.size(), l.coreRuns, l.inkLeft, l.inkRight, l.inkTop, l.inkBottom};
}

void restore(TextLine& l, const LineState& s) {
    l.glyphs.resize(s.glyphs);
    l.coreRuns = s.coreRuns;
    l.inkLeft = s.inkLeft;
    l.inkRight = s.inkRight;
    l.inkTop = s.inkTop;
    l.inkBottom = s.inkBottom;
}

// The seen characters [from, to) took left..right: so did the characters
// they stand for.
void widenSpans(Spanning& s, std::size_t from, std::size_t to, int left, int right) {
    for (std::size_t i = from; i < to; ++i) {
        const std::size_t logical =
            s.order.toLogical.empty() ? i : std::size_t(s.order.toLogical[i]);
        CharacterSpan& span = s.spans.characters[s.spanOf[logical]];
        span.left = std::min(span.left, left);
        span.right = std::max(span.right, right);
    }
}

void layoutSeenSpans(Builder& b, const std::u32string& seen, Spanning& s) {
    for (std::size_t at = 0; at < seen.size();) {
        const std::size_t end = graphemeEnd(seen, at);
        const LineState before = stateOf(b.line);
        const int left = b.pen;
        layoutCluster(b, seen, at, end);
        widenSpans(s, at, end, left, b.pen);
        if (left >= s.keepRight || b.pen <= s.keepLeft) restore(b.line, before);
        at = end;
    }
}

}  // namespace

bool hasRightToLeft(std::u32string_view characters) {
    return std::any_of(characters.begin(), characters.end(), rightToLeftCharacter);
}

bool hasRightToLeft(std::string_view text) {
    if (isAscii(text)) return false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        if (step.valid && rightToLeftCharacter(step.codePoint)) return true;
        at += step.length;
    }
    return false;
}

void layoutLine(const XFontStruct* font, std::string_view text, TextLine& line) {
    clearLine(line);
    if (font == nullptr) return;
    // Only the event-loop thread lays out.
    static std::u32string logical, visual;
    shownCharacters(text, logical);
    const std::u32string* seen = &logical;
    if (hasRightToLeft(logical)) {
        visualOrder(logical, visual);
        seen = &visual;
    }
    Builder b{font, fontDisplay(font), outlineFace(font), line};
    for (std::size_t at = 0; at < seen->size();) {
        const std::size_t end = graphemeEnd(*seen, at);
        layoutCluster(b, *seen, at, end);
        at = end;
    }
    line.width = b.pen;
}

void layoutSpans(const XFontStruct* font, std::string_view text, TextLine& line, LineSpans& spans,
                 int keepLeft, int keepRight) {
    clearLine(line);
    // Only the event-loop thread lays out.
    static std::u32string logical, visual;
    static std::vector<std::size_t> offsets, spanOf;
    static Reordering order;
    shownCharacters(text, logical, &offsets);
    order = Reordering{};
    const std::u32string* seen = &logical;
    if (hasRightToLeft(logical)) {
        visualOrder(logical, visual, &order);
        seen = &visual;
    }
    startSpans(text, offsets, order, spans, spanOf);
    spans.rightToLeft = order.rightToLeft;
    if (font != nullptr) {
        Builder b{font, fontDisplay(font), outlineFace(font), line};
        Spanning s{spans, order, spanOf, keepLeft, keepRight};
        layoutSeenSpans(b, *seen, s);
        line.width = b.pen;
    }
    for (CharacterSpan& span : spans.characters)
        if (span.left > span.right) span.left = span.right = 0;
    spans.width = line.width;
}

int caretX(const LineSpans& spans, std::size_t at) {
    const auto after = std::partition_point(spans.characters.begin(), spans.characters.end(),
                                            [&](const CharacterSpan& c) { return c.from < at; });
    if (after == spans.characters.begin()) return spans.rightToLeft ? spans.width : 0;
    const CharacterSpan& before = *(after - 1);
    return before.rightToLeft ? before.left : before.right;
}

void selectedRanges(const LineSpans& spans, std::size_t from, std::size_t to,
                    std::vector<std::pair<int, int>>& ranges) {
    ranges.clear();
    for (const CharacterSpan& c : spans.characters)
        if (c.from >= from && c.from < to && c.left < c.right)
            ranges.push_back({c.left, c.right});
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (const std::pair<int, int>& r : ranges) {
        if (kept > 0 && r.first <= ranges[kept - 1].second)
            ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
        else
            ranges[kept++] = r;
    }
    ranges.resize(kept);
}
