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

// Starts the record of a frame drawn into drawable: nothing is known yet.
void beginFramePaint(Drawable drawable);
// Ends it; until the next beginFramePaint nothing is known.
void endFramePaint();

// Writes the width x height pixels at (x, y) into out, row by row, as pixel
// values as the drawable holds them, when every one of them is known; false
// otherwise (also outside a frame, for another drawable, or while the record
// is switched off).
bool paintedBackdrop(Drawable drawable, int x, int y, int width, int height, std::uint32_t* out);

// On by default. Off, nothing is ever known, so every soft box reads the
// window back: the path the client-side composition must match pixel for pixel.
bool& framePaintEnabled();
