// Strict UTF-8 decoding: every valid form, and every way a sequence can be
// invalid, taking exactly one byte when it is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace {

// One decoding step in a form the tests can compare and print. The defaulted equality covers all
// three fields, so a correct code point with the wrong length still fails.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
    bool valid;
    bool operator==(const Decoded&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Decoded. The stream goes back to decimal before the length: e acute prints as U+e9/2.
void PrintTo(const Decoded& d, std::ostream* out) {
    *out << "U+" << std::hex << static_cast<unsigned long>(d.codePoint) << std::dec << "/"
         << d.length << (d.valid ? "" : " invalid");
}

std::vector<Decoded> decodeAll(std::string_view text) {
    std::vector<Decoded> out;
    // The loop has no increment of its own: it ends only because each step, valid or not, has a
    // length of at least 1.
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        out.push_back({step.codePoint, step.length, step.valid});
        at += step.length;
    }
    return out;
}

// An invalid step yields the replacement character and takes one byte, so a rejected sequence of
// three bytes appears in the table as three of these.
constexpr Decoded bad{0xFFFD, 1, false};

TEST(DecodeUtf8, TableOfSequences) {
    struct Case {
        const char* what;
        // A std::string rather than a C string, so that a case can hold a NUL byte when built with
        // an explicit length.
        std::string bytes;
        std::vector<Decoded> expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"ascii and NUL", std::string("a\0", 2), {{'a', 1, true}, {0, 1, true}}},
        {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", {{0x80, 2, true}, {0x7FF, 2, true}}},
        {"e acute", "caf\xC3\xA9", {{'c', 1, true}, {'a', 1, true}, {'f', 1, true}, {0xE9, 2, true}}},
        {"three bytes", "\xE0\xA0\x80\xE6\x97\xA5\xEF\xBF\xBF",
         {{0x800, 3, true}, {0x65E5, 3, true}, {0xFFFF, 3, true}}},
        {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {{0x10000, 4, true}, {0x10FFFF, 4, true}}},
        {"stray continuation bytes", "\x80\xBF", {bad, bad}},
        {"overlong two-byte forms", "\xC0\xAF\xC1\xBF", {bad, bad, bad, bad}},
        {"overlong three-byte form", "\xE0\x9F\xBF", {bad, bad, bad}},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", {bad, bad, bad, bad}},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {bad, bad, bad, bad, bad, bad}},
        {"last before surrogates", "\xED\x9F\xBF", {{0xD7FF, 3, true}}},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80", {bad, bad, bad, bad, bad, bad}},
        {"bytes never used", "\xFE\xFF", {bad, bad}},
        {"cut off at the end", "x\xE6\x97", {{'x', 1, true}, bad, bad}},
        {"cut off by a new lead", "\xC3" "A", {bad, {'A', 1, true}}},
        {"cut off inside four", "\xF0\x9F\x98" "z", {bad, bad, bad, {'z', 1, true}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeAll(c.bytes), c.expected);
    }
}

// Every two-byte text decodes without reading past its end and each step
// stays inside the text.
TEST(DecodeUtf8, NeverStepsPastTheText) {
    // The counters are int because an 8-bit one would wrap at 255 and never end the loop.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char bytes[2] = {static_cast<char>(a), static_cast<char>(b)};
            // At size 1 the second byte is still in the array but outside the view: for C3 A9 a
            // step of length 2 would fail the upper bound.
            for (std::size_t size = 1; size <= 2; ++size) {
                const std::string_view text(bytes, size);
                const Utf8Step step = decodeUtf8(text, 0);
                ASSERT_GE(step.length, 1u);
                ASSERT_LE(step.length, size);
                if (!step.valid) {
                    ASSERT_EQ(step.length, 1u);
                }
            }
        }
    }
}

// Every code point encodes to the one sequence that decodes back to it, of
// the length its range takes; surrogates and values past U+10FFFF to none.
TEST(AppendUtf8, EncodesWhatDecodeUtf8Reads) {
    // The range runs one past the last code point, so 0x110000 is tried as well.
    for (char32_t c = 0; c <= 0x10FFFF + 1; ++c) {
        // The leading "x" shows that appending keeps earlier text, and makes the decoder start at
        // offset 1.
        std::string out = "x";
        appendUtf8(out, c);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            ASSERT_EQ(out, "x") << std::hex << static_cast<unsigned long>(c);
            continue;
        }
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(out.size(), 1 + length) << std::hex << static_cast<unsigned long>(c);
        const Utf8Step step = decodeUtf8(out, 1);
        // The parentheses around each braced list keep the macro from splitting its arguments at
        // the inner commas.
        ASSERT_EQ(Decoded({step.codePoint, step.length, step.valid}), Decoded({c, length, true}));
    }
    std::string text;
    for (char32_t c : {U'\u00fc', U'\u00e9', U'\u03a9', U'\u20ac', U'\U0001F600'})
        appendUtf8(text, c);
    EXPECT_EQ(text, "\xc3\xbc\xc3\xa9\xce\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

}  // namespace
