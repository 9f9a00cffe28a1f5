// Outline faces, drawn through Xft: the window's font above scale 1, at the
// pixel size the scale asks, and at any scale the faces fontconfig falls
// back to for a character the window's font lacks.
//
// Such a font is handed around as the XFontStruct every font is (a style's
// font, textWidth's and drawString's argument): one that holds the face's
// ascent, descent and bounds, which lines are laid out by, a fid of its own
// for the width cache, and no core glyphs, so that no core request ever
// names it. drawString and textWidth draw and measure it through its face.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

// A font name that begins so names an outline face by the fontconfig
// pattern after it: "xft:monospace:pixelsize=26".
inline constexpr std::string_view outlinePrefix = "xft:";

// The font name of the outline face of family at pixels.
std::string outlineFontName(std::string_view family, double pixels);

// Whether fontconfig has any face for the pattern.
bool outlineFaceExists(Display* display, std::string_view pattern);

// Opens the face that best matches the fontconfig pattern (a name without
// the prefix) and the XFontStruct that stands for it; null when fontconfig
// has no face at all. Not cached: loadFont keeps what it opens.
XFontStruct* openOutlineFont(Display* display, std::string_view pattern);

// The face behind font; null for a core font (and for none).
XftFont* outlineFace(const XFontStruct* font);

// The display a font was loaded on: loadFont notes its core fonts there,
// and openOutlineFont its own. Null for a font loaded elsewhere, which then
// has no fallback faces.
void noteFontDisplay(const XFontStruct* font, Display* display);
Display* fontDisplay(const XFontStruct* font);

// The pixel size of font's text: an outline font's, or a core font's
// ascent plus descent.
double fontPixels(const XFontStruct* font);

// The face that draws character c where font lacks it, at font's pixel
// size: one opened for an earlier character, or the first face of
// fontconfig's sorted fallbacks that has c, opened and kept. Null when no
// installed face has c (remembered), when the bound on faces is reached, or
// when font's display is unknown.
XftFont* fallbackFace(const XFontStruct* font, char32_t c);

// Fallback faces opened so far, over every size and display, and their bound
// per size.
std::size_t fallbackFaceCount();
inline constexpr std::size_t fallbackFacesPerSize = 8;
