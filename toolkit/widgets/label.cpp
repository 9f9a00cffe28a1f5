/*
 * Turns a label's text into lines and paints them. layoutWith removes the '&' markers and wraps if
 * asked; both draw and layoutLines go through it, so the lines reported are cut by the same rules
 * as those painted. draw then places the lines one by one, shortens a line that would pass
 * fitRight, and paints the highlight before the text. The layout is not stored but worked out
 * again on every call, so a changed field takes effect at the next draw.
 */
#include "toolkit/widgets/label.h"

#include <algorithm>
#include <utility>

#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/primitives.h"
#include "toolkit/style.h"

namespace {

// Line height used when the style has no font.
constexpr int kFontlessLineHeight = 14;

// The two extra pixels lie below the descent, since draw puts the baseline at lineTop + ascent.
// Ascent 11 and descent 3 give 16.
int lineHeight(const XFontStruct* font) {
    return font ? font->ascent + font->descent + 2 : kFontlessLineHeight;
}

// Packs words greedily into maxWidth; a word wider than that stays whole.
std::vector<std::string> wrapWords(XFontStruct* font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t start = 0;
    // Words end at single spaces, so two spaces in a row yield an empty word. Inside a line that
    // keeps both spaces; at the start of a line the empty word is simply replaced by the next one.
    // Empty text still gives one empty line.
    while (true) {
        std::size_t space = text.find(' ', start);
        std::string_view word(text.data() + start,
                              (space == std::string::npos ? text.size() : space) - start);
        if (current.empty()) {
            current.assign(word);
        } else {
            std::string candidate = current;
            candidate += ' ';
            candidate += word;
            if (textWidth(font, candidate) <= maxWidth) {
                current = std::move(candidate);
            } else {
                // The assign that follows gives the moved-from string a definite value again.
                lines.push_back(std::move(current));
                current.assign(word);
            }
        }
        if (space == std::string::npos) break;
        start = space + 1;
    }
    lines.push_back(std::move(current));
    return lines;
}

// Markers go before the wrapping, so a dropped '&' takes no width. draw passes the font of the
// style it paints with, which keeps measured and painted widths in step.
std::vector<std::string> layoutWith(const Label& label, XFontStruct* font) {
    std::string shown = label.mnemonics ? stripMnemonics(label.base.text) : label.base.text;
    if (!label.wrap) return {std::move(shown)};
    int inset = textInset(font);
    return wrapWords(font, shown, widgetWidth(label.base) - 2 * inset);
}

// Where byte offset of the text as written falls in the text as shown, its
// '&' markers resolved as stripMnemonics resolves them.
std::size_t shownOffset(const Label& label, std::size_t offset) {
    const std::string_view text = label.base.text;
    if (!label.mnemonics) return offset;
    std::size_t shown = 0;
    // In "A&&B", offset 3 becomes 2, the pair counting as one shown byte; offset 2, between the
    // two '&', also gives 2. In "&File", offset 1 becomes 0.
    for (std::size_t i = 0; i < text.size() && i < offset; ++i) {
        if (text[i] != '&') {
            ++shown;
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            ++shown;
            ++i;
        }
    }
    return shown;
}

// The highlight of a line with a right-to-left character: the pixels of the
// selected characters where they are seen, which can lie apart.
void fillSeenSelection(const Label& label, const DrawTarget& t, XFontStruct* font,
                       const std::string& line, int x, int top, int height) {
    static TextLine laid;  // only the event-loop thread draws
    static LineSpans spans;
    static std::vector<std::pair<int, int>> ranges;
    layoutSpans(font, line, laid, spans);
    const std::size_t from = boundaryAtOrBefore(
        line, shownOffset(label, static_cast<std::size_t>(label.selectionStart)));
    const std::size_t to = boundaryAtOrBefore(
        line, shownOffset(label, static_cast<std::size_t>(label.selectionEnd)));
    selectedRanges(spans, from, to, ranges);
    for (const std::pair<int, int>& r : ranges)
        fillRect(t, x + r.first, top, r.second - r.first, height,
                 widgetPixel(label.base, label.selectionColor));
}

// The band leaves one pixel free at the top and bottom of the line: a line height of 16 gives a
// band of 14. Without a font, even right-to-left text takes the plain path below.
void fillSelection(const Label& label, const DrawTarget& t, XFontStruct* font,
                   const std::string& line, int x, int lineTop, int lh) {
    if (font != nullptr && hasRightToLeft(line)) {
        fillSeenSelection(label, t, font, line, x, lineTop + 1, lh - 2);
        return;
    }
    // Selection offsets count bytes of the text as written, '&' included;
    // one inside a character takes in that whole character's start.
    std::string_view all(label.base.text);
    const std::size_t from =
        boundaryAtOrBefore(all, static_cast<std::size_t>(label.selectionStart));
    const std::size_t to = boundaryAtOrBefore(all, static_cast<std::size_t>(label.selectionEnd));
    const int before = textWidth(font, all.substr(0, from));
    const int span = textWidth(font, all.substr(from, to - from));
    fillRect(t, x + before, lineTop + 1, span, lh - 2,
             widgetPixel(label.base, label.selectionColor));
}

}  // namespace

Label makeLabel(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                int y, int width, int height) {
    Label label;
    label.base = makeWidget(display, screen, window, gc, styleList, x, y, width, height,
                            "GtkLabel", "Label");
    label.disabledColor = themeColorOr(slotMuted, Rgb{140, 140, 140});
    return label;
}

std::string stripMnemonics(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is sound in UTF-8, where '&' cannot occur inside a longer character.
    // "Save && E&xit" gives "Save & Exit"; an '&' at the very end is dropped.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
        // A lone '&' marks the next byte, which is copied on the next turn.
    }
    return out;
}

int labelLineHeight(const XFontStruct* font) { return lineHeight(font); }

std::vector<std::string> layoutLines(const Label& label) {
    return layoutWith(label, widgetStyle(label.base).font);
}

void draw(Label& label) {
    Widget& w = label.base;
    if (!w.visible) return;

    Style style = widgetStyle(w);
    // Done before the font is read from style, so measuring and drawing use the same one.
    if (!w.sensitive) applyDisabledText(w, style, label.disabledColor);
    XFontStruct* font = style.font;

    std::vector<std::string> lines = layoutWith(label, font);
    const int n = static_cast<int>(lines.size());
    const int lh = lineHeight(font);
    const int inset = textInset(font);
    const int width = widgetWidth(w);
    // Truncation toward zero: a block taller than the label starts above top.
    const int y0 = w.top + static_cast<int>((widgetHeight(w) - lh * n) * label.valign);

    // The offsets refer to the whole text, not to a wrapped line, so the highlight needs a single
    // line. A start of -1 or an empty range shows none.
    const bool highlight = label.selectable && label.selectionStart >= 0 &&
                           label.selectionStart < label.selectionEnd && n == 1;
    const DrawTarget t = widgetTarget(w);

    for (int i = 0; i < n; ++i) {
        const int lineTop = y0 + lh * i;
        if (lineTop + lh > w.bottom) break;  // only whole lines are drawn
        std::string& line = lines[static_cast<std::size_t>(i)];
        const int lineWidth = textWidth(font, line);
        // The max keeps a line wider than the label at the left inset instead of letting it stick
        // out on the left. With width 100, inset 4, a line of 52 and halign 0.5, x is left + 4 +
        // 20.
        const int x = std::max(
            w.left + inset,
            w.left + inset + static_cast<int>((width - 2 * inset - lineWidth) * label.halign));
        // x was found from the uncut line and stays, so a shortened line is not aligned again.
        if (label.fitRight > 0 && x + lineWidth > label.fitRight)
            line = fitText(style, line, label.fitRight - x);

        // Painted first, or the fill would cover the text.
        if (highlight) fillSelection(label, t, font, line, x, lineTop, lh);

        if (font) drawString(t, font, style.textPixel, x, lineTop + font->ascent, line);
    }
    XFlush(w.display);
}
