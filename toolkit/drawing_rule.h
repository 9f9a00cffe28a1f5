// Forced ahead of every source file of the program but the drawing module
// (see CMakeLists.txt): the Xlib drawing functions and the paint record's
// noting calls cannot be named there, so all drawing goes through
// drawing.h, which notes what it paints. Xlib's own declarations come first;
// after them any mention of one of these names fails to compile.
#pragma once

#include <X11/Xlib.h>

#ifndef VELLUMTK_DRAWING_MODULE
#pragma GCC poison XFillRectangle XFillRectangles XFillArc XFillArcs XFillPolygon
#pragma GCC poison XDrawRectangle XDrawRectangles XDrawLine XDrawLines XDrawSegments
#pragma GCC poison XDrawArc XDrawArcs XDrawPoint XDrawPoints
#pragma GCC poison XDrawString XDrawString16 XDrawImageString XDrawImageString16
#pragma GCC poison XDrawText XDrawText16 XPutImage XShmPutImage XCopyArea XCopyPlane
#pragma GCC poison XmbDrawString XwcDrawString Xutf8DrawString
#pragma GCC poison XmbDrawImageString XwcDrawImageString Xutf8DrawImageString
#pragma GCC poison XmbDrawText XwcDrawText Xutf8DrawText
#pragma GCC poison XClearArea XClearWindow
#pragma GCC poison paintedSolid paintedUnknown paintedText paintedImage
#endif
