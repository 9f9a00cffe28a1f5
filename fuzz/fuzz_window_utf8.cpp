// UTF-8 as the window reads it: the toolkit's decoder against a plain
// reading of the well-formed sequences, the character each one shows
// (itself, "?" for a control or a bad byte), and the boundaries between
// what the user sees as one character, which the entry's caret and the
// list's cuts step between: they fall between characters, around every
// control and bad byte, never before a mark or a joiner that follows a
// character, always before a plain character.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/graphemes.h"
#include "base/utf8.h"
#include "fuzz/check.h"
#include "fuzz/utf8_reference.h"
#include "toolkit/glyphs.h"

namespace {

// One character as the reference reads it, and how it takes part in a cluster.
struct Read {
    std::size_t at;
    GraphemePart part;
    bool plain;  // begins a cluster whatever came before, but a prepended character
};

std::vector<Read> readAll(std::string_view text) {
    std::vector<Read> out;
    for (std::size_t at = 0; at < text.size();) {
        const ReferenceStep expected = reference_decode(text, at);
        const Utf8Step step = decodeUtf8(text, at);
        FUZZ_CHECK(step.valid == expected.valid);
        FUZZ_CHECK(step.length == expected.length);
        FUZZ_CHECK(step.codePoint == (expected.valid ? expected.code_point : char32_t(0xFFFD)));
        const char32_t cp = expected.code_point;
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        const char32_t character = expected.valid && !control ? cp : U'?';
        FUZZ_CHECK(shownCharacterAt(text, at) == character);
        const GraphemePart part = expected.valid ? graphemePartOf(cp) : GraphemePart::control;
        const bool plain = part == GraphemePart::other && !isExtendedPictographic(cp);
        out.push_back({at, part, plain});
        at += expected.length;
    }
    return out;
}

bool joinsBefore(GraphemePart p) {
    return p == GraphemePart::extend || p == GraphemePart::spacingMark ||
           p == GraphemePart::joiner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An exact-size copy, so a read past the end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);

    const std::vector<Read> characters = readAll(text);
    std::vector<std::size_t> boundaries{0};  // every cluster's first byte, then the size
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = nextBoundary(text, at);
        FUZZ_CHECK(next > at && next <= text.size());
        boundaries.push_back(at = next);
    }
    auto isBoundary = [&](std::size_t at) {
        return std::binary_search(boundaries.begin(), boundaries.end(), at);
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Read& c = characters[i];
        const GraphemePart before = i > 0 ? characters[i - 1].part : GraphemePart::control;
        if (c.part == GraphemePart::control || before == GraphemePart::control) {
            FUZZ_CHECK(isBoundary(c.at));
        } else if (joinsBefore(c.part)) {
            FUZZ_CHECK(!isBoundary(c.at));
        } else if (c.plain && before != GraphemePart::prepend) {
            FUZZ_CHECK(isBoundary(c.at));
        }
    }
    // Every boundary is one between characters.
    for (std::size_t b : boundaries)
        FUZZ_CHECK(b == text.size() || std::any_of(characters.begin(), characters.end(),
                                                   [&](const Read& c) { return c.at == b; }));

    FUZZ_CHECK(characterCount(text) == boundaries.size() - 1);
    bool ascii = true;
    for (unsigned char c : bytes) ascii &= c < 0x80;
    FUZZ_CHECK(isAscii(text) == ascii);
    for (std::size_t k = 1; k < boundaries.size(); ++k)
        FUZZ_CHECK(previousBoundary(text, boundaries[k]) == boundaries[k - 1]);
    std::size_t k = 0;
    for (std::size_t at = 0; at <= text.size() + 2; ++at) {
        while (k + 1 < boundaries.size() && boundaries[k + 1] <= at) ++k;
        FUZZ_CHECK(boundaryAtOrBefore(text, at) == boundaries[k]);
    }
    return 0;
}
