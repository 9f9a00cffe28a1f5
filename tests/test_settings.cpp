// The toolkit's rounded-look setting and how a theme switches it on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/themes.h"
#include "toolkit/settings.h"

namespace {

// VELLUMTK_ROUNDED for one block, restored afterwards.
class RoundedEnv {
public:
    // The old value is copied into a string before the variable changes, because setenv or
    // unsetenv may invalidate the pointer getenv returned. A null value unsets the variable, while
    // "" sets it to an empty string.
    explicit RoundedEnv(const char* value) {
        if (const char* old = std::getenv("VELLUMTK_ROUNDED")) old_ = old;
        if (value != nullptr) {
            setenv("VELLUMTK_ROUNDED", value, 1);
        } else {
            unsetenv("VELLUMTK_ROUNDED");
        }
    }
    ~RoundedEnv() {
        if (old_) {
            setenv("VELLUMTK_ROUNDED", old_->c_str(), 1);
        } else {
            unsetenv("VELLUMTK_ROUNDED");
        }
    }
    // A copy would put the old value back a second time, possibly in the middle of a later case.
    RoundedEnv(const RoundedEnv&) = delete;
    RoundedEnv& operator=(const RoundedEnv&) = delete;

private:
    // Empty when the variable was unset at construction, which the destructor keeps apart from a
    // variable set to "".
    std::optional<std::string> old_;
};

// The name must be one find_theme knows, since its result is dereferenced unchecked.
const Theme& themeNamed(const char* name) { return builtin_themes[*find_theme(name)]; }

}  // namespace

// Only the exact values "off" and "0" switch an enabled look off: "OFF", "00" and "off " with its
// trailing space leave it active. No value switches a disabled look on.
TEST(Settings, RoundedActiveFollowsEnabledAndTheVariableAtEveryCall) {
    struct Case {
        bool enabled;
        const char* value;  // null: unset
        bool active;
    };
    // clang-format off
    const Case cases[] = {
        {false, nullptr, false}, {false, "1", false},  {false, "on", false},
        {true, nullptr, true},   {true, "off", false}, {true, "0", false},
        {true, "OFF", true},     {true, "no", true},   {true, "1", true},
        {true, "", true},        {true, "00", true},   {true, "off ", true},
    };
    // clang-format on
    RoundedLook saved = roundedLook();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled ? "enabled" : "disabled") + " VELLUMTK_ROUNDED=" +
                     (c.value ? std::string("'") + c.value + "'" : "(unset)"));
        roundedLook().enabled = c.enabled;
        // Destroyed at the end of each pass, so every case starts from the variable's original
        // state.
        RoundedEnv env(c.value);
        EXPECT_EQ(roundedActive(), c.active);
    }
    roundedLook() = saved;
}

TEST(Settings, ApplyRoundedLookForDarkLightAndNoTheme) {
    struct Case {
        const char* theme;  // null: no theme
        const char* rounded;
        bool enabled;
        double shadow;
        Rgb backdrop;
    };
    const Case cases[] = {
        {"nord", nullptr, true, 0.45, {0x2e, 0x34, 0x40}},
        {"github-light", nullptr, true, 0.18, {0xff, 0xff, 0xff}},
        {"solarized-light", "", true, 0.18, {0xfd, 0xf6, 0xe3}},
        {"gruvbox-dark", "OFF", true, 0.45, {0x28, 0x28, 0x28}},
        {"dracula", "off", false, 0.0, {}},
        {"catppuccin-latte", "0", false, 0.0, {}},
        {nullptr, nullptr, false, 0.0, {}},
        {nullptr, "1", false, 0.0, {}},
    };
    RoundedLook saved = roundedLook();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "(no theme)") +
                     " VELLUMTK_ROUNDED=" + (c.rounded ? c.rounded : "(unset)"));
        // Starting from defaults keeps one case from passing on another's values: dracula with
        // "off" expects shadow 0.0 right after gruvbox-dark left 0.45.
        roundedLook() = RoundedLook{};
        // Must precede apply_rounded_look, whose expected result depends on the variable.
        RoundedEnv env(c.rounded);
        apply_rounded_look(c.theme ? &themeNamed(c.theme) : nullptr);
        const RoundedLook& look = roundedLook();
        EXPECT_EQ(look.enabled, c.enabled);
        EXPECT_EQ(look.shadowStrength, c.shadow);
        EXPECT_EQ(look.backdropColor, c.backdrop);
        EXPECT_EQ(roundedActive(), c.enabled);
    }
    roundedLook() = saved;
}
