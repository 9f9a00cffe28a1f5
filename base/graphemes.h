// What the user sees as one character: a grapheme cluster, a letter with the
// marks that follow it, an emoji with its modifiers and the ones a joiner
// ties to it, a flag's two regional indicators. The rules are Unicode's
// extended grapheme clusters (UAX #29) over strict UTF-8 decoding, in which
// a byte outside valid UTF-8 stands alone, as a control does.
#pragma once

#include <cstddef>
#include <string_view>

// How a character takes part in a cluster (its Grapheme_Cluster_Break).
enum class GraphemePart : unsigned char {
    other,        // begins a cluster
    control,      // stands alone: controls, separators, most format characters
    extend,       // joins the one before: marks, variation selectors, emoji modifiers
    spacingMark,  // joins the one before, with an advance of its own
    prepend,      // joins the one after
    joiner,       // U+200D, which also joins an emoji after it to one before
    regional,     // a regional indicator, two of which make one flag
    hangulL,      // the Hangul jamo and syllables that make one syllable together
    hangulV,
    hangulT,
    hangulLV,
    hangulLVT,
};

GraphemePart graphemePartOf(char32_t c);

// A nonspacing or enclosing mark: drawn over the character before it, with
// no advance of its own.
bool isNonspacingMark(char32_t c);

// A character that shows nothing unless a font draws it on purpose (Unicode's
// default ignorables: format controls, variation selectors, joiners).
bool isDefaultIgnorable(char32_t c);

// An emoji or other pictograph that a joiner joins to the one before.
bool isExtendedPictographic(char32_t c);

// The byte offset where the cluster that begins at text[at] ends (at <
// text.size()): the next boundary.
std::size_t graphemeEnd(std::string_view text, std::size_t at);
// The same over characters already decoded.
std::size_t graphemeEnd(std::u32string_view characters, std::size_t at);
