// The twelve built-in colour themes and their selection.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "toolkit/theme.h"

constexpr int builtin_theme_count = 12;
extern const Theme builtin_themes[builtin_theme_count];

// Index of the theme called name (exact, case-sensitive), or none.
std::optional<int> find_theme(std::string_view name);

// The header line and one line per theme, in table order.
void print_theme_list(std::FILE* stream);

// The slot of the selected theme, or fallback without one.
Rgb theme_color_or(int slot, Rgb fallback);

// Switches the toolkit's rounded look on for a theme, unless VELLUMTK_ROUNDED
// is "0" or "off"; does nothing without a theme.
void apply_rounded_look(const Theme* theme);

// WCAG contrast ratio of two colours, 1 (same luminance) to 21.
double contrast_ratio(Rgb a, Rgb b);

// The fill of the list's selected row and the colour of its text.
struct ListSelectionColors {
    Rgb row;
    Rgb text;
};

// The theme's selection and foreground, unless its selection is too close
// to its surface to be seen (a contrast below 1.25): then the accent mixed
// into the surface just far enough to reach a contrast of 1.25 against it,
// and the foreground, moved toward black or white where needed for a
// contrast of 4.5 against that row.
ListSelectionColors list_selection_colors(const Theme& theme);

// The selected row of a list that does not hold the keyboard focus: its
// row colour halfway to the list's ground, or nearer the row where halfway
// would not reach a contrast of 1.25 against the ground (a row that does not
// reach it itself goes halfway). What tells it from the focused one is the
// focused list's outline round the row (list_view.h).
Rgb unfocused_selection_color(Rgb ground, Rgb row);

// The list's scroll-bar thumb over its track (the surface): the theme's
// border, moved toward the foreground just far enough to reach a contrast of
// 1.5 where it is closer.
Rgb scroll_thumb_color(const Theme& theme);
