// A plain UTF-8 reader for the fuzz targets to hold the decoders to: the
// well-formed byte sequences as the Unicode standard lists them (table 3-7),
// tried one by one. An ill-formed byte counts as one.
#pragma once

#include <cstddef>
#include <string_view>

struct ReferenceStep {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

inline ReferenceStep reference_decode(std::string_view text, std::size_t at) {
    struct Form {
        int length;
        unsigned char low[4], high[4];
    };
    static const Form forms[] = {
        {1, {0x00}, {0x7F}},
        {2, {0xC2, 0x80}, {0xDF, 0xBF}},
        {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
        {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
        {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
        {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
        {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
        {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
        {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const Form& form : forms) {
        if (text.size() - at < std::size_t(form.length)) continue;
        bool fits = true;
        for (int i = 0; i < form.length && fits; ++i) {
            const auto byte = static_cast<unsigned char>(text[at + std::size_t(i)]);
            fits = byte >= form.low[i] && byte <= form.high[i];
        }
        if (!fits) continue;
        const auto lead = static_cast<unsigned char>(text[at]);
        static const unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t value = lead & lead_bits[form.length];
        for (int i = 1; i < form.length; ++i)
            value = value << 6 | (static_cast<unsigned char>(text[at + std::size_t(i)]) & 0x3F);
        return {value, std::size_t(form.length), true};
    }
    return {};
}
