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
