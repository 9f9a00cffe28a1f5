/*
 * Keeps the selected theme and answers slot lookups with a bounds-checked fallback.
 */
#include "toolkit/theme.h"

const Theme* toolkit_theme = nullptr;

Rgb themeColorOr(int slot, Rgb fallback) {
    if (toolkit_theme == nullptr || slot < 0 || slot >= themeSlotCount) return fallback;
    return toolkit_theme->colors[slot];
}
