// UTF-8 as the window reads it: the toolkit's decoder against a plain
// reading of the well-formed sequences, the character each one shows
// (itself, "?" for a control or a bad byte), and the character boundaries that the
// entry's caret and the list's cuts step between.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/utf8_reference.h"
#include "toolkit/glyphs.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An exact-size copy, so a read past the end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes);

    std::vector<std::size_t> boundaries;  // every character's first byte, then the size
    std::u32string shown;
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
        FUZZ_CHECK(nextBoundary(text, at) == at + expected.length);
        boundaries.push_back(at);
        shown += character;
        at += expected.length;
    }
    boundaries.push_back(text.size());

    FUZZ_CHECK(characterCount(text) == shown.size());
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
