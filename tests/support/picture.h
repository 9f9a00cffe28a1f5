// PNG files read back with libpng, for tests of what graytop writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded picture: 8-bit RGB, row by row.
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    // The pixel at (x, y) as 0xRRGGBB.
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &rgb[(std::size_t(y) * width + unsigned(x)) * 3];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
};

// Reads the PNG file at path into out; false with libpng's message otherwise.
bool decodePng(const std::string& path, Picture& out, std::string& error);
