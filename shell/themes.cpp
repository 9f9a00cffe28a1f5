/*
 * Finds and lists the built-in themes, sets the toolkit's shared rounded look from one, and
 * derives colours for lists and scroll bars. The derived colours start from the theme's own and
 * are judged by contrast against the ground they lie on, with mixing in small steps where a
 * threshold has to be met.
 */
#include "shell/themes.h"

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
    if (theme == nullptr) return;
    if (roundedSwitchedOff()) return;
    RoundedLook& look = roundedLook();
    look.enabled = true;
    look.shadowStrength = theme->dark ? 0.45 : 0.18;
    look.backdropColor = theme->colors[slotBackground];
}

namespace {

constexpr double distinct_thumb = 1.5;
// One step moves a mix by 1/40, or 2.5 percent.
constexpr int mix_steps = 40;

}  // namespace

double contrast_ratio(Rgb a, Rgb b) { return contrastRatio(a, b); }

ListSelectionColors list_selection_colors(const Theme& theme) {
    const Rgb surface = theme.colors[slotSurface];
    const Rgb selection = theme.colors[slotSelection];
    const Rgb foreground = theme.colors[slotForeground];
    const Rgb row =
        distinctHighlight(selection, surface, theme.colors[slotAccent], {&surface, 1});
    // An unchanged row means the theme's own pair is kept, without a readability check on the
    // text.
    if (row == selection) return {selection, foreground};
    // Text as the theme has it where it reads; else pushed away from the row.
    return {row, readableOn(foreground, row)};
}

Rgb unfocused_selection_color(Rgb ground, Rgb row) {
    // Halfway, or as much nearer the row as it takes to be seen on the
    // ground; a row that is not seen there itself only goes halfway.
    const Rgb halfway = mixRgb(ground, row, 0.5);
    if (contrast_ratio(row, ground) < distinctHighlightContrast) return halfway;
    // Starts at 20/40, the halfway mix, then tries 21/40 and so on up to 39/40. The row itself,
    // already known to reach the contrast, is the last resort.
    for (int step = mix_steps / 2; step < mix_steps; ++step) {
        const Rgb faded = mixRgb(ground, row, double(step) / mix_steps);
        if (contrast_ratio(faded, ground) >= distinctHighlightContrast) return faded;
    }
    return row;
}

Rgb scroll_thumb_color(const Theme& theme) {
    const Rgb surface = theme.colors[slotSurface];
    const Rgb border = theme.colors[slotBorder];
    const Rgb foreground = theme.colors[slotForeground];
    Rgb thumb = border;
    // Each mix starts again from the border, not from the previous thumb, so the steps stay even.
    // A border with enough contrast is returned untouched, and the loop ends at 40/40 even if the
    // contrast is never reached.
    for (int step = 1; step <= mix_steps && contrast_ratio(thumb, surface) < distinct_thumb;
         ++step)
        thumb = mixRgb(border, foreground, double(step) / mix_steps);
    return thumb;
}
