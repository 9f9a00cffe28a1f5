#include "toolkit/widgets/entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/primitives.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"

namespace {

int flatInset() { return scaled(8); }
int selectionMargin() { return scaled(4); }  // selection fill keeps this far from top and bottom
int caretMargin() { return scaled(5); }      // caret line keeps this far from top and bottom
int clipMargin() { return scaled(3); }       // characters are drawn only while they reach inside this
int focusLineWidth() { return scaled(2); }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Touches ASCII letters only, one byte for one byte. Bytes of multi-byte characters pass
// unchanged, and the length checked against maxLength is not affected.
char applyCase(int caseMode, char c) {
    if (caseMode == entryCaseUpper && c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (caseMode == entryCaseLower && c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c;
}

int length(const Entry& e) { return int(e.base.text.size()); }

bool starred(const Entry& e) { return e.masked && !e.reveal; }

// Whether the text is laid out as one line, in the order it is seen: text
// with a right-to-left character. Any other is measured and drawn a
// character at a time, in logical order.
bool laidOut(const Entry& e) {
    return !starred(e) && widgetStyle(e.base).font != nullptr && hasRightToLeft(e.base.text);
}

// The laid-out text's line, keeping the glyphs of the characters that reach
// inside keepLeft..keepRight, and where each character lies.
const LineSpans& spansOf(const Entry& e, TextLine& line, int keepLeft = INT_MIN,
                         int keepRight = INT_MAX) {
    static LineSpans spans;  // only the event-loop thread lays out
    layoutSpans(widgetStyle(e.base).font, e.base.text, line, spans, keepLeft, keepRight);
    return spans;
}

const LineSpans& spansOf(const Entry& e) {
    static TextLine line;
    return spansOf(e, line);
}

int textLineWidth(const Entry& e) {
    return laidOut(e) ? spansOf(e).width : prefixWidth(e, length(e));
}

// Removes the selected bytes and leaves caret and anchor at their start.
void eraseSelection(Entry& e) {
    // Both ends are read before the caret moves, since they are derived from caret and anchor. The
    // callers run changed() once the whole edit is done, so replacing a selection reports one
    // change, not two.
    int lo = selectionStart(e);
    int hi = selectionEnd(e);
    e.base.text.erase(size_t(lo), size_t(hi - lo));
    e.caret = e.anchor = lo;
}

// The last step of an edit. The positions are snapped first because the scroll is computed from
// the caret, and the callback comes last so that it sees a settled entry.
void changed(Entry& e) {
    // An erase can join the bytes on its two sides into one character (a cut
    // sequence and its lost continuation): the caret then goes before it.
    e.caret = int(boundaryAtOrBefore(e.base.text, size_t(e.caret)));
    e.anchor = int(boundaryAtOrBefore(e.base.text, size_t(e.anchor)));
    ensureCaretVisible(e);
    if (e.onChanged) e.onChanged();
}

}  // namespace

Entry makeEntry(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                int y, int width, int height) {
    Entry e;
    e.base = makeWidget(display, screen, window, gc, styleList, x, y, width, height, "GtkEntry",
                        "Sample text");
    // Taken from the actual text, because the struct's initial 11 fits only an 11-byte text.
    e.caret = e.anchor = length(e);
    // The fallbacks repeat the initial colours in the struct, so both places have to be edited
    // together. Placeholder and disabled text share one theme slot but differ slightly without a
    // theme.
    e.backgroundColor = themeColorOr(slotBackground, {255, 255, 255});
    e.disabledBackgroundColor = themeColorOr(slotSurface, {235, 235, 235});
    e.focusColor = themeColorOr(slotAccent, {60, 120, 200});
    e.selectionColor = themeColorOr(slotSelection, {180, 205, 245});
    e.placeholderColor = themeColorOr(slotMuted, {150, 150, 150});
    e.disabledColor = themeColorOr(slotMuted, {140, 140, 140});
    e.caretColor = themeColorOr(slotForeground, {20, 20, 20});
    return e;
}

void setText(Entry& e, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Refused bytes are dropped before the length is checked, so they use up none of
        // maxLength.
        if (e.digitsOnly && !isDigit((unsigned char)c)) continue;
        out.push_back(applyCase(e.caseMode, c));
    }
    // The cut backs up to a character boundary: with a limit of 4, "caf" followed by a two-byte
    // letter is 5 bytes long, and byte 4 lies inside that letter, so 3 bytes remain.
    if (e.maxLength > 0 && int(out.size()) > e.maxLength)
        out.resize(boundaryAtOrBefore(out, size_t(e.maxLength)));
    e.base.text = std::move(out);
    e.caret = e.anchor = length(e);
    // ensureCaretVisible moves the scroll no further than it must, so an offset left from the old
    // text could survive without this reset.
    e.scroll = 0;
    ensureCaretVisible(e);
}

int entryTextInset(const Entry&) {
    if (!roundedActive()) return flatInset();
    // The font does not enter this inset, unlike the primitives' text inset.
    const RoundedLook& look = roundedLook();
    return roundHalfAway(std::clamp(look.baseSize, 0, 40) * look.insetFactor);
}

// Negative when the widget is narrower than its two insets; ensureCaretVisible copes with that.
int textAreaWidth(const Entry& e) { return widgetWidth(e.base) - 2 * entryTextInset(e); }

// Walks the text from its start on each call, so the cost grows with n. An offset inside a
// character counts only what comes before that character.
int prefixWidth(const Entry& e, int n) {
    if (n <= 0) return 0;
    const std::string_view text = e.base.text;
    const size_t end = boundaryAtOrBefore(text, size_t(n));
    const XFontStruct* font = widgetStyle(e.base).font;
    int width = 0;
    for (size_t at = 0; at < end; at = nextBoundary(text, at))
        width += characterWidth(font, text, at);
    return width;
}

int textOriginX(const Entry& e) {
    int p = entryTextInset(e);
    int x = e.base.left + p;
    if (e.alignment > entryAlignLeft && !e.base.text.empty()) {
        int extra = widgetWidth(e.base) - 2 * p - textLineWidth(e);
        if (extra > 0) x += e.alignment == entryAlignCenter ? extra / 2 : extra;
    }
    return x;
}

int boundaryX(const Entry& e, int n) {
    if (!laidOut(e)) return prefixWidth(e, n);
    return caretX(spansOf(e), boundaryAtOrBefore(e.base.text, size_t(std::max(n, 0))));
}

void ensureCaretVisible(Entry& e) {
    int c = boundaryX(e, e.caret);
    int area = textAreaWidth(e);
    if (c - e.scroll > area) e.scroll = c - area;
    if (e.scroll > c) e.scroll = c;
    if (e.scroll < 0) e.scroll = 0;
}

namespace {

// boundaryAt for laid-out text: the boundary whose caret is nearest.
int laidOutBoundaryAt(const Entry& e, int t) {
    const LineSpans& spans = spansOf(e);
    int best = 0;
    int distance = std::abs(caretX(spans, 0) - t);
    for (const CharacterSpan& c : spans.characters) {
        const int d = std::abs(caretX(spans, c.to) - t);
        if (d < distance) {
            best = int(c.to);
            distance = d;
        }
    }
    return best;
}

}  // namespace

int boundaryAt(const Entry& e, int x) {
    const std::string_view text = e.base.text;
    const XFontStruct* font = widgetStyle(e.base).font;
    int t = x - textOriginX(e) + e.scroll;
    if (laidOut(e)) return laidOutBoundaryAt(e, t);
    int best = 0;
    int distance = std::abs(t);
    int width = 0;  // of the text before boundary at, summed as we go
    for (size_t at = 0; at < text.size();) {
        width += characterWidth(font, text, at);
        at = nextBoundary(text, at);
        int d = std::abs(width - t);
        if (d < distance) {
            best = int(at);
            distance = d;
        }
    }
    return best;
}

bool hasSelection(const Entry& e) { return e.caret != e.anchor; }
int selectionStart(const Entry& e) { return std::min(e.caret, e.anchor); }
int selectionEnd(const Entry& e) { return std::max(e.caret, e.anchor); }

// A press outside is refused without clearing focused, so taking the focus away is left to the
// caller.
bool handlePress(Entry& e, int x, int y, int button) {
    if (!e.base.visible) return false;
    if (!widgetContains(e.base, x, y)) return false;
    if (!e.base.sensitive || button != Button1) return false;
    e.base.focused = true;
    e.caretVisible = true;
    e.caret = e.anchor = boundaryAt(e, x);
    // Replaces the caret just set from the click. The anchor is now 0, so a drag that follows
    // selects from the start of the text to the pointer.
    if (e.selectAllOnClick) {
        e.anchor = 0;
        e.caret = length(e);
    }
    e.dragging = true;
    ensureCaretVisible(e);
    return true;
}

bool handleMotion(Entry& e, int x) {
    if (!e.dragging) return false;
    // x may lie outside the widget. Beyond the right edge each motion can scroll further, because
    // the new scroll enters the next position computed by boundaryAt.
    e.caret = boundaryAt(e, x);
    ensureCaretVisible(e);
    return true;
}

namespace {

// Left, Right, Home and End: the caret moves and the selection collapses.
// False for any other key.
bool moveCaret(Entry& e, KeySym keysym) {
    switch (keysym) {
        case XK_Left:
            if (hasSelection(e))
                e.caret = selectionStart(e);
            else if (e.caret > 0)
                e.caret = int(previousBoundary(e.base.text, size_t(e.caret)));
            break;
        case XK_Right:
            if (hasSelection(e))
                e.caret = selectionEnd(e);
            else if (e.caret < length(e))
                e.caret = int(nextBoundary(e.base.text, size_t(e.caret)));
            break;
        case XK_Home: e.caret = 0; break;
        case XK_End: e.caret = length(e); break;
        default: return false;
    }
    e.anchor = e.caret;
    ensureCaretVisible(e);
    return true;
}

// BackSpace and Delete: the selection, else the character before (after) the
// caret. False for any other key.
bool eraseAtCaret(Entry& e, KeySym keysym) {
    if (keysym != XK_BackSpace && keysym != XK_Delete) return false;
    if (hasSelection(e)) {
        eraseSelection(e);
    } else if (keysym == XK_BackSpace) {
        if (e.caret == 0) return true;
        const size_t from = previousBoundary(e.base.text, size_t(e.caret));
        e.base.text.erase(from, size_t(e.caret) - from);
        e.caret = e.anchor = int(from);
    } else {
        if (e.caret == length(e)) return true;
        const size_t to = nextBoundary(e.base.text, size_t(e.caret));
        e.base.text.erase(size_t(e.caret), to - size_t(e.caret));
        e.anchor = e.caret;
    }
    changed(e);
    return true;
}

// Whether the character at text[at] is one typing puts in: valid UTF-8 and
// no control character (C0, DEL, C1).
bool typable(std::string_view text, size_t at) {
    const Utf8Step step = decodeUtf8(text, at);
    return step.valid && step.codePoint >= 0x20 &&
           !(step.codePoint >= 0x7f && step.codePoint < 0xa0);
}

// The typed characters in place of the selection, each whole one the entry
// allows, while its length allows.
bool insertTyped(Entry& e, std::string_view typed) {
    if (typed.empty() || !typable(typed, 0)) return false;
    if (hasSelection(e)) eraseSelection(e);
    for (size_t at = 0; at < typed.size();) {
        const size_t next = nextBoundary(typed, at);
        // A digit with a mark on it is no digit: only a lone digit passes.
        const bool taken = typable(typed, at) &&
                           (!e.digitsOnly || (next - at == 1 && isDigit((unsigned char)typed[at])));
        if (taken && e.maxLength > 0 && length(e) + int(next - at) > e.maxLength) break;
        for (size_t i = at; taken && i < next; ++i)
            e.base.text.insert(size_t(e.caret++), 1, applyCase(e.caseMode, typed[i]));
        at = next;
    }
    e.anchor = e.caret;
    // Runs also when every character was refused: the key was still an edit attempt.
    changed(e);
    return true;
}

}  // namespace

bool handleKey(Entry& e, KeySym keysym, std::string_view typed) {
    if (!e.base.focused || !e.base.sensitive) return false;
    e.caretVisible = true;
    // Bit 7 separates keypad Enter from Return.
    if ((keysym & ~KeySym(0x80)) == XK_Return) {
        if (e.onActivate) e.onActivate();
        return true;
    }
    if (moveCaret(e, keysym)) return true;
    if (!e.editable) return false;
    if (eraseAtCaret(e, keysym)) return true;
    return insertTyped(e, typed);
}

namespace {

// The box, and its outline in the focus colour and a wider line while focused.
void drawFrame(const Entry& e, const Style& style) {
    const Widget& w = e.base;
    // A copy, because the unfocused outline below still needs the style as it was given.
    Style box = style;
    const Rgb fill = w.sensitive ? e.backgroundColor : e.disabledBackgroundColor;
    box.fillRgb = fill;
    box.fillPixel = widgetPixel(w, fill);
    box.hasRgb = true;
    fillBox(w.display, w.window, w.gc, box, w.left, w.top, w.right, w.bottom);
    if (!w.focused) {
        outlineBox(w.display, w.window, w.gc, style, w.left, w.top, w.right, w.bottom);
        return;
    }
    Style frame = style;
    frame.borderRgb = e.focusColor;
    frame.borderPixel = widgetPixel(w, e.focusColor);
    frame.hasRgb = true;
    frame.lineWidth = focusLineWidth();
    outlineBox(w.display, w.window, w.gc, frame, w.left, w.top, w.right, w.bottom);
}

void fillSelected(const Entry& e, const DrawTarget& t, int x0, int x1) {
    const Widget& w = e.base;
    fillRect(t, x0, w.top + selectionMargin(), x1 - x0,
             std::max(0, widgetHeight(w) - 2 * selectionMargin()),
             widgetPixel(w, e.selectionColor));
}

// The selected characters' band, under their text: where they are seen,
// which in laid-out text can be apart.
void drawSelection(const Entry& e, const DrawTarget& t, int origin) {
    const Widget& w = e.base;
    if (!hasSelection(e) || (!w.focused && e.hideSelectionUnfocused)) return;
    const int x = origin - e.scroll;
    if (!laidOut(e)) {
        fillSelected(e, t, x + prefixWidth(e, selectionStart(e)),
                     x + prefixWidth(e, selectionEnd(e)));
        return;
    }
    static std::vector<std::pair<int, int>> ranges;  // only the event-loop thread draws
    selectedRanges(spansOf(e), size_t(selectionStart(e)), size_t(selectionEnd(e)), ranges);
    for (const std::pair<int, int>& r : ranges) fillSelected(e, t, x + r.first, x + r.second);
}

// The placeholder in an empty entry.
void drawPlaceholder(const Entry& e, const DrawTarget& t, const Style& style, int origin) {
    const Widget& w = e.base;
    if (style.font == nullptr || e.placeholder.empty()) return;
    // Centres the font's height around the baseline: height 30, ascent 12 and descent 4 give 19,
    // so the text spans 7 to 23.
    const int y = w.top + (widgetHeight(w) + style.font->ascent - style.font->descent) / 2;
    drawString(t, style.font, widgetPixel(w, e.placeholderColor), origin, y, e.placeholder);
}

// Laid-out text scrolled by e.scroll: its characters that reach inside the
// clip margins, where the whole line puts them.
void drawLaidOut(const Entry& e, const DrawTarget& t, const Style& text, int origin, int y) {
    const Widget& w = e.base;
    const int x = origin - e.scroll;
    static TextLine line;  // only the event-loop thread draws
    spansOf(e, line, w.left + clipMargin() - x, w.right - clipMargin() - x);
    drawTextLine(t, text.font, text.textPixel, x, y, line);
}

// The text scrolled by e.scroll, one glyph per character (a star for each
// while masked), drawn while the character reaches inside the clip margins.
void drawCharacters(const Entry& e, const DrawTarget& t, const Style& style, int origin) {
    const Widget& w = e.base;
    Style text = style;
    if (!w.sensitive) applyDisabledText(w, text, e.disabledColor);
    if (text.font == nullptr) return;
    const int y = w.top + (widgetHeight(w) + text.font->ascent - text.font->descent) / 2;
    if (laidOut(e)) {
        drawLaidOut(e, t, text, origin, y);
        return;
    }
    const bool glyphStar = starred(e);
    // One pass: each character's x is the sum of the advances before it.
    const std::string_view all = w.text;
    int xi = origin - e.scroll;
    for (size_t at = 0; at < all.size();) {
        const size_t next = nextBoundary(all, at);
        const int wi = characterWidth(text.font, all, at);
        // Positions only grow, so nothing after a character past the right edge shows.
        if (xi >= w.right - clipMargin()) break;
        if (xi + wi > w.left + clipMargin())
            drawString(t, text.font, text.textPixel, xi, y,
                       glyphStar ? std::string_view("*") : all.substr(at, next - at));
        xi += wi;
        at = next;
    }
}

void drawCaret(const Entry& e, const DrawTarget& t, int origin) {
    const Widget& w = e.base;
    if (!w.focused || !w.sensitive || !e.caretVisible) return;
    const int x = origin + boundaryX(e, e.caret) - e.scroll;
    drawLine(t, x, w.top + caretMargin(), x, w.bottom - caretMargin(), widgetPixel(w, e.caretColor));
}

}  // namespace

bool insertText(Entry& e, std::string_view text) {
    if (!e.editable || !e.base.sensitive) return false;
    std::string taken;
    for (size_t at = 0; at < text.size();) {
        const size_t next = nextBoundary(text, at);
        const unsigned char first = (unsigned char)text[at];
        const bool control = first < 32 || first == 127;
        if (!control && (!e.digitsOnly || (next - at == 1 && isDigit(first)))) {
            for (size_t i = at; i < next; ++i) taken.push_back(applyCase(e.caseMode, text[i]));
        }
        at = next;
    }
    // The limit takes whole characters only; the selection makes room.
    if (e.maxLength > 0) {
        const int kept = length(e) - (selectionEnd(e) - selectionStart(e));
        const size_t room = size_t(std::max(0, e.maxLength - kept));
        if (taken.size() > room) taken.resize(boundaryAtOrBefore(taken, room));
    }
    if (taken.empty()) return false;
    if (hasSelection(e)) eraseSelection(e);
    e.base.text.insert(size_t(e.caret), taken);
    e.caret += int(taken.size());
    e.anchor = e.caret;
    changed(e);
    return true;
}

void draw(Entry& e) {
    const Widget& w = e.base;
    if (!w.visible) return;
    const Style style = widgetStyle(w);
    const DrawTarget t = widgetTarget(w);
    const int origin = textOriginX(e);
    // Painted from back to front: the frame fills the box, the selection band covers that fill,
    // and the text and caret go on top.
    drawFrame(e, style);
    drawSelection(e, t, origin);
    if (w.text.empty())
        drawPlaceholder(e, t, style, origin);
    else
        drawCharacters(e, t, style, origin);
    drawCaret(e, t, origin);
    XFlush(w.display);
}
