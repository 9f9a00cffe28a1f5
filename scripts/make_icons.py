#!/usr/bin/env python3
"""Renders data/graytop.svg into the icons that come from it: the 48x48 PNG
of the icon theme (data/graytop.png) and the 16, 32 and 48 pixel ARGB images
that the binary carries for its window (app/app_icon_pixels.cpp).

Run it after changing the SVG; it needs rsvg-convert (librsvg2-bin).
usage: scripts/make_icons.py"""
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SVG = os.path.join(ROOT, "data", "graytop.svg")
PNG = os.path.join(ROOT, "data", "graytop.png")
CPP = os.path.join(ROOT, "app", "app_icon_pixels.cpp")
SIZES = (16, 32, 48)


def render(size):
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), SVG],
                          check=True, stdout=subprocess.PIPE).stdout


def rgba_rows(png):
    """The rows of an 8-bit RGBA PNG as bytes, filters undone."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                sys.exit("make_icons: rsvg-convert gave no 8-bit RGBA PNG")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def argb_words(rows):
    words = []
    for row in rows:
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            words.append((a << 24) | (r << 16) | (g << 8) | b)
    return words


def main():
    with open(PNG, "wb") as f:
        f.write(render(48))
    out = ["// Made by scripts/make_icons.py from data/graytop.svg: edit the SVG, then run it.",
           "// clang-format off",
           '#include "app/app_icon.h"', "", "#include <cstdint>", "", "namespace {", ""]
    for size in SIZES:
        width, height, rows = rgba_rows(render(size))
        words = argb_words(rows)
        out.append(f"constexpr std::uint32_t icon{size}[{width * height}] = {{")
        for i in range(0, len(words), 6):
            out.append("    " + " ".join(f"0x{w:08x}," for w in words[i:i + 6]))
        out += ["};", ""]
    out += ["}  // namespace", "",
            "const WindowIcon app_icons[app_icon_count] = {"]
    out += [f"    {{{s}, {s}, icon{s}}}," for s in SIZES]
    out += ["};", ""]
    with open(CPP, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
