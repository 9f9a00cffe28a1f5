// What a key press types, as UTF-8: through the input method the locale and
// XMODIFIERS name where there is one (compose sequences and dead keys
// included), else from the key's keysym.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The caller hands each key event of the window to XFilterEvent first; a
// compose sequence or a dead key needs only the presses the window selects.
struct TextInput {
    XIM method = nullptr;
    XIC context = nullptr;  // null: no input method; keys are read by their keysyms
    bool opened = false;    // openTextInput has run
};

// Opens the input method (XSetLocaleModifiers("") first) and a context on
// window that shows no preedit or status of its own. The caller sets
// LC_CTYPE; without a method or a context, input is left empty. Reading the
// locale's compose table costs milliseconds and megabytes, so a window opens
// it once it is mapped rather than on its way to the screen.
void openTextInput(Display* display, Window window, TextInput& input);
void closeTextInput(TextInput& input);

// The keysym of a KeyPress (NoSymbol when the method gives text alone) and
// the UTF-8 text it types, empty for none: Xutf8LookupString with the
// context; without one the keysym's character (keysymCharacter), or
// XLookupString's bytes where they are ASCII (the controls of Ctrl+letter
// among them).
KeySym typedText(const TextInput& input, XKeyEvent& event, std::string& text);

// The character a keysym stands for where its value says it: the Latin-1
// keysyms (0x20..0x7e, 0xa0..0xff) and the Unicode ones (0x01000000 plus
// the code point); 0 for every other keysym.
char32_t keysymCharacter(KeySym keysym);
