// Every built-in theme seen through the real executable: each run writes its
// window to a PNG, which is decoded with libpng and read pixel by pixel for
// the window background and the shaded "Refresh" button.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/xserver.h"

namespace {

// ---- What each theme must show ---------------------------------------------------

// The soft colours are the surface lightened by 7 % (top row of a box) and
// darkened by 5 % (bottom row), worked out by hand from the palette.
struct ThemeLook {
    const char* name;
    std::uint32_t background;
    std::uint32_t surface;
    std::uint32_t softTop;
    std::uint32_t softBottom;
    std::uint32_t foreground;
};

constexpr ThemeLook themes[] = {
    {"github-dark", 0x0d1117, 0x161b22, 0x262b31, 0x151a20, 0xe6edf3},
    {"one-dark", 0x282c34, 0x21252b, 0x31343a, 0x1f2329, 0xabb2bf},
    {"dracula", 0x282a36, 0x343746, 0x424553, 0x313443, 0xf8f8f2},
    {"monokai", 0x272822, 0x3e3d31, 0x4c4b3f, 0x3b3a2f, 0xf8f8f2},
    {"tokyo-night", 0x1a1b26, 0x24283b, 0x333749, 0x222638, 0xc0caf5},
    {"catppuccin-mocha", 0x1e1e2e, 0x313244, 0x3f4051, 0x2f3041, 0xcdd6f4},
    {"nord", 0x2e3440, 0x3b4252, 0x494f5e, 0x383f4e, 0xeceff4},
    {"solarized-dark", 0x002b36, 0x073642, 0x18444f, 0x07333f, 0x93a1a1},
    {"gruvbox-dark", 0x282828, 0x3c3836, 0x4a4644, 0x393533, 0xebdbb2},
    {"github-light", 0xffffff, 0xf6f8fa, 0xf7f8fa, 0xeaecee, 0x1f2328},
    {"catppuccin-latte", 0xeff1f5, 0xe6e9ef, 0xe8ebf0, 0xdbdde3, 0x4c4f69},
    {"solarized-light", 0xfdf6e3, 0xeee8d5, 0xefead8, 0xe2dcca, 0x586e75},
};

// The "Refresh" button: 120 x 34 at (150, 545), so its inside rows run from
// 546 to 577 (545 and 578 carry the edge band). Columns 160 and 255 lie
// between the rounded corners and clear of the centred caption.
constexpr int buttonLeft = 150;
constexpr int buttonTop = 545;
constexpr int firstInsideRow = 546;
constexpr int middleRow = 562;
constexpr int lastInsideRow = 577;
constexpr int insideColumns[] = {160, 255};
constexpr int belowButtonRow = 582;  // inside the drop shadow, which is moved 6 down
constexpr int captionLeft = 185, captionRight = 235;  // "Refresh" is about 42 pixels wide

// Rows of the gradient worked out by hand: box row k of 34 has the colour
// top + (bottom - top) * k / 33, rounded half away from zero, per channel.
struct GradientRows {
    const char* name;
    std::uint32_t row546;  // k = 1
    std::uint32_t row562;  // k = 17
    std::uint32_t row577;  // k = 32
};

constexpr GradientRows handWorkedRows[] = {
    // (73,79,94) .. (56,63,78)
    {"nord", 0x484f5e, 0x404756, 0x393f4e},
    // (66,69,83) .. (49,52,67)
    {"dracula", 0x414453, 0x393c4b, 0x323543},
    // (247,248,250) .. (234,236,238): the blue bottom is 250 - 12.5 = 237.5,
    // which rounds up; taking 250 * 0.95 instead lands just below and gives 237.
    {"github-light", 0xf7f8fa, 0xf0f2f4, 0xeaecee},
};

// ---- Running graytop and reading its picture ---------------------------------------

struct ThemeRun {
    ThemeRun(std::string theme_, std::string fileName_, std::vector<std::string> extraEnv_ = {})
        : theme(std::move(theme_)),
          extraEnv(std::move(extraEnv_)),
          fileName(std::move(fileName_)) {}
    std::string theme;
    std::vector<std::string> extraEnv;
    std::string fileName;  // without ".png"
    std::vector<std::string> extraArgs;
    unsigned width = 960, height = 680;
    std::string path;
    XServer server;
    Child child;
    ChildResult result;
    Picture picture;
};

// Every run gets an Xvfb of its own: graytop always opens its window at
// (20, 20), so runs sharing one server would cover each other, and what an
// obscured window reads back is undefined. All servers and children start
// before the first wait, so the two-second settle delays overlap.
void runAll(std::vector<ThemeRun>& runs) {
    const std::string dir = makeScratchDir("graytop-themes");
    for (ThemeRun& run : runs) {
        std::string error;
        ASSERT_TRUE(startXServer(24, run.server, error, 1000, 720)) << error;
        run.path = dir + "/" + run.fileName + ".png";
        std::vector<std::string> env = {"DISPLAY=" + run.server.name};
        env.insert(env.end(), run.extraEnv.begin(), run.extraEnv.end());
        std::vector<std::string> argv = {GRAYTOP_EXE, "--theme", run.theme, "--screenshot",
                                         run.path};
        argv.insert(argv.end(), run.extraArgs.begin(), run.extraArgs.end());
        ASSERT_TRUE(startChild(argv, baseEnvironment(env), run.child));
    }
    for (ThemeRun& run : runs) {
        run.result = waitChild(run.child, 30);
        stopXServer(run.server);
    }
    for (ThemeRun& run : runs) {
        SCOPED_TRACE(run.theme);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::string error;
        ASSERT_TRUE(decodePng(run.path, run.picture, error)) << error;
        ASSERT_EQ(run.picture.width, run.width);
        ASSERT_EQ(run.picture.height, run.height);
    }
}

int channel(std::uint32_t c, int shift) { return int(c >> shift) & 0xff; }

// WCAG contrast of two picture pixels, 1 to 21.
double contrast(std::uint32_t a, std::uint32_t b) {
    auto luminance = [](std::uint32_t c) {
        double sum = 0;
        const double weight[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double v = channel(c, 16 - 8 * i) / 255.0;
            sum += weight[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool captionDrawn(const Picture& p, std::uint32_t text) {
    for (int y = buttonTop + 8; y < buttonTop + 27; ++y)
        for (int x = captionLeft; x <= captionRight; ++x)
            if (p.at(x, y) == text) return true;
    return false;
}

// ---- Tests ----------------------------------------------------------------------------------

TEST(ThemedScreenshot, EveryThemeShowsItsBackgroundAndAShadedButton) {
    std::vector<ThemeRun> runs;
    for (const ThemeLook& look : themes) runs.emplace_back(look.name, look.name);
    runAll(runs);
    if (HasFatalFailure()) return;

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ThemeLook& look = themes[i];
        const Picture& p = runs[i].picture;
        SCOPED_TRACE(look.name);

        // Window corners and the empty space right of the buttons.
        for (auto [x, y] : {std::pair{1, 1}, {958, 1}, {1, 678}, {958, 678}, {700, 560}})
            EXPECT_EQ(p.at(x, y), look.background) << x << "," << y;
        // The corner pixel lies outside the rounded outline, and the shadow
        // there, 5.5 pixels above its own box, stays below one alpha step.
        EXPECT_EQ(p.at(buttonLeft, buttonTop), look.background);

        for (int x : insideColumns) {
            SCOPED_TRACE("column " + std::to_string(x));
            const std::uint32_t first = p.at(x, firstInsideRow);
            const std::uint32_t last = p.at(x, lastInsideRow);
            for (int shift : {16, 8, 0}) {
                // One row into the box: at most one step short of the top colour.
                EXPECT_LE(channel(look.softTop, shift) - channel(first, shift), 1);
                EXPECT_GE(channel(look.softTop, shift) - channel(first, shift), 0);
                EXPECT_LE(channel(last, shift) - channel(look.softBottom, shift), 1);
                EXPECT_GE(channel(last, shift) - channel(look.softBottom, shift), 0);
                // Strictly between the two halfway down: a gradient, not a fill.
                const int middle = channel(p.at(x, middleRow), shift);
                EXPECT_LT(middle, channel(look.softTop, shift));
                EXPECT_GT(middle, channel(look.softBottom, shift));
            }
            EXPECT_NE(p.at(x, middleRow), look.surface);
            // Never lighter further down, and the same in both columns.
            for (int y = firstInsideRow + 1; y <= lastInsideRow; ++y) {
                for (int shift : {16, 8, 0})
                    EXPECT_LE(channel(p.at(x, y), shift), channel(p.at(x, y - 1), shift))
                        << "row " << y;
                EXPECT_EQ(p.at(x, y), p.at(insideColumns[0], y)) << "row " << y;
            }
        }
        // The drop shadow darkens the background under the box.
        const std::uint32_t shadow = p.at(insideColumns[0], belowButtonRow);
        EXPECT_NE(shadow, look.background);
        for (int shift : {16, 8, 0})
            EXPECT_LE(channel(shadow, shift), channel(look.background, shift));
        // The caption is drawn over the shaded box in the theme's text colour.
        EXPECT_TRUE(captionDrawn(p, look.foreground));
    }

    for (const GradientRows& rows : handWorkedRows) {
        SCOPED_TRACE(rows.name);
        std::size_t i = 0;
        while (runs[i].theme != rows.name) ++i;
        const Picture& p = runs[i].picture;
        for (int x : insideColumns) {
            EXPECT_EQ(p.at(x, firstInsideRow), rows.row546)
                << std::hex << p.at(x, firstInsideRow);
            EXPECT_EQ(p.at(x, middleRow), rows.row562) << std::hex << p.at(x, middleRow);
            EXPECT_EQ(p.at(x, lastInsideRow), rows.row577) << std::hex << p.at(x, lastInsideRow);
        }
    }
}

TEST(ThemedScreenshot, RoundedOffFillsTheButtonFlatInTheSurfaceColour) {
    const ThemeLook flatThemes[] = {themes[6], themes[9]};  // nord, github-light
    std::vector<ThemeRun> runs;
    for (const char* value : {"off", "0"})
        for (const ThemeLook& look : flatThemes)
            runs.emplace_back(look.name, std::string(look.name) + "-rounded-" + value,
                              std::vector<std::string>{std::string("VELLUMTK_ROUNDED=") + value});
    runAll(runs);
    if (HasFatalFailure()) return;

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ThemeLook& look = flatThemes[i % 2];
        const Picture& p = runs[i].picture;
        SCOPED_TRACE(std::string(look.name) + " " + runs[i].extraEnv[0]);
        EXPECT_EQ(p.at(1, 1), look.background);
        // A drawn outline in the text colour along the top edge, and no
        // shadow below the box.
        EXPECT_EQ(p.at(160, buttonTop), look.foreground);
        EXPECT_EQ(p.at(160, belowButtonRow), look.background);
        for (int x : insideColumns)
            for (int y = buttonTop + 1; y <= buttonTop + 33; ++y)
                EXPECT_EQ(p.at(x, y), look.surface) << x << "," << y;
        EXPECT_TRUE(captionDrawn(p, look.foreground));
    }
}

}  // namespace

// At 960x400 the ten rows do not fit: the first, selected row, the second,
// and the scroll bar's thumb (at the top) over its track, read from the picture.
TEST(ThemedScreenshot, SelectionAndScrollThumbStandOutInEveryTheme) {
    constexpr int cellX = 90;  // inside the PID cell, right of the short numbers
    constexpr int selectedY = 100, secondY = 118;
    constexpr int barX = 930, thumbY = 150, trackY = 240;
    std::vector<ThemeRun> runs;
    for (const ThemeLook& look : themes) {
        ThemeRun& run = runs.emplace_back(look.name, std::string(look.name) + "-short");
        run.extraArgs = {"--geometry", "960x400"};
        run.height = 400;
    }
    runAll(runs);
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(themes[i].name);
        const Picture& p = runs[i].picture;
        EXPECT_EQ(p.at(cellX, secondY), themes[i].surface);
        EXPECT_EQ(p.at(barX, trackY), themes[i].surface);
        EXPECT_GE(contrast(p.at(cellX, selectedY), p.at(cellX, secondY)), 1.25)
            << std::hex << p.at(cellX, selectedY);
        EXPECT_GE(contrast(p.at(barX, thumbY), p.at(barX, trackY)), 1.5)
            << std::hex << p.at(barX, thumbY);
    }
}
