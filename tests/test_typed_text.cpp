// What a key press types, read from real key events of the private server
// (XTEST, on a key given the keysym of the case): through the input method's
// context, and from the keysym alone where there is none.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/main_window.h"
#include "toolkit/widgets/focus.h"
#include "support/app_window.h"
#include "support/xserver.h"
#include "toolkit/typed_text.h"

namespace {

class TypedText : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | ExposureMask);
        XMapWindow(display, window);
        XEvent e;
        XWindowEvent(display, window, ExposureMask, &e);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        int least = 0;
        XDisplayKeycodes(display, &least, &spare);
        ASSERT_NE(XKeysymToKeycode(display, XK_Control_L), 0);
        XSync(display, False);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // The last key code of the keymap, given keysym (unshifted and shifted).
    void mapSpare(KeySym keysym) {
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, spare, 2, syms, 1);
        XSync(display, False);
    }
    void tap(KeyCode code) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }

    // The presses the server sends, each read with input once the input
    // method has seen it: the keysyms and texts of those it leaves.
    struct Typed {
        std::vector<KeySym> keysyms;
        std::string text;
    };
    Typed read(const TextInput& input) {
        XSync(display, False);
        Typed typed;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
            if (input.context != nullptr && XFilterEvent(&e, None)) continue;
            if (e.type != KeyPress) continue;
            std::string text;
            typed.keysyms.push_back(typedText(input, e.xkey, text));
            typed.text += text;
        }
        return typed;
    }

    Display* display = nullptr;
    Window window = 0;
    int spare = 0;
};

}  // namespace

// Each key alone, and Ctrl with a letter, in both ways of reading it.
TEST_F(TypedText, KeysTypeTheirCharactersAsUtf8) {
    TextInput method;
    openTextInput(display, window, method);
    ASSERT_NE(method.context, nullptr) << "the server's locale has an input method";
    struct Case {
        const char* name;
        KeySym keysym;
        bool control;
        const char* withMethod;
        const char* withoutMethod;
    } cases[] = {
        {"a letter", XK_a, false, "a", "a"},
        {"Latin-1 u diaeresis", XK_udiaeresis, false, "\xc3\xbc", "\xc3\xbc"},
        {"Latin-1 e acute", XK_eacute, false, "\xc3\xa9", "\xc3\xa9"},
        {"Latin-1 y diaeresis, the last", XK_ydiaeresis, false, "\xc3\xbf", "\xc3\xbf"},
        {"the Unicode keysym of Omega", 0x10003a9, false, "\xce\xa9", "\xce\xa9"},
        {"a Unicode keysym past the BMP", 0x101f600, false, "\xf0\x9f\x98\x80",
         "\xf0\x9f\x98\x80"},
        // Beyond the keysym table: the input method alone knows it.
        {"the Greek keysym of Omega", XK_Greek_OMEGA, false, "\xce\xa9", ""},
        {"a function key", XK_F5, false, "", ""},
        {"Ctrl with a letter", XK_v, true, "\x16", "\x16"},
    };
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withMethod : {true, false}) {
            SCOPED_TRACE(withMethod ? "with the input method" : "without one");
            const TextInput none;
            mapSpare(c.keysym);
            read(none);  // the MappingNotify
            if (c.control) XTestFakeKeyEvent(display, control, True, CurrentTime);
            tap(KeyCode(spare));
            if (c.control) XTestFakeKeyEvent(display, control, False, CurrentTime);
            const Typed typed = read(withMethod ? method : none);
            EXPECT_EQ(typed.text, withMethod ? c.withMethod : c.withoutMethod);
            ASSERT_FALSE(typed.keysyms.empty());
            EXPECT_EQ(typed.keysyms.back(), c.keysym);
        }
    }
    closeTextInput(method);
    EXPECT_EQ(method.context, nullptr);
}

// A dead key is the input method's: nothing is typed until the letter it
// goes with, then the two make one character.
TEST_F(TypedText, ADeadKeyAndItsLetterTypeOneCharacter) {
    TextInput method;
    openTextInput(display, window, method);
    ASSERT_NE(method.context, nullptr);
    mapSpare(XK_dead_acute);
    read(method);  // the MappingNotify
    tap(KeyCode(spare));
    EXPECT_EQ(read(method).text, "");
    tap(XKeysymToKeycode(display, XK_e));
    const Typed typed = read(method);
    EXPECT_EQ(typed.text, "\xc3\xa9");
    closeTextInput(method);
}

TEST(KeysymCharacter, LatinOneAndUnicodeKeysymsAlone) {
    struct Case {
        KeySym keysym;
        char32_t character;
    } cases[] = {
        {0x1f, 0},
        {0x20, U' '},
        {0x7e, U'~'},
        {0x7f, 0},
        {0x9f, 0},
        {0xa0, 0xa0},
        {0xff, 0xff},
        {0x100, 0},
        {XK_Greek_OMEGA, 0},
        {XK_F5, 0},
        {0x100001f, 0},
        {0x1000020, U' '},
        {0x100007f, 0},
        {0x1000085, 0},
        {0x10000a0, 0xa0},
        {0x10003a9, 0x3a9},
        {0x110ffff, 0x10ffff},
        {0x1110000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keysymCharacter(c.keysym), c.character) << std::hex << c.keysym;
}

// The window reads each key with the keymap of its moment: xdotool gives a
// spare key a new keysym for each letter it types. Xlib without its keyboard
// extension learns of a new keymap only through the window's own
// XRefreshKeyboardMapping at the MappingNotify.
TEST(TypedIntoTheWindow, EachKeyIsReadWithTheKeymapOfItsMoment) {
    setenv("XKB_DISABLE", "1", 1);
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    // Xlib decides at its first keyboard question whether to use the extension.
    XKeysymToKeycode(display, XK_a);
    unsetenv("XKB_DISABLE");
    ASSERT_TRUE(showAppWindow(display));
    const Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    pumpAppEvents(display, wmDelete);
    MainWindow& m = main_window();
    XSetInputFocus(display, m.window, RevertToParent, CurrentTime);
    show_filter_entry();
    setFocus(focus_order(m), &m.filter_entry->base);
    int least = 0, spare = 0;
    XDisplayKeycodes(display, &least, &spare);
    for (const KeySym letter : {KeySym(XK_udiaeresis), KeySym(XK_eacute), KeySym(0x10003a9)}) {
        KeySym syms[2] = {letter, letter};
        XChangeKeyboardMapping(display, spare, 2, syms, 1);
        XTestFakeKeyEvent(display, KeyCode(spare), True, CurrentTime);
        XTestFakeKeyEvent(display, KeyCode(spare), False, CurrentTime);
        pumpAppEvents(display, wmDelete);
    }
    EXPECT_EQ(m.filter_entry->base.text, "\xc3\xbc\xc3\xa9\xce\xa9");
    XCloseDisplay(display);
}
