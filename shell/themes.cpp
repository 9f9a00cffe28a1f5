/*
 * Looks up and lists the built-in themes, switches on the toolkit's rounded look, and derives list
 * colours that can be told apart. Row, text and thumb colours start from a theme colour and move
 * toward another in fortieths, stopping at the first mix that reaches its contrast threshold, so
 * colours that already pass are kept. Only apply_rounded_look changes shared state.
 */
#include "shell/themes.h"

#include <algorithm>
#include <cmath>

#include "toolkit/settings.h"

std::optional<int> find_theme(std::string_view name) {
    for (int i = 0; i < builtin_theme_count; ++i) {
        if (name == builtin_themes[i].name) return i;
    }
    return std::nullopt;
}

void print_theme_list(std::FILE* stream) {
    std::fputs("Available themes (--theme <name> or VELLUMTK_THEME=<name>):\n", stream);
    for (const Theme& t : builtin_themes) {
        std::fprintf(stream, "  %-20s %s (%s)\n", t.name, t.description,
                     t.dark ? "dark" : "light");
    }
}

Rgb theme_color_or(int slot, Rgb fallback) { return themeColorOr(slot, fallback); }

void apply_rounded_look(const Theme* theme) {
    // Both early returns leave the look as it was; nothing here switches it off again.
    if (theme == nullptr) return;
    if (roundedSwitchedOff()) return;
    RoundedLook& look = roundedLook();
    look.enabled = true;
    look.shadowStrength = theme->dark ? 0.45 : 0.18;
    look.backdropColor = theme->colors[slotBackground];
}

namespace {

double linear(int component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

Rgb mix(Rgb from, Rgb to, double t) {
    // Rounds to the nearest level: 0 to 255 at one fortieth is 6.375, giving 6.
    auto one = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return {one(from.red, to.red), one(from.green, to.green), one(from.blue, to.blue)};
}

constexpr double distinct_selection = 1.25;
constexpr double distinct_thumb = 1.5;
constexpr double readable_text = 4.5;
constexpr int mix_steps = 40;

}  // namespace

double contrast_ratio(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ListSelectionColors list_selection_colors(const Theme& theme) {
    const Rgb surface = theme.colors[slotSurface];
    const Rgb selection = theme.colors[slotSelection];
    const Rgb foreground = theme.colors[slotForeground];
    if (contrast_ratio(selection, surface) >= distinct_selection) return {selection, foreground};
    // The least accent that shows: the row stays near the surface the text
    // was chosen for.
    const Rgb accent = theme.colors[slotAccent];
    // This direction cannot fail: black against a luminance above 0.5 gives at least 0.55/0.05 =
    // 11, white against 0.5 or less at least 1.05/0.55 = 1.9, both over 1.25.
    const Rgb away = luminance(surface) > 0.5 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    Rgb row = surface;
    // The accent may itself be too close to the surface; the second pass then mixes afresh from
    // the surface.
    for (const Rgb toward : {accent, away}) {
        for (int step = 1; step <= mix_steps && contrast_ratio(row, surface) < distinct_selection;
             ++step)
            row = mix(surface, toward, double(step) / mix_steps);
        if (contrast_ratio(row, surface) >= distinct_selection) break;
    }
    // Text as the theme has it where it reads; else pushed away from the row.
    const Rgb ink = luminance(row) > 0.18 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    // The last step is pure ink, which passes on either side of 0.18: there black gives 0.23/0.05
    // = 4.6 and white 1.05/0.23 = 4.56.
    Rgb text = foreground;
    for (int step = 1; step <= mix_steps && contrast_ratio(text, row) < readable_text; ++step)
        text = mix(foreground, ink, double(step) / mix_steps);
    return {row, text};
}

Rgb unfocused_selection_color(Rgb ground, Rgb row) { return mix(ground, row, 0.5); }

Rgb scroll_thumb_color(const Theme& theme) {
    const Rgb surface = theme.colors[slotSurface];
    const Rgb border = theme.colors[slotBorder];
    const Rgb foreground = theme.colors[slotForeground];
    Rgb thumb = border;
    // If no mix reaches the threshold, the thumb ends as the foreground itself.
    for (int step = 1; step <= mix_steps && contrast_ratio(thumb, surface) < distinct_thumb;
         ++step)
        thumb = mix(border, foreground, double(step) / mix_steps);
    return thumb;
}
