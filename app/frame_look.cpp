#include "app/frame_look.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// Fields joined with a separator no field holds unescaped: texts are put
// with their length first.
struct LookText {
    std::string text;
    LookText& add(long v) {
        // A 64-bit long takes at most 20 characters with its sign, so to_chars cannot run out of
        // room and its error code needs no check.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text.append(digits, end);
        text += ';';
        return *this;
    }
    // "ab" then "c" gives "2;ab1;c", while "a" then "bc" gives "1;a2;bc". A bare const char* would
    // choose add(bool), so callers wrap texts in string_view.
    LookText& add(std::string_view s) {
        add(long(s.size()));
        text += s;
        return *this;
    }
    LookText& add(Rgb c) { return add(long(c.red) << 16 | long(c.green) << 8 | long(c.blue)); }
    // Kept to millionths and cut off: 0.5 becomes 500000.
    LookText& add(double v) { return add(long(v * 1e6)); }
    LookText& add(bool b) { return add(long(b)); }
    // Without this overload an int would be ambiguous between long, double and bool.
    LookText& add(int v) { return add(long(v)); }
};

LookText widget_base(const Widget& w) {
    LookText t;
    t.add(w.left).add(w.top).add(w.right).add(w.bottom);
    t.add(std::string_view(w.text)).add(std::string_view(w.styleName));
    t.add(w.visible).add(w.sensitive).add(w.focused);
    return t;
}

}  // namespace

std::string label_look(const Label& l) {
    LookText t = widget_base(l.base);
    t.add(l.halign).add(l.valign).add(l.wrap).add(l.selectable).add(l.mnemonics);
    t.add(l.selectionStart).add(l.selectionEnd).add(l.disabledColor).add(l.selectionColor);
    t.add(l.fitRight);
    return t.text;
}

std::string button_look(const Button& b) {
    LookText t = widget_base(b.base);
    t.add(b.pressed).add(b.defaultFrame).add(b.disabledColor);
    return t.text;
}

std::string entry_look(const Entry& e) {
    LookText t = widget_base(e.base);
    t.add(std::string_view(e.placeholder)).add(e.caret).add(e.anchor).add(e.scroll);
    t.add(e.maxLength).add(e.editable).add(e.masked).add(e.reveal).add(e.alignment);
    t.add(e.caseMode).add(e.digitsOnly).add(e.hideSelectionUnfocused).add(e.caretVisible);
    for (Rgb c : {e.backgroundColor, e.disabledBackgroundColor, e.focusColor, e.selectionColor,
                  e.placeholderColor, e.disabledColor, e.caretColor})
        t.add(c);
    return t.text;
}

std::string list_look(const ListView& v) {
    LookText t = widget_base(v.base);
    t.add(v.viewStyle).add(long(v.rows.size())).add(v.selected).add(v.topRow);
    t.add(v.scrollBarWidth).add(v.headerHeight).add(v.rowHeight);
    t.add(v.sortMarkColumn).add(v.sortMarkUp);
    for (const ListColumn& c : v.columns)
        t.add(std::string_view(c.title))
            .add(c.width)
            .add(long(reinterpret_cast<std::uintptr_t>(c.shownPart)));
    for (Rgb c : {v.backgroundColor, v.selectionColor, v.gridColor, v.disabledColor,
                  v.selectionTextColor, v.inactiveSelectionColor, v.thumbColor})
        t.add(c);
    t.add(v.hasSelectionTextColor).add(v.hasInactiveSelectionColor).add(v.hasThumbColor);
    // Only the report draws just the rows from the top one; the other
    // styles draw every row, so their texts belong to this look.
    if (v.viewStyle != listReport)
        for (const std::vector<std::string>& row : v.rows)
            for (const std::string& cell : row) t.add(std::string_view(cell));
    return t.text;
}

std::vector<std::vector<std::string>> list_rows_look(const ListView& v) {
    // A negative topRow must leave here, since size_t would turn it into a huge index.
    if (v.viewStyle != listReport || v.topRow < 0) return {};
    const size_t first = std::min(size_t(v.topRow), v.rows.size());
    // With 12 rows, topRow 5 and room for 20, first is 5 and count is min(20, 7) = 7. A topRow
    // past the end gives count 0.
    const size_t count =
        std::min(size_t(std::max(visibleReportRows(v), 0)), v.rows.size() - first);
    return {v.rows.begin() + long(first), v.rows.begin() + long(first + count)};
}
