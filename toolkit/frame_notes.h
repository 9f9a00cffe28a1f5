// The noting side of the frame's paint record (frame_paint.h). Only the
// drawing module (drawing.h) notes, right where it sends each request; the
// rest of the program cannot name these (drawing_rule.h). Tests of the
// record itself note directly.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The box x0..x1, y0..y1 (right and bottom edges excluded) now holds pixel.
void paintedSolid(Drawable drawable, int x0, int y0, int x1, int y1, unsigned long pixel);
// Something was drawn somewhere within the box; its pixels are not known.
void paintedUnknown(Drawable drawable, int x0, int y0, int x1, int y1);
// Text of the given advance width drawn with font at (x, baseline): unknown
// over every pixel its glyphs' ink can reach.
void paintedText(Drawable drawable, const XFontStruct* font, int x, int baseline, int width);
// Text of outline glyphs whose ink lies within the box x0..x1, y0..y1
// (right and bottom edges excluded): unknown there, its edges blended.
void paintedTextInk(Drawable drawable, int x0, int y0, int x1, int y1);
// The width x height pixel values at (x, y) were put there.
void paintedImage(Drawable drawable, int x, int y, int width, int height,
                  const std::uint32_t* pixels);
