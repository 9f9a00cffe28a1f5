#include "base/graphemes.h"

#include <algorithm>
#include <iterator>

#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace {

template <std::size_t N>
bool inTable(const CodeRange (&table)[N], char32_t c) {
    const CodeRange* after = std::upper_bound(
        std::begin(table), std::end(table), c,
        [](char32_t value, const CodeRange& range) { return value < range.first; });
    return after != std::begin(table) && c <= (after - 1)->last;
}

// Hangul syllables are LV where their final consonant is none (every 28th).
constexpr char32_t hangulFirst = 0xAC00, hangulLast = 0xD7A3;
constexpr char32_t hangulFinals = 28;

bool hangulPart(char32_t c, GraphemePart& part) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        part = GraphemePart::hangulL;
    else if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        part = GraphemePart::hangulV;
    else if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        part = GraphemePart::hangulT;
    else if (c >= hangulFirst && c <= hangulLast)
        part = (c - hangulFirst) % hangulFinals == 0 ? GraphemePart::hangulLV
                                                     : GraphemePart::hangulLVT;
    else
        return false;
    return true;
}

// One character of the text: a byte outside valid UTF-8 stands alone.
struct Unit {
    char32_t c = 0;
    GraphemePart part = GraphemePart::control;
    std::size_t end = 0;
};

Unit unitAt(std::string_view text, std::size_t at) {
    const Utf8Step step = decodeUtf8(text, at);
    if (!step.valid) return {step.codePoint, GraphemePart::control, at + 1};
    return {step.codePoint, graphemePartOf(step.codePoint), at + step.length};
}

bool isHangulAfterL(GraphemePart p) {
    return p == GraphemePart::hangulL || p == GraphemePart::hangulV ||
           p == GraphemePart::hangulLV || p == GraphemePart::hangulLVT;
}

// Whether no boundary falls between a character of part before and one of
// part next. emojiAfterJoiner: next is a pictograph after a pictograph's
// joiner; oddRegionals: the cluster so far ends in an odd run of them.
bool joins(GraphemePart before, GraphemePart next, bool emojiAfterJoiner, bool oddRegionals) {
    using P = GraphemePart;
    if (next == P::control) return false;
    if (before == P::hangulL && isHangulAfterL(next)) return true;
    if ((before == P::hangulLV || before == P::hangulV) &&
        (next == P::hangulV || next == P::hangulT))
        return true;
    if ((before == P::hangulLVT || before == P::hangulT) && next == P::hangulT) return true;
    if (next == P::extend || next == P::joiner || next == P::spacingMark) return true;
    if (before == P::prepend) return true;
    if (emojiAfterJoiner) return true;
    return before == P::regional && next == P::regional && oddRegionals;
}

}  // namespace

GraphemePart graphemePartOf(char32_t c) {
    if (c < 0x300)
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD ? GraphemePart::control
                                                                 : GraphemePart::other;
    if (c == 0x200D) return GraphemePart::joiner;
    if (c >= 0x1F1E6 && c <= 0x1F1FF) return GraphemePart::regional;
    GraphemePart part = GraphemePart::other;
    if (hangulPart(c, part)) return part;
    if (inTable(graphemeExtend, c)) return GraphemePart::extend;
    if (inTable(graphemeSpacingMark, c)) return GraphemePart::spacingMark;
    if (inTable(graphemePrepend, c)) return GraphemePart::prepend;
    if (inTable(graphemeControl, c)) return GraphemePart::control;
    return GraphemePart::other;
}

bool isNonspacingMark(char32_t c) { return c >= 0x300 && inTable(nonspacingMarks, c); }

bool isDefaultIgnorable(char32_t c) { return c >= 0xAD && inTable(defaultIgnorable, c); }

bool isExtendedPictographic(char32_t c) { return c >= 0xA9 && inTable(extendedPictographic, c); }

namespace {

// The end of the cluster that begins with unit, whose text ends at size;
// unitAt(i) reads the character at i.
template <typename UnitAt>
std::size_t clusterEnd(Unit unit, std::size_t size, UnitAt unitAt) {
    if (unit.part == GraphemePart::control) return unit.end;
    // A pictograph and the extenders after it, which a joiner may carry on.
    bool emoji = isExtendedPictographic(unit.c);
    bool emojiJoiner = false;
    int regionals = unit.part == GraphemePart::regional ? 1 : 0;
    std::size_t end = unit.end;
    while (end < size) {
        const Unit next = unitAt(end);
        const bool nextEmoji = isExtendedPictographic(next.c);
        if (!joins(unit.part, next.part, emojiJoiner && nextEmoji, regionals % 2 == 1)) break;
        emojiJoiner = emoji && next.part == GraphemePart::joiner;
        emoji = nextEmoji || (emoji && next.part == GraphemePart::extend);
        regionals = next.part == GraphemePart::regional ? regionals + 1 : 0;
        unit = next;
        end = next.end;
    }
    return end;
}

}  // namespace

std::size_t graphemeEnd(std::string_view text, std::size_t at) {
    // Two ASCII bytes never join.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(at) < 0x80 && (at + 1 == text.size() || byte(at + 1) < 0x80)) return at + 1;
    return clusterEnd(unitAt(text, at), text.size(),
                      [&](std::size_t i) { return unitAt(text, i); });
}

std::size_t graphemeEnd(std::u32string_view characters, std::size_t at) {
    const auto unitOf = [&](std::size_t i) {
        return Unit{characters[i], graphemePartOf(characters[i]), i + 1};
    };
    return clusterEnd(unitOf(at), characters.size(), unitOf);
}
