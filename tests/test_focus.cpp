// The keyboard focus of a window's widgets: one holder at most, and the
// order Tab and Shift+Tab walk, past what cannot take the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/widgets/focus.h"

namespace {

// Four widgets named a..d; "-" in hidden or insensitive marks nothing.
struct Ring {
    Widget w[4];
    // These pointers aim into this Ring's own w, so a copied Ring would still walk the widgets of
    // the one it was copied from.
    std::vector<Widget*> order{&w[0], &w[1], &w[2], &w[3]};
    Ring(const char* focused, const char* hidden, const char* insensitive) {
        for (int i = 0; i < 4; ++i) {
            const char name = char('a' + i);
            // A letter found in focused sets the flag, while one found in hidden or insensitive
            // clears it: hidden "b" leaves only w[1] invisible.
            w[i].focused = std::string(focused).find(name) != std::string::npos;
            w[i].visible = std::string(hidden).find(name) == std::string::npos;
            w[i].sensitive = std::string(insensitive).find(name) == std::string::npos;
        }
    }
    // A null pointer matches no widget and comes back as "none", which lets the case tables spell
    // a missing result as text.
    std::string nameOf(const Widget* p) const {
        for (int i = 0; i < 4; ++i)
            if (p == &w[i]) return std::string(1, char('a' + i));
        return "none";
    }
};

}  // namespace

TEST(Focus, TabAndShiftTabWalkTheOrderPastWhatCannotTakeIt) {
    struct Case {
        const char* what;
        const char *focused, *hidden, *insensitive;
        const char *next, *previous;
    } cases[] = {
        {"from the first", "a", "", "", "b", "d"},
        {"round the end", "d", "", "", "a", "c"},
        {"past a hidden one", "a", "b", "", "c", "d"},
        {"past an insensitive one", "c", "", "d", "a", "b"},
        {"nothing focused: first or last", "", "", "", "a", "d"},
        {"nothing focused, the ends cannot", "", "a", "d", "b", "c"},
        {"the only one that can stays", "b", "acd", "", "b", "b"},
        {"none can", "", "ab", "cd", "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ring ring(c.focused, c.hidden, c.insensitive);
        // Neither call moves the focus, so both directions start from the same holder: from "c"
        // with d insensitive, forward wraps to a and back gives b.
        EXPECT_EQ(ring.nameOf(nextFocus(ring.order, false)), c.next);
        EXPECT_EQ(ring.nameOf(nextFocus(ring.order, true)), c.previous);
    }
    EXPECT_EQ(nextFocus({}, false), nullptr);
}

TEST(Focus, SettingItLeavesOneHolderAndSaysWhetherAnythingChanged) {
    Ring ring("ac", "", "");  // two holders, as clicks used to leave them
    EXPECT_TRUE(setFocus(ring.order, &ring.w[1]));
    EXPECT_EQ(ring.nameOf(focusedWidget(ring.order)), "b");
    // focusedWidget returns a single widget and could not show a second holder, so each flag is
    // checked: a and c must both have lost theirs.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.w[i].focused, i == 1) << i;
    EXPECT_FALSE(setFocus(ring.order, &ring.w[1]));
    // Null takes the focus from b, which counts as a change; the repeat below finds no holder and
    // reports none.
    EXPECT_TRUE(setFocus(ring.order, nullptr));
    EXPECT_EQ(focusedWidget(ring.order), nullptr);
    EXPECT_FALSE(setFocus(ring.order, nullptr));
}
