/*
 * Checks the built-in theme table against values written out by hand, and then the functions that
 * read it. Lookup by name gives an index into builtin_themes, so the order of that table is fixed
 * by the expectations as much as its contents are. Colours are mostly compared as "#rrggbb"
 * strings, which makes a failed comparison readable. The contrast tests work on Rgb values
 * directly and ask for ranges where a colour is derived, exact equality where a theme keeps its
 * own. toolkit_theme is shared state: the test that selects a theme clears it again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "expected_texts.h"
#include "shell/themes.h"

// The result is an optional index, so github-dark at 0 still counts as found. Neither case nor a
// trailing space is forgiven.
TEST(Themes, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(find_theme("nord"), 6);
    EXPECT_EQ(find_theme("github-dark"), 0);
    EXPECT_EQ(find_theme("solarized-light"), 11);
    EXPECT_FALSE(find_theme("Nord").has_value());
    EXPECT_FALSE(find_theme("").has_value());
    EXPECT_FALSE(find_theme("nord ").has_value());
}

namespace {

std::string hex(const Rgb& c) {
    // Seven characters and the terminating zero. A channel above 255 would need a third digit and
    // push the end of the string out.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
    return buf;
}

}  // namespace

// The loop is bounded by builtin_theme_count and not by the table here, so a new theme needs its
// row in the same position.
TEST(Themes, NamesAndTitlesInTableOrder) {
    // clang-format off
    const char* const expected[][2] = {
        {"github-dark", "GitHub Dark"},       {"one-dark", "One Dark"},
        {"dracula", "Dracula"},               {"monokai", "Monokai"},
        {"tokyo-night", "Tokyo Night"},       {"catppuccin-mocha", "Catppuccin Mocha"},
        {"nord", "Nord"},                     {"solarized-dark", "Solarized Dark"},
        {"gruvbox-dark", "Gruvbox Dark"},     {"github-light", "GitHub Light"},
        {"catppuccin-latte", "Catppuccin Latte"}, {"solarized-light", "Solarized Light"},
    };
    // clang-format on
    for (int i = 0; i < builtin_theme_count; ++i) {
        EXPECT_STREQ(builtin_themes[i].name, expected[i][0]);
        EXPECT_STREQ(builtin_themes[i].title, expected[i][1]);
    }
}

TEST(Themes, EveryCellMatchesThePalettes) {
    // One line per slot, the themes in table order.
    const char* const slots[themeSlotCount] = {
        "#0d1117 #282c34 #282a36 #272822 #1a1b26 #1e1e2e #2e3440 #002b36 #282828 #ffffff #eff1f5 #fdf6e3",
        "#e6edf3 #abb2bf #f8f8f2 #f8f8f2 #c0caf5 #cdd6f4 #eceff4 #93a1a1 #ebdbb2 #1f2328 #4c4f69 #586e75",
        "#161b22 #21252b #343746 #3e3d31 #24283b #313244 #3b4252 #073642 #3c3836 #f6f8fa #e6e9ef #eee8d5",
        "#2f81f7 #61afef #bd93f9 #66d9ef #7aa2f7 #cba6f7 #88c0d0 #268bd2 #83a598 #0969da #8839ef #268bd2",
        "#1f6feb #3e4451 #44475a #49483e #292e42 #45475a #434c5e #073642 #504945 #ddf4ff #ccd0da #eee8d5",
        "#30363d #4b5263 #44475a #75715e #3b4261 #585b70 #4c566a #586e75 #665c54 #d0d7de #bcc0cc #93a1a1",
        "#8b949e #828997 #6272a4 #a59f85 #9aa5ce #a6adc8 #d8dee9 #839496 #bdae93 #59636e #5c5f77 #657b83",
        "#3fb950 #98c379 #50fa7b #a6e22e #9ece6a #a6e3a1 #a3be8c #859900 #b8bb26 #1a7f37 #2f8a20 #6b7f00",
        "#d29922 #e5c07b #f1fa8c #e6db74 #e0af68 #f9e2af #ebcb8b #b58900 #fabd2f #9a6700 #df8e1d #b58900",
        "#f85149 #e06c75 #ff5555 #f92672 #f7768e #f38ba8 #bf616a #dc322f #fb4934 #cf222e #d20f39 #dc322f",
        "#2f81f7 #61afef #bd93f9 #66d9ef #7aa2f7 #89b4fa #88c0d0 #268bd2 #83a598 #0969da #1e66f5 #268bd2",
        "#3fb950 #98c379 #50fa7b #a6e22e #9ece6a #a6e3a1 #a3be8c #859900 #b8bb26 #1a7f37 #2f8a20 #6b7f00",
        "#d29922 #e5c07b #f1fa8c #e6db74 #e0af68 #f9e2af #ebcb8b #b58900 #fabd2f #9a6700 #df8e1d #b58900",
        "#f85149 #e06c75 #ff5555 #f92672 #f7768e #f38ba8 #bf616a #dc322f #fb4934 #cf222e #d20f39 #dc322f",
        "#bc8cff #c678dd #ff79c6 #ae81ff #bb9af7 #cba6f7 #b48ead #6c71c4 #d3869b #8250df #8839ef #6c71c4",
        "#39c5cf #56b6c2 #8be9fd #a1efe4 #7dcfff #94e2d5 #8fbcbb #2aa198 #8ec07c #1b7c83 #179299 #2aa198",
        "#db6d28 #d19a66 #ffb86c #fd971f #ff9e64 #fab387 #d08770 #cb4b16 #fe8019 #bc4c00 #fe640b #cb4b16",
        "#f778ba #abb2bf #f8f8f2 #f8f8f2 #73daca #f5c2e7 #81a1c1 #d33682 #ebdbb2 #bf3989 #ea76cb #d33682",
    };
    // The palette is stored by theme but listed by slot, so each pass collects one slot across the
    // themes and compares the joined line in one go.
    for (int slot = 0; slot < themeSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        std::string row;
        for (const Theme& t : builtin_themes) {
            // The separator goes in before a colour, and not before the first, so the row ends
            // without a space as the expected lines do.
            if (!row.empty()) row += ' ';
            row += hex(t.colors[slot]);
        }
        EXPECT_EQ(row, slots[slot]);
    }
}

TEST(Themes, RepeatedSlotsAndDarkFlags) {
    for (int i = 0; i < builtin_theme_count; ++i) {
        const Theme& t = builtin_themes[i];
        SCOPED_TRACE(t.name);
        // The dark themes come first, at 0 to 8; github-light at 9 starts the light ones.
        EXPECT_EQ(t.dark, i < 9 ? 1 : 0);
        // Slots 11, 12 and 13 repeat 7, 8 and 9: for nord, 7 and 11 are both #a3be8c.
        for (int s = 0; s < 3; ++s) EXPECT_EQ(hex(t.colors[11 + s]), hex(t.colors[7 + s]));
        bool catppuccin = std::string(t.name).starts_with("catppuccin-");
        // Slot 10 repeats slot 3 except in the two catppuccin themes; mocha has #89b4fa against
        // #cba6f7.
        EXPECT_EQ(hex(t.colors[10]) == hex(t.colors[3]), !catppuccin);
    }
}

TEST(Themes, ListIsTheHeaderAndOneLinePerThemeInOrder) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    print_theme_list(f);
    // The stream was just written, so it has to be repositioned before it can be read.
    std::rewind(f);
    std::string text;
    char buf[512];
    // fread adds no terminating zero, so exactly n bytes are appended; a count of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(text, themeList);
}

TEST(Themes, ColorOrFollowsTheSelection) {
    const Rgb fallback{1, 2, 3};
    // With no theme selected the caller's fallback comes back unchanged, {1, 2, 3} as #010203.
    toolkit_theme = nullptr;
    EXPECT_EQ(hex(theme_color_or(slotSurface, fallback)), "#010203");
    toolkit_theme = &builtin_themes[*find_theme("github-light")];
    EXPECT_EQ(hex(theme_color_or(slotSurface, fallback)), "#f6f8fa");
    EXPECT_EQ(hex(theme_color_or(slotMuted, fallback)), "#59636e");
    // The pointer outlives the test, and later tests in the same process would otherwise see
    // github-light selected.
    toolkit_theme = nullptr;
}

// Where a theme's selection is too close to its surface, the list's selected
// row gets a colour that can be told from the surface and text that reads on
// it; every other theme keeps its own pair, so its pictures do not change.
// The same for the scroll-bar thumb over the surface, at 1.5.
TEST(ListSelection, DerivedOnlyWhereTheThemesOwnIsTooClose) {
    const std::set<std::string> derived_rows = {
        "monokai", "tokyo-night", "nord", "solarized-dark", "github-light", "solarized-light"};
    // Rows and thumbs are judged separately: monokai derives only its row, github-dark only its
    // thumb, nord both.
    const std::set<std::string> derived_thumbs = {
        "github-dark", "dracula", "tokyo-night", "nord", "github-light", "catppuccin-latte"};
    for (const Theme& theme : builtin_themes) {
        SCOPED_TRACE(theme.name);
        const Rgb surface = theme.colors[slotSurface];
        const ListSelectionColors c = list_selection_colors(theme);
        if (derived_rows.count(theme.name) == 0) {
            EXPECT_EQ(c.row, theme.colors[slotSelection]);
            EXPECT_EQ(c.text, theme.colors[slotForeground]);
        } else {
            EXPECT_GE(contrast_ratio(c.row, surface), 1.25);
            // The upper bound catches a row pushed further from the surface than the 1.25
            // threshold calls for.
            EXPECT_LT(contrast_ratio(c.row, surface), 1.35) << "no further than it takes";
            EXPECT_GE(contrast_ratio(c.text, c.row), 4.5);
        }
        const Rgb thumb = scroll_thumb_color(theme);
        if (derived_thumbs.count(theme.name) == 0) {
            EXPECT_EQ(thumb, theme.colors[slotBorder]);
        } else {
            EXPECT_GE(contrast_ratio(thumb, surface), 1.5);
            EXPECT_LT(contrast_ratio(thumb, surface), 1.6) << "no further than it takes";
        }
    }
    // Black has luminance 0 and white 1, so the ratio is 1.05 / 0.05 = 21.
    EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0}, {255, 255, 255}), 21.0);
    // The faded row of a list without the focus (ground, row, faded):
    // halfway where that is seen (github-dark, no theme), nearer the row
    // where it is not (nord's, at 1.26, only the row itself reaches 1.25),
    // and halfway for a row that is not seen itself.
    struct Fade {
        Rgb ground, row, faded;
    };
    // Halfway rounds a half up: in the first case red is (22 + 31) / 2 = 26.5, giving 27 or 0x1b,
    // and blue (34 + 235) / 2 = 134.5, giving 0x87.
    for (const Fade& f : {Fade{{0x16, 0x1b, 0x22}, {0x1f, 0x6f, 0xeb}, {0x1b, 0x45, 0x87}},
                          Fade{{255, 255, 255}, {180, 205, 240}, {218, 230, 248}},
                          Fade{{0x3b, 0x42, 0x52}, {0x45, 0x52, 0x62}, {0x45, 0x52, 0x62}},
                          Fade{{100, 100, 100}, {104, 104, 104}, {102, 102, 102}}})
        EXPECT_EQ(unfocused_selection_color(f.ground, f.row), f.faded);
    // Equal colours give the lowest possible ratio.
    EXPECT_DOUBLE_EQ(contrast_ratio({10, 20, 30}, {10, 20, 30}), 1.0);
}
