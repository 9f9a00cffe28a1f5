// Decoding UTF-8 one sequence at a time, strictly: what the window draws and
// what the terminal is sent both start from the same reading of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One step of decoding: the code point found and how many bytes it took. A
// byte that does not begin a valid sequence (a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF, a sequence cut off at
// the end of the text) is invalid and takes exactly that one byte, so the
// caller can go on with the next.
struct Utf8Step {
    char32_t codePoint = 0xFFFD;  // U+FFFD when invalid
    std::size_t length = 1;
    bool valid = false;
};

// Decodes the sequence that begins at text[at]; at must be inside text.
Utf8Step decodeUtf8(std::string_view text, std::size_t at);

// Appends the UTF-8 sequence of code point c; a surrogate or a value past
// U+10FFFF appends nothing.
void appendUtf8(std::string& out, char32_t c);
