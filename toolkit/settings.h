// Process-wide toolkit settings: the render mode and the rounded look.
// Both are fixed at start-up (environment, then the option parser) and only
// read afterwards.
#pragma once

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
