// Entry: a single-line text field with a caret, a selection, horizontal
// scrolling and optional filters (digits only, case, maximum length).
// The text is UTF-8; positions are byte offsets into base.text that always
// fall between characters, and every step (caret, erase, boundary) is one
// character. Widths come from the font's per-character metrics. Text with a
// right-to-left character (Hebrew, Arabic) is drawn in the order it is seen,
// as a label draws it; the keys still step through it in logical order.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <string_view>

#include "toolkit/theme.h"
#include "toolkit/widgets/widget.h"

// alignment: 0 left, 1 centred, any other positive value right.
enum EntryAlignment : int { entryAlignLeft = 0, entryAlignCenter = 1, entryAlignRight = 2 };

// caseMode: what typed and set letters become.
enum EntryCaseMode : int { entryCaseKeep = 0, entryCaseUpper = 1, entryCaseLower = 2 };

struct Entry {
    Widget base;
    std::string placeholder = "Type here...";  // drawn while the text is empty
    int caret = 11;                            // 0 .. length
    int anchor = 11;                           // other end of the selection
    int scroll = 0;                            // pixels of text scrolled out at the left
    int maxLength = 0;                         // in bytes; 0 = no limit
    bool editable = true;
    bool masked = false;  // every character drawn as "*"
    bool reveal = false;  // overrides masked
    int alignment = entryAlignLeft;
    int caseMode = entryCaseKeep;
    bool digitsOnly = false;
    bool hideSelectionUnfocused = false;
    bool selectAllOnClick = false;
    bool dragging = false;  // a press started a drag that has not ended
    bool caretVisible = true;
    // Defaults without a theme; makeEntry takes them from the theme when one
    // is selected.
    Rgb backgroundColor{255, 255, 255};
    Rgb disabledBackgroundColor{235, 235, 235};
    Rgb focusColor{60, 120, 200};
    Rgb selectionColor{180, 205, 245};
    Rgb placeholderColor{150, 150, 150};
    Rgb disabledColor{140, 140, 140};
    Rgb caretColor{20, 20, 20};
    std::function<void()> onChanged;   // after an edit by key
    std::function<void()> onActivate;  // Return or keypad Enter
};

// --- making ------------------------------------------------------------------
// Class "GtkEntry", text "Sample text" with the caret at its end.
Entry makeEntry(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                int y, int width, int height);

// Replaces the text through the filters and puts the caret at its end;
// onChanged is not run.
void setText(Entry& entry, std::string_view text);

// --- geometry ------------------------------------------------------------------
// Horizontal text inset: 8, or 14 in rounded mode.
int entryTextInset(const Entry& entry);
// Width of the text area between the insets.
int textAreaWidth(const Entry& entry);
// Width of the text before byte offset n (0 for n <= 0), summed from the
// font's per-character advances.
int prefixWidth(const Entry& entry, int n);
// The x of boundary n from the text's left end, where the caret there is drawn:
// prefixWidth(n) in text with no right-to-left character; in text with one,
// which is drawn in the order it is seen (as a label draws it), the caret's
// place there (glyphs_layout.h's caretX: beside the character before it in
// logical order, on its run's side).
int boundaryX(const Entry& entry, int n);
// Window x of boundary 0 before scrolling (alignment included).
int textOriginX(const Entry& entry);
// Scrolls just far enough to keep the caret inside the text area.
void ensureCaretVisible(Entry& entry);
// The character boundary whose caret (boundaryX) is nearest to window x; a
// tie keeps the lower index.
int boundaryAt(const Entry& entry, int x);

// --- selection -----------------------------------------------------------------
bool hasSelection(const Entry& entry);
int selectionStart(const Entry& entry);
int selectionEnd(const Entry& entry);

// --- events ------------------------------------------------------------------
// True when the event was consumed and a redraw is due.
bool handlePress(Entry& entry, int x, int y, int button);
// typed is the UTF-8 text the key produced (possibly empty): its whole
// characters go in but control characters, invalid bytes and what the
// filters refuse; a text that begins with a control character is no edit.
bool handleKey(Entry& entry, KeySym keysym, std::string_view typed);
// Puts text in at the caret as typing would (a paste): it replaces the
// selection, control characters and what the filters refuse are dropped,
// whole characters are taken while maxLength allows, and onChanged runs.
// False, and nothing changed, when the entry cannot be edited or text holds
// nothing it takes.
bool insertText(Entry& entry, std::string_view text);
// Pointer motion: while dragging, moves the caret to the boundary nearest x
// (the anchor stays) and answers true; otherwise false. y is not used. The
// application ends the drag on a release of button 1 that no button consumed.
bool handleMotion(Entry& entry, int x);

// --- drawing -----------------------------------------------------------------
void draw(Entry& entry);
