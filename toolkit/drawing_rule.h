// Forced ahead of every source file of the program but the drawing module
// (see CMakeLists.txt): the Xlib, Xft and Render drawing functions and the
// paint record's noting calls cannot be named there, so all drawing goes
// through drawing.h, which notes what it paints. The libraries' own
// declarations come first; after them any mention of one of these names
// fails to compile.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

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
#pragma GCC poison XftDrawGlyphs XftDrawString8 XftDrawString16 XftDrawString32
#pragma GCC poison XftDrawStringUtf8 XftDrawStringUtf16 XftDrawCharSpec XftDrawCharFontSpec
#pragma GCC poison XftDrawGlyphSpec XftDrawGlyphFontSpec XftDrawRect
#pragma GCC poison XftGlyphRender XftGlyphSpecRender XftCharSpecRender XftGlyphFontSpecRender
#pragma GCC poison XftCharFontSpecRender XftTextRender8 XftTextRender16 XftTextRender16BE
#pragma GCC poison XftTextRender16LE XftTextRender32 XftTextRender32BE XftTextRender32LE
#pragma GCC poison XftTextRenderUtf8 XftTextRenderUtf16
#pragma GCC poison XRenderComposite XRenderCompositeString8 XRenderCompositeString16
#pragma GCC poison XRenderCompositeString32 XRenderCompositeText8 XRenderCompositeText16
#pragma GCC poison XRenderCompositeText32 XRenderFillRectangle XRenderFillRectangles
#pragma GCC poison XRenderCompositeTrapezoids XRenderCompositeTriangles
#pragma GCC poison XRenderCompositeTriStrip XRenderCompositeTriFan XRenderCompositeDoublePoly
#pragma GCC poison XRenderAddTraps
#pragma GCC poison paintedSolid paintedUnknown paintedText paintedTextInk paintedImage
#endif
