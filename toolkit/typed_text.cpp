/*
 * Opens an X input method for a window and turns its key events into a keysym and UTF-8 text.
 * openTextInput fills the TextInput that typedText reads and closeTextInput empties. A null
 * context sends typedText down the XLookupString path, where keysymCharacter supplies the
 * non-ASCII characters.
 */
#include "toolkit/typed_text.h"

#include <X11/Xutil.h>

#include "base/utf8.h"

namespace {

constexpr KeySym unicodeKeysyms = 0x01000000;

// The bytes of an XLookupString that are all ASCII; empty otherwise (the
// Latin-1 bytes of the C locale, which are not UTF-8).
std::string asciiOnly(const char* bytes, int count) {
    for (int i = 0; i < count; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return {};
    return std::string(bytes, size_t(count > 0 ? count : 0));
}

}  // namespace

void openTextInput(Display* display, Window window, TextInput& input) {
    // Overwrites the handles without releasing them, so an open input must go through
    // closeTextInput first.
    input = TextInput{};
    // Set before anything can fail: opened means tried, and only context tells whether a method is
    // in use.
    input.opened = true;
    XSetLocaleModifiers("");
    input.method = XOpenIM(display, nullptr, nullptr, nullptr);
    if (input.method == nullptr) return;
    input.context = XCreateIC(input.method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                              XNClientWindow, window, XNFocusWindow, window, nullptr);
    if (input.context == nullptr) {
        XCloseIM(input.method);
        input.method = nullptr;
        return;
    }
    XSetICFocus(input.context);
}

void closeTextInput(TextInput& input) {
    // The context belongs to the method, so it goes first.
    if (input.context != nullptr) XDestroyIC(input.context);
    if (input.method != nullptr) XCloseIM(input.method);
    input = TextInput{};
}

KeySym typedText(const TextInput& input, XKeyEvent& event, std::string& text) {
    text.clear();
    KeySym keysym = NoSymbol;
    if (input.context == nullptr) {
        char bytes[32];
        const int count = XLookupString(&event, bytes, sizeof bytes, &keysym, nullptr);
        // Keysym 0xe9 becomes the bytes C3 A9 here, whatever the locale's encoding; ASCII is left
        // to the bytes, so Ctrl+A still gives 0x01.
        if (const char32_t c = keysymCharacter(keysym); c >= 0x80)
            appendUtf8(text, c);
        else
            text = asciiOnly(bytes, count);
        return keysym;
    }
    char bytes[64];
    Status status = XLookupNone;
    int count = Xutf8LookupString(input.context, &event, bytes, sizeof bytes, &keysym, &status);
    // On overflow count is the size needed and bytes holds no usable text.
    if (status == XBufferOverflow) {
        // A long committed text: asked again with room for all of it.
        text.resize(size_t(count));
        count = Xutf8LookupString(input.context, &event, text.data(), count, &keysym, &status);
        text.resize(status == XLookupChars || status == XLookupBoth ? size_t(count) : 0);
    } else if (status == XLookupChars || status == XLookupBoth) {
        text.assign(bytes, size_t(count));
    }
    // Xlib sets keysym only for these two statuses.
    return status == XLookupKeySym || status == XLookupBoth ? keysym : NoSymbol;
}

char32_t keysymCharacter(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return char32_t(keysym);
    // For example 0x010020ac passes and yields U+20AC.
    if (keysym < unicodeKeysyms + 0x20 || keysym > unicodeKeysyms + 0x10ffff) return 0;
    const char32_t c = char32_t(keysym - unicodeKeysyms);
    // No control character (DEL, C1) comes of a key.
    return c >= 0x7f && c < 0xa0 ? 0 : c;
}
