// Colours and the selected colour theme, as the toolkit reads them.
// The shell owns the table of built-in themes; the toolkit only sees the
// record and the pointer to the selected one.
#pragma once

#include <cstdint>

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
