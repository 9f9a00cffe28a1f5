// What the current frame has painted into its window, as far as the toolkit
// knows it: solid fills (the window cleared to its background, a widget's
// fill), images it put itself (soft boxes), and areas whose pixels it does
// not know (text, lines). A soft box whose backdrop is wholly known from
// these is composed on the client instead of reading the window back.
//
// The record is kept only between beginFramePaint and endFramePaint. The
// drawing calls (drawing.h) note every request they send into it, so what
// it knows is what the frame drew. Outside the bracket nothing is known and
// every soft box reads back.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// Starts the record of a frame drawn into drawable: nothing is known yet.
void beginFramePaint(Drawable drawable);
// Starts the record of a partial frame: one that draws only inside clip
// (rectangles of drawable), while the rest of drawable keeps the last
// frame's pixels. Until endFramePaint the drawing calls clip every request
// to drawable to these rectangles.
void beginPartialFramePaint(Drawable drawable, std::vector<XRectangle> clip);
// Ends it; until the next beginFramePaint nothing is known. The end of a
// full frame also lets go of what the frames before needed and this one did
// not: the record's buffers shrink, the soft boxes it did not draw go
// (dropStaleSoftBoxes, soft_box.h), and freed memory goes back to the system.
void endFramePaint();

// The rectangles the current partial frame draws into drawable; null in a
// full frame, outside a frame and for another drawable.
const std::vector<XRectangle>* frameClip(Drawable drawable);
// A number that changes with every partial frame begun, so that a GC
// clipped for an earlier one is known to need the new rectangles.
unsigned long frameClipSerial();
// Whether the box x0..x1, y0..y1 (right and bottom edges excluded) meets
// one of clip's rectangles.
bool clipMeets(const std::vector<XRectangle>& clip, int x0, int y0, int x1, int y1);
// Marks with 1, in inside (width x height, row by row), the pixels of the
// area at (x, y) that lie in one of clip's rectangles; the others with 0.
void clipMask(const std::vector<XRectangle>& clip, int x, int y, int width, int height,
              std::vector<unsigned char>& inside);

// Writes the width x height pixels at (x, y) into out, row by row, as pixel
// values as the drawable holds them, when every one of them is known; false
// otherwise (also outside a frame, for another drawable, or while the record
// is switched off). In a partial frame only the pixels inside its rectangles
// must be known, since nothing is drawn elsewhere; the others are given as 0.
bool paintedBackdrop(Drawable drawable, int x, int y, int width, int height, std::uint32_t* out);

// The pixel of the last solid fill that covers the box x0..x1, y0..y1
// (right and bottom edges excluded) whole, when nothing the frame drew after
// it meets the box: the box is then that pixel everywhere (in a partial
// frame, inside its rectangles). False otherwise, and outside a frame. Asks
// nothing of the pixels, so it costs a look at each drawing of the frame.
bool paintedSolidUnder(Drawable drawable, int x0, int y0, int x1, int y1, std::uint32_t& pixel);

// On by default. Off, nothing is ever known, so every soft box reads the
// window back: the path the client-side composition must match pixel for pixel.
bool& framePaintEnabled();
