#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "expected_texts.h"
#include "shell/themes.h"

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
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
    return buf;
}

}  // namespace

TEST(Themes, TableCellsMatchThePalettes) {
    struct Cell {
        const char* theme;
        int slot;
        const char* color;
    };
    const Cell cells[] = {
        {"github-dark", 0, "#0d1117"},      {"github-dark", 17, "#f778ba"},
        {"one-dark", 6, "#828997"},         {"dracula", 4, "#44475a"},
        {"monokai", 5, "#75715e"},          {"tokyo-night", 15, "#7dcfff"},
        {"catppuccin-mocha", 10, "#89b4fa"}, {"catppuccin-mocha", 3, "#cba6f7"},
        {"nord", 0, "#2e3440"},             {"nord", 1, "#eceff4"},
        {"solarized-dark", 4, "#073642"},   {"gruvbox-dark", 16, "#fe8019"},
        {"github-light", 2, "#f6f8fa"},     {"catppuccin-latte", 7, "#2f8a20"},
        {"catppuccin-latte", 10, "#1e66f5"}, {"solarized-light", 0, "#fdf6e3"},
        {"solarized-light", 14, "#6c71c4"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::string(c.theme) + " slot " + std::to_string(c.slot));
        std::optional<int> i = find_theme(c.theme);
        ASSERT_TRUE(i.has_value());
        EXPECT_EQ(hex(builtin_themes[*i].colors[c.slot]), c.color);
    }
}

TEST(Themes, RepeatedSlotsAndDarkFlags) {
    for (int i = 0; i < builtin_theme_count; ++i) {
        const Theme& t = builtin_themes[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.dark, i < 9 ? 1 : 0);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(hex(t.colors[11 + s]), hex(t.colors[7 + s]));
        bool catppuccin = std::string(t.name).starts_with("catppuccin-");
        EXPECT_EQ(hex(t.colors[10]) == hex(t.colors[3]), !catppuccin);
    }
}

TEST(Themes, ListIsTheHeaderAndOneLinePerThemeInOrder) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    print_theme_list(f);
    std::rewind(f);
    std::string text;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(text, themeList);
}

TEST(Themes, ColorOrFollowsTheSelection) {
    const Rgb fallback{1, 2, 3};
    toolkit_theme = nullptr;
    EXPECT_EQ(hex(theme_color_or(slotSurface, fallback)), "#010203");
    toolkit_theme = &builtin_themes[*find_theme("github-light")];
    EXPECT_EQ(hex(theme_color_or(slotSurface, fallback)), "#f6f8fa");
    EXPECT_EQ(hex(theme_color_or(slotMuted, fallback)), "#59636e");
    toolkit_theme = nullptr;
}
