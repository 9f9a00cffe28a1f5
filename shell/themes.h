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
