// Colours and the selected colour theme, as the toolkit reads them.
// The shell owns the table of built-in themes; the toolkit only sees the
// record and the pointer to the selected one.
#pragma once

#include <cstdint>
#include <span>

struct Rgb {
    int red = 0;  // 0..255
    int green = 0;
    int blue = 0;
};

inline bool operator==(const Rgb& a, const Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Palette slots of a theme, by role.
enum ThemeSlot : int {
    slotBackground = 0,
    slotForeground = 1,
    slotSurface = 2,
    slotAccent = 3,
    slotSelection = 4,
    slotBorder = 5,
    slotMuted = 6,
    slotGreen = 7,
    slotYellow = 8,
    slotRed = 9,
    slotPalette0 = 10,
    themeSlotCount = 18,
};

struct Theme {
    const char* name;
    const char* title;
    const char* description;
    std::uint8_t dark;
    Rgb colors[themeSlotCount];
};

// The selected theme, or null when none is; set once by the option parser
// before any widget exists.
extern const Theme* toolkit_theme;

// A slot of toolkit_theme, or fallback when no theme is selected.
Rgb themeColorOr(int slot, Rgb fallback);

// --- telling colours apart ---------------------------------------------------
// WCAG relative luminance, 0 (black) to 1 (white), and the contrast ratio of
// two colours, 1 (same luminance) to 21.
double relativeLuminance(Rgb c);
double contrastRatio(Rgb a, Rgb b);

// from moved the share t of the way to `to`, each channel rounded half away
// from zero.
Rgb mixRgb(Rgb from, Rgb to, double t);

// The contrast at which a highlight (a selected row, a menu's item) can be
// told from the ground it stands on.
constexpr double distinctHighlightContrast = 1.25;

// A highlight that reaches the contrast ratio against every colour of
// grounds: own where it does; else base mixed toward accent in fortieths just
// far enough, or where the accent cannot get there, toward black (a light
// base) or white (a dark one); base itself when neither gets there.
Rgb distinctHighlight(Rgb own, Rgb base, Rgb accent, std::span<const Rgb> grounds,
                      double ratio = distinctHighlightContrast);

// Text to be read on ground (a contrast of 4.5, WCAG's normal text): text
// itself where it reads; else moved toward black (a light ground) or white
// (a dark one) in fortieths just far enough.
constexpr double readableTextContrast = 4.5;
Rgb readableOn(Rgb text, Rgb ground, double ratio = readableTextContrast);
