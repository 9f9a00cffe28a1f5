// What the current frame has painted into its window, as far as the toolkit
// knows it: solid fills (the window cleared to its background, a widget's
// fill), images it put itself (soft boxes), and areas whose pixels it does
// not know (text, lines). A soft box whose backdrop is wholly known from
// these is composed on the client instead of reading the window back.
//
// The record is kept only between beginFramePaint and endFramePaint. Inside
// that bracket every drawing request into the frame's drawable must be noted
// (a text or line as unknown, at least over what it can touch): a request
// that is not noted would leave the record believing in pixels that have
// changed. Outside the bracket nothing is known and every soft box reads back.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// Starts the record of a frame drawn into drawable: nothing is known yet.
void beginFramePaint(Drawable drawable);
// Ends it; until the next beginFramePaint nothing is known.
void endFramePaint();

// The box x0..x1, y0..y1 (right and bottom edges excluded) now holds pixel.
void paintedSolid(Drawable drawable, int x0, int y0, int x1, int y1, unsigned long pixel);
// Something was drawn somewhere within the box; its pixels are not known.
void paintedUnknown(Drawable drawable, int x0, int y0, int x1, int y1);
// Text of the given advance width drawn with font at (x, baseline): unknown
// over every pixel its glyphs' ink can reach.
void paintedText(Drawable drawable, const XFontStruct* font, int x, int baseline, int width);
// The width x height pixel values at (x, y) were put there.
void paintedImage(Drawable drawable, int x, int y, int width, int height,
                  const std::uint32_t* pixels);

// Writes the width x height pixels at (x, y) into out, row by row, as
// pixel values as the drawable holds them, when every one of them is known; false otherwise (also
// outside a frame, for another drawable, or while the record is switched off).
bool paintedBackdrop(Drawable drawable, int x, int y, int width, int height, std::uint32_t* out);

// On by default. Off, nothing is ever known, so every soft box reads the
// window back: the path the client-side composition must match pixel for pixel.
bool& framePaintEnabled();
