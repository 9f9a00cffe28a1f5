// Process-wide toolkit settings: the render mode, the rounded look and the
// scale. All are fixed at start-up (environment, then the option parser) and
// only read afterwards.
#pragma once

#include <X11/Xlib.h>

#include <string_view>

#include "toolkit/theme.h"

// --- the render mode -----------------------------------------------------------
enum class RenderMode : int {
    immediate = 0,  // every Expose draws the full frame
    dirty = 1,      // an Expose copies back its rectangle from the snapshot
    retained = 2,   // an Expose copies back the whole snapshot
};

// The mode; the first call initialises it from VELLUMTK_RENDER_MODE.
RenderMode& renderMode();

// The mode a word names: "immediate", "dirty", and retained for any other.
RenderMode renderModeNamed(std::string_view word);

// --- the rounded look ----------------------------------------------------------
struct RoundedLook {
    bool enabled = false;
    double largeFactor = 1.1;
    double smallFactor = 0.5;
    double insetFactor = 0.9;
    int baseSize = 16;
    int edgeWidth = 1;
    int shadowOffset = 6;
    int shadowBlur = 16;
    double shadowStrength = 0.0;  // set with the theme: 0.45 dark, 0.18 light
    double lighten = 0.07;
    double darken = 0.05;
    Rgb backdropColor{};  // set with the theme: its background
};

RoundedLook& roundedLook();

// VELLUMTK_ROUNDED is "0" or "off"; the variable is read at every call.
bool roundedSwitchedOff();

// The look is enabled and not switched off.
bool roundedActive();

// --- the scale -----------------------------------------------------------------
// How many times the normal size everything is drawn; 1 until applyScale.
double uiScale();

// v pixels at the scale: the nearest integer, halves away from zero. At
// scale 1, v itself.
int scaled(int v);

// The smallest and largest factor a user can ask for.
constexpr double minScale = 0.5;
constexpr double maxScale = 4.0;

// The whole text a plain decimal number: digits with at most one decimal
// point ("2", "1.25", ".5", "2."), and nothing else: no blank, sign,
// exponent, hexadecimal or trailing text. The same in every locale.
bool parsePlainDecimal(std::string_view text, double& value);

// A factor written as a plain decimal number from minScale to maxScale.
bool parseScale(std::string_view text, double& factor);

// VELLUMTK_SCALE as parseScale reads it; 0 when unset or not a factor.
double scaleFromEnvironment();

// Xft.dpi in the RESOURCE_MANAGER property of display's first screen's root
// window (a plain decimal number above 0 after the blanks that follow the
// colon), divided by 96 and kept within minScale..maxScale; 0 without one.
double scaleFromResources(Display* display);

// The factor of a run: the command line's (0: none), else VELLUMTK_SCALE's,
// else Xft.dpi's, else 1.
double chooseScale(double fromCommandLine, Display* display);

// Sets the scale and scales the rounded look's sizes (base size, edge,
// shadow offset and blur) by it; called once, before anything is drawn.
void applyScale(double factor);
