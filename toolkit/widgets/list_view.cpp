/*
 * Draws a table of text rows as a report with header and scroll bar, as rows with large or small
 * icons, or as a grid of tiles, and handles input for the report. draw looks up the styles and
 * pixels once, packs them into a DrawContext and picks the painter by viewStyle. Keys and presses
 * on a row end in selectRow, the wheel and the thumb in scrollRows; both keep topRow in range and
 * answer whether anything changed. Painting and hit testing share columnsRight, visibleReportRows
 * and scrollBarBoxes, so a change to the geometry belongs there.
 */
#include "toolkit/widgets/list_view.h"

#include <X11/keysym.h>

#include <algorithm>

#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"
#include "toolkit/rounding.h"
#include "toolkit/style.h"

namespace {

// Without the focus the selected row keeps its place but shows it has not the keys.
bool selectionInactive(const ListView& v) {
    return v.hasInactiveSelectionColor && !v.base.focused;
}

int framePad() { return scaled(2); }      // content keeps this far from the frame
int cellTextX() { return scaled(5); }     // text x inside a header or report cell
int cellPad() { return scaled(8); }       // a cell's text space is its width less this
int minCellSpace() { return scaled(7); }  // a cell with no more space than this shows nothing
constexpr int wheelRows = 3;     // rows one wheel step scrolls
int minThumb() { return scaled(10); }     // the thumb stays big enough to hit

// A tile's cell is its fill plus one margin: 74 + 4 = 78 wide and 62 + 4 = 66 high. Icon and
// caption offsets count from the fill's corner; the 34-pixel icon box at 20 is centred in 74.
constexpr int tileWidth = 78;
constexpr int tileHeight = 66;
constexpr int tileMargin = 4;
constexpr int tileFillWidth = 74;
constexpr int tileFillHeight = 62;
constexpr int tileIconLeft = 20;
constexpr int tileIconTop = 3;
constexpr int tileIconRight = 54;
constexpr int tileIconBottom = 37;
constexpr int tileCaptionTop = 40;
constexpr int tileCaptionWidth = 68;

// What the painters share during one draw. style and text are references, so the Style objects
// behind them must outlive the context; drawReport makes a second context that differs only in
// text, for the selected row.
struct DrawContext {
    DrawTarget t;
    const Style& style;  // as looked up: boxes and icons
    const Style& text;   // copy for every text
    unsigned long selectionPixel;
    unsigned long gridPixel;
    unsigned long backgroundPixel;
    unsigned long thumbPixel;
};

// y is the baseline, not the top of the text.
void drawCellText(const DrawContext& c, int x, int y, const std::string& s) {
    drawString(c.t, c.text.font, c.text.textPixel, x, y, s);
}

void fillSelection(const DrawContext& c, int x, int y, int w, int h) {
    fillRect(c.t, x, y, w, h, c.selectionPixel);
}

// Four fills rather than a wide line, which the server draws far slower.
void drawFocusOutline(const ListView& v, const DrawContext& c, int k) {
    const RowBox b = focusOutlineBox(v, k);
    const int line = std::max(1, scaled(1));
    const int width = b.x1 - b.x0, height = b.y1 - b.y0;
    // A box no bigger than its two edges has no inside, and the side fills would get a height of
    // zero or less.
    if (width <= 2 * line || height <= 2 * line) return;
    const unsigned long pixel = widgetPixel(v.base, v.focusColor);
    fillRect(c.t, b.x0, b.y0, width, line, pixel);
    fillRect(c.t, b.x0, b.y1 - line, width, line, pixel);
    fillRect(c.t, b.x0, b.y0 + line, line, height - 2 * line, pixel);
    fillRect(c.t, b.x1 - line, b.y0 + line, line, height - 2 * line, pixel);
}

// A row's grid line from x0 to x1 at y. Above scale 1 it is a fill of the
// scaled width: the server draws a wide line many times slower than a fill.
void drawGridLine(const DrawContext& c, int x0, int x1, int y) {
    const int width = scaled(1);
    if (width <= 1) {
        drawLine(c.t, x0, y, x1, y, c.gridPixel);
        return;
    }
    // The extra pixel makes the fill cover x1 too, as its width would otherwise stop short of it.
    // A width of 3 at y = 50 covers 49 to 51.
    fillRect(c.t, x0, y - width / 2, x1 - x0 + 1, width, c.gridPixel);
}

// Added to a row's height and halved, this gives the baseline that centres the text. With ascent
// 11, descent 3 and a row of 20, (20 + 8) / 2 = 14, which leaves 3 pixels above and below. Without
// a font it is 0.
int fontAscentMinusDescent(const Style& s) {
    return s.font != nullptr ? s.font->ascent - s.font->descent : 0;
}

// Over the rows' right end: the track in the background with a grid line
// on its left, the thumb in the style's pressed fill or the list's own.
void drawScrollBar(const ListView& v, const DrawContext& c) {
    const ScrollBarBoxes b = scrollBarBoxes(v);
    fillRect(c.t, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, c.backgroundPixel);
    drawLine(c.t, b.x0, b.y0, b.x0, b.y1 - 1, c.gridPixel);
    // The thumb stays 3 pixels from the bar's left edge, clear of the grid line, and 2 from its
    // right: a bar 12 wide has a thumb 7 wide.
    fillRect(c.t, b.x0 + 3, b.thumbTop, b.x1 - b.x0 - 5, b.thumbBottom - b.thumbTop,
             c.thumbPixel);
}

// The sort mark: a triangle of one-pixel rows, half the digits' height tall
// and twice that wide, right of the title where the cell has room for it.
void drawSortMark(const ListView& v, const DrawContext& c, int x, int cellRight, int titleRight) {
    const int height = std::max(3, fontAscentMinusDescent(c.text) / 2 + 1);
    const int base = 2 * height - 1;
    const int left = titleRight + scaled(4);
    // A mark that does not fit is left out whole, not cut.
    if (left + base > cellRight - scaled(2) || left < x) return;
    const int top = v.base.top + 1 + (v.headerHeight - height) / 2;
    for (int i = 0; i < height; ++i) {
        // Rows are 2 * half + 1 wide about one middle column. For height 5 the widths run 1, 3, 5,
        // 7, 9 pointing up, and the reverse pointing down.
        const int half = v.sortMarkUp ? i : height - 1 - i;
        fillRect(c.t, left + height - 1 - half, top + i, 2 * half + 1, 1, c.text.textPixel);
    }
}

// The column titles, each in its raised cell, and the sort mark.
void drawReportHeader(const ListView& v, const DrawContext& c, int limit) {
    const Widget& w = v.base;
    const int a = fontAscentMinusDescent(c.text);
    int x = w.left + framePad();
    for (const ListColumn& col : v.columns) {
        if (x >= limit) break;
        raisedBox(c.t.display, c.t.drawable, c.t.gc, c.style, x, w.top + 1,
                  std::min(x + col.width, limit), w.top + v.headerHeight);
        // The title stays inside its cell, however narrow the column.
        const int space = std::min(col.width, limit - x) - cellPad();
        const std::string_view title = clipCell(c.text, col.title, space);
        if (!title.empty())
            drawString(c.t, c.text.font, c.text.textPixel, x + cellTextX(),
                       w.top + 1 + (v.headerHeight + a - 1) / 2, title);
        // The columns lie in one block, so the address difference is the column's index; a
        // sortMarkColumn outside the range matches none. The mark follows the title as clipped,
        // not the full title.
        if (&col - v.columns.data() == v.sortMarkColumn)
            drawSortMark(v, c, x, std::min(x + col.width, limit),
                         x + cellTextX() + textWidth(c.text.font, title));
        x += col.width;
    }
}

// The cells of one row, at y, cut where the columns end.
void drawReportCells(const ListView& v, const DrawContext& c, const std::vector<std::string>& row,
                     int y, int limit) {
    const int a = fontAscentMinusDescent(c.text);
    int cellX = v.base.left + framePad();
    // Cells beyond the last column are ignored, and a row with too few cells leaves the rest
    // blank.
    const size_t cells = std::min(row.size(), v.columns.size());
    for (size_t i = 0; i < cells && cellX < limit; ++i) {
        const int space = std::min(v.columns[i].width, limit - cellX) - cellPad();
        // At scale 1 a column 15 wide has a space of 7 and shows nothing, while one of 16 shows
        // text. cellX moves on either way, so the later columns keep their places.
        if (space > minCellSpace()) {
            const ListColumn& column = v.columns[i];
            const std::string_view text =
                column.shownPart != nullptr ? column.shownPart(row[i]) : row[i];
            drawCellText(c, cellX + cellTextX(), y + (v.rowHeight + a) / 2,
                         shortenCell(c.text, text, space));
        }
        cellX += v.columns[i].width;
    }
}

void drawReport(const ListView& v, const DrawContext& c) {
    const Widget& w = v.base;
    // Columns end where the scroll bar's margin begins: one too wide for the
    // list is cut there, and the ones after it are not drawn.
    const int limit = columnsRight(v);
    drawReportHeader(v, c, limit);

    // Starts as a copy of the ordinary text style, so an inactive selection keeps the ordinary
    // text colour although its row is drawn through selectedContext.
    Style selectedText = c.text;
    if (v.hasSelectionTextColor && !selectionInactive(v))
        applyDisabledText(w, selectedText, v.selectionTextColor);
    const DrawContext selectedContext{
        c.t,         c.style,           selectedText, c.selectionPixel,
        c.gridPixel, c.backgroundPixel, c.thumbPixel};

    int visible = visibleReportRows(v);
    // A negative topRow would become a huge index in the size_t sum below.
    if (visible <= 0 || v.topRow < 0) return;
    for (int k = 0; k < visible; ++k) {
        size_t n = size_t(v.topRow) + size_t(k);
        if (n >= v.rows.size()) break;
        int y = w.top + v.headerHeight + framePad() + k * v.rowHeight;
        // Within a row the fill comes first, then grid line, outline and cells, so that the
        // selection does not hide them.
        if (int(n) == v.selected)
            fillSelection(c, w.left + framePad(), y, widgetWidth(w) - 2 * framePad(), v.rowHeight);
        drawGridLine(c, w.left + framePad(), w.right - framePad(), y + v.rowHeight);
        if (int(n) == v.selected && showsFocusOutline(v)) drawFocusOutline(v, c, k);

        // In an insensitive list the selected row stays with c, whose text already has the
        // disabled colour.
        const bool selectedRowText =
            int(n) == v.selected && v.hasSelectionTextColor && v.base.sensitive;
        drawReportCells(v, selectedRowText ? selectedContext : c, v.rows[n], y, limit);
    }
    // Comes last because the row fills and grid lines run on to the frame, under the bar.
    if (scrollBarShown(v)) drawScrollBar(v, c);
}

void drawIconRows(const ListView& v, const DrawContext& c, bool large) {
    const Widget& w = v.base;
    // Large rows centre a 22-pixel icon in 30, 4 pixels down; small ones a 14-pixel icon in 20, 3
    // pixels down. The text starts 6 pixels right of the icon and shows the row's first cell.
    const int rowH = large ? 30 : 20;
    const int icon = large ? 22 : 14;
    const int iconOffset = (rowH - icon) / 2;
    const int textX = w.left + icon + 12;
    const int iconX = w.left + 6;
    const int a = fontAscentMinusDescent(c.text);

    int visible = (widgetHeight(w) - 2 * framePad()) / rowH;
    if (visible <= 0 || v.topRow < 0) return;
    for (int k = 0; k < visible; ++k) {
        size_t n = size_t(v.topRow) + size_t(k);
        if (n >= v.rows.size()) break;
        int y = w.top + framePad() + k * rowH;
        if (int(n) == v.selected)
            fillSelection(c, w.left + framePad(), y, widgetWidth(w) - 2 * framePad(), rowH);
        raisedBox(c.t.display, c.t.drawable, c.t.gc, c.style, iconX, y + iconOffset, iconX + icon,
                  y + iconOffset + icon);
        if (!v.rows[n].empty()) drawCellText(c, textX, y + (rowH + a) / 2, v.rows[n][0]);
    }
}

void drawIconGrid(const ListView& v, const DrawContext& c) {
    const Widget& w = v.base;
    const int perLine = std::max(1, widgetWidth(w) / tileWidth);
    const int a = fontAscentMinusDescent(c.text);
    for (size_t i = 0; i < v.rows.size(); ++i) {
        int tx = w.left + int(i % size_t(perLine)) * tileWidth + tileMargin;
        int ty = w.top + int(i / size_t(perLine)) * tileHeight + tileMargin;
        // Later tiles are no higher than this one, so the loop can end. The first line needs 70
        // pixels of height.
        if (ty + tileHeight > w.bottom) break;
        if (int(i) == v.selected) fillSelection(c, tx, ty, tileFillWidth, tileFillHeight);
        raisedBox(c.t.display, c.t.drawable, c.t.gc, c.style, tx + tileIconLeft, ty + tileIconTop,
                  tx + tileIconRight, ty + tileIconBottom);
        if (c.text.font == nullptr || v.rows[i].empty()) continue;
        std::string caption = v.rows[i][0];
        if (textWidth(c.text.font, caption) > tileCaptionWidth)
            caption = shortenCell(c.text, caption, tileCaptionWidth);
        if (caption.empty()) continue;
        int cw = textWidth(c.text.font, caption);
        int top = ty + tileCaptionTop;
        // A caption 50 wide starts (74 - 50) / 2 = 12 pixels into the fill. Vertically it is
        // centred between tileCaptionTop and the fill's bottom.
        drawCellText(c, tx + floorDiv(tileFillWidth - cw, 2),
                     top + floorDiv(ty + tileFillHeight - top + a, 2), caption);
    }
}

}  // namespace

ListView makeListView(Display* display, int screen, Window window, GC gc, StyleList* styleList,
                      int x, int y, int width, int height) {
    ListView v;
    v.base = makeWidget(display, screen, window, gc, styleList, x, y, width, height, "TListView",
                        "TListView");
    v.columns = {{"Name", 130}, {"Size", 70}, {"Type", 110}};
    v.rows = {
        {"notes.txt", "4 KB", "Text"},        {"photo.png", "812 KB", "Image"},
        {"build.sh", "1 KB", "Script"},       {"archive.tar", "36 MB", "Archive"},
        {"report.pdf", "220 KB", "Document"}, {"music", "-", "Folder"},
    };
    // Colours not set here keep the values ListView declares.
    v.backgroundColor = themeColorOr(slotBackground, {255, 255, 255});
    v.gridColor = themeColorOr(slotBorder, {215, 215, 215});
    v.disabledColor = themeColorOr(slotMuted, {140, 140, 140});
    v.focusColor = themeColorOr(slotAccent, {60, 120, 200});
    return v;
}

// Existing rows need no change: a cell they already hold for the new column begins to show, and a
// row without one leaves it blank.
void addColumn(ListView& v, std::string title, int width) {
    v.columns.push_back({std::move(title), width});
}

// The bar's margin is kept even while the bar is not shown, so columns do not shift when the rows
// outgrow the list. A negative scrollBarWidth counts as 0.
int columnsRight(const ListView& v) {
    return v.base.right - framePad() - std::max(0, v.scrollBarWidth);
}

int visibleReportRows(const ListView& v) {
    if (v.rowHeight <= 0) return 0;
    // Counts whole rows: at scale 1, height 200, header 20 and rows of 18 give 176 / 18 = 9. A
    // list too low for its header can give a negative number, so callers must bound the result.
    return (widgetHeight(v.base) - v.headerHeight - 2 * framePad()) / v.rowHeight;
}

std::string shortenCell(const Style& style, std::string_view text, int maxWidth) {
    if (textWidth(style.font, text) <= maxWidth) return std::string(text);
    // Not even the dots fit (a negative width among them): nothing is shown.
    if (textWidth(style.font, "..") > maxWidth) return {};
    std::string rest(text);
    // The full text is known to be too wide, so one character goes before the first test. The loop
    // may empty rest; the dots alone are then returned, and they were found to fit above.
    do {
        rest.resize(previousBoundary(rest, rest.size()));  // drop the last character
    } while (!rest.empty() && textWidth(style.font, rest + "..") > maxWidth);
    return rest + "..";
}

// Cuts without dots. The result is a view into text, so it must not outlive the caller's string.
std::string_view clipCell(const Style& style, std::string_view text, int maxWidth) {
    if (maxWidth <= 0) return {};
    if (textWidth(style.font, text) <= maxWidth) return text;
    std::size_t end = text.size();
    while (end > 0 && textWidth(style.font, text.substr(0, end)) > maxWidth)
        end = previousBoundary(text, end);
    return text.substr(0, end);
}

int listCellPadding() { return cellPad(); }

int maxTopRow(const ListView& v) {
    // 40 rows with 9 visible give 31, which puts the last row at the bottom. Counting at least one
    // visible row keeps the last row reachable as topRow in a very low list.
    return std::max(0, int(v.rows.size()) - std::max(1, visibleReportRows(v)));
}

// Moves the view alone; the selected row stays selected and may leave the visible part.
bool scrollRows(ListView& v, int rows) {
    const int top = std::clamp(v.topRow + rows, 0, maxTopRow(v));
    if (top == v.topRow) return false;
    v.topRow = top;
    return true;
}

bool selectRow(ListView& v, int n) {
    if (v.rows.empty()) return false;
    n = std::clamp(n, 0, int(v.rows.size()) - 1);
    const int page = std::max(1, visibleReportRows(v));
    // Scrolls no further than needed to show row n: from topRow 0 with a page of 9, row 12 gives
    // 12 - 9 + 1 = 4. The clamp after it also corrects a topRow that became too large when rows
    // were removed.
    int top = v.topRow;
    if (n < top) top = n;
    if (n >= top + page) top = n - page + 1;
    top = std::clamp(top, 0, maxTopRow(v));
    if (n == v.selected && top == v.topRow) return false;
    v.selected = n;
    v.topRow = top;
    return true;
}

bool handleListKey(ListView& v, KeySym keysym) {
    // The focus is not tested here, so the caller decides which widget gets the key. Targets past
    // either end are clamped by selectRow: Up on row 0 changes nothing and normally answers false,
    // and with selected at -1 both Up and Down choose row 0.
    if (!v.base.visible || !v.base.sensitive || v.viewStyle != listReport) return false;
    const int page = std::max(1, visibleReportRows(v));
    switch (keysym) {
        case XK_Up:
        case XK_KP_Up: return selectRow(v, v.selected - 1);
        case XK_Down:
        case XK_KP_Down: return selectRow(v, v.selected + 1);
        case XK_Page_Up:
        case XK_KP_Page_Up: return selectRow(v, v.selected - page);
        case XK_Page_Down:
        case XK_KP_Page_Down: return selectRow(v, v.selected + page);
        case XK_Home:
        case XK_KP_Home: return selectRow(v, 0);
        case XK_End:
        case XK_KP_End: return selectRow(v, int(v.rows.size()) - 1);
        default: return false;
    }
}

// Shown when there are more rows than fit whole; with exactly as many, there is nothing to scroll.
bool scrollBarShown(const ListView& v) {
    return v.viewStyle == listReport && v.scrollBarWidth > 0 &&
           int(v.rows.size()) > std::max(0, visibleReportRows(v));
}

ScrollBarBoxes scrollBarBoxes(const ListView& v) {
    const Widget& w = v.base;
    ScrollBarBoxes b{};
    b.x0 = columnsRight(v);
    b.x1 = w.right - framePad();
    b.y0 = w.top + v.headerHeight + framePad();
    b.y1 = w.bottom - framePad();
    const int track = std::max(0, b.y1 - b.y0);
    // Counting at least one row avoids a division by zero for an empty list.
    const int rows = std::max(1, int(v.rows.size()));
    const int page = std::clamp(visibleReportRows(v), 0, rows);
    // The thumb's share of the track is the page's share of the rows, within minThumb and the
    // track. A track of 176 with 40 rows and a page of 9 gives 39.
    const int thumb = std::min(track, std::max(minThumb(), track * page / rows));
    const int maxTop = maxTopRow(v);
    const int travel = track - thumb;
    // With that thumb, travel is 137 and maxTop 31, so topRow 10 puts the thumb 137 * 10 / 31 = 44
    // pixels down. At maxTop it ends exactly at the track's bottom.
    b.thumbTop = b.y0 + (maxTop > 0 ? travel * std::clamp(v.topRow, 0, maxTop) / maxTop : 0);
    b.thumbBottom = b.thumbTop + thumb;
    return b;
}

// k counts rows on the screen from topRow, not entries of rows. The extra scaled(1) at the bottom
// takes in the grid line under the row.
RowBox reportRowBox(const ListView& v, int k) {
    const Widget& w = v.base;
    const int y = w.top + v.headerHeight + framePad() + k * v.rowHeight;
    return {w.left + framePad(), y, w.right - framePad(), y + v.rowHeight + scaled(1)};
}

// The box reaches a cellPad into both neighbours, and the first and last columns run to the row's
// edges. At scale 1 with left 0 and columns 130, 70 and 110, column 1 starts at 132 and its box
// spans 124 to 210, if the row is that wide. An unknown column gives an empty box.
RowBox reportCellBox(const ListView& v, int k, int column) {
    const RowBox row = reportRowBox(v, k);
    const int count = int(v.columns.size());
    if (column < 0 || column >= count) return {row.x1, row.y0, row.x1, row.y1};
    int x = row.x0;
    for (int i = 0; i < column; ++i) x += v.columns[size_t(i)].width;
    const int left = column == 0 ? row.x0 : std::max(row.x0, x - cellPad());
    const int right = column == count - 1
                          ? row.x1
                          : std::min(row.x1, x + v.columns[size_t(column)].width + cellPad());
    // A column that begins past the row's right edge would have left beyond right; the min turns
    // it into an empty box.
    return {std::min(left, right), row.y0, right, row.y1};
}

// hasInactiveSelectionColor switches on both signs of focus: this outline, and the other selection
// colour while unfocused.
bool showsFocusOutline(const ListView& v) {
    return v.hasInactiveSelectionColor && v.base.focused && v.viewStyle == listReport;
}

RowBox focusOutlineBox(const ListView& v, int k) {
    const RowBox row = reportRowBox(v, k);
    // Stops at the scroll bar, which is painted later and would cover the right edge.
    const int right = scrollBarShown(v) ? std::min(row.x1, columnsRight(v)) : row.x1;
    return {row.x0, row.y0, right, row.y0 + v.rowHeight};
}

namespace {

// The topRow that puts the thumb's middle at window y.
int topRowAt(const ListView& v, int y) {
    const ScrollBarBoxes b = scrollBarBoxes(v);
    const int thumb = b.thumbBottom - b.thumbTop;
    const int travel = b.y1 - b.y0 - thumb;
    if (travel <= 0) return 0;
    const int along = std::clamp(y - b.y0 - thumb / 2, 0, travel);
    // Reverses the thumb position of scrollBarBoxes; adding travel / 2 rounds to the nearest row.
    // With thumb 39, travel 137 and 31 as the highest topRow, a pointer 63 below the track's top
    // gives along 44 and (44 * 31 + 68) / 137 = 10.
    return (along * maxTopRow(v) + travel / 2) / travel;
}

}  // namespace

bool handleListPress(ListView& v, int x, int y, int button) {
    const Widget& w = v.base;
    if (!w.visible || !w.sensitive || v.viewStyle != listReport) return false;
    if (x < w.left || x >= w.right || y < w.top || y >= w.bottom) return false;
    // X reports wheel steps as presses of buttons 4 (up) and 5 (down).
    if (button == Button4) return scrollRows(v, -wheelRows);
    if (button == Button5) return scrollRows(v, wheelRows);
    if (button != Button1) return false;
    if (scrollBarShown(v) && x >= columnsRight(v)) {
        // Set even if the view does not move and the answer is false, so a drag can begin with the
        // thumb already in place.
        v.scrollDragging = true;
        return scrollRows(v, topRowAt(v, y) - v.topRow);
    }
    const int rowsTop = w.top + v.headerHeight + framePad();
    if (y < rowsTop || v.rowHeight <= 0) return false;
    const int k = (y - rowsTop) / v.rowHeight;
    // The part of a row left over at the bottom is not drawn and so cannot be pressed.
    if (k >= visibleReportRows(v)) return false;
    const int n = v.topRow + k;
    if (n >= int(v.rows.size())) return false;
    return selectRow(v, n);
}

// Finds rows as handleListPress does but changes nothing, and works on an insensitive list too.
// With top 0, header 20, rows of 18 and topRow 4, y = 60 gives (60 - 22) / 18 = 2 at scale 1,
// hence row 6.
int listRowAt(const ListView& v, int x, int y) {
    const Widget& w = v.base;
    if (!w.visible || v.viewStyle != listReport) return -1;
    if (x < w.left || x >= w.right || y < w.top || y >= w.bottom) return -1;
    if (scrollBarShown(v) && x >= columnsRight(v)) return -1;
    const int rowsTop = w.top + v.headerHeight + framePad();
    if (y < rowsTop || v.rowHeight <= 0) return -1;
    const int k = (y - rowsTop) / v.rowHeight;
    if (k >= visibleReportRows(v)) return -1;
    const int n = v.topRow + k;
    return n < int(v.rows.size()) ? n : -1;
}

int listHeaderColumnAt(const ListView& v, int x, int y) {
    const Widget& w = v.base;
    if (!w.visible || v.viewStyle != listReport) return -1;
    if (y < w.top + 1 || y >= w.top + v.headerHeight) return -1;
    const int limit = columnsRight(v);
    int left = w.left + framePad();
    for (size_t i = 0; i < v.columns.size() && left < limit; ++i) {
        // Cut at limit just as the header is drawn, so a point in the scroll bar's margin belongs
        // to no column.
        const int right = std::min(left + v.columns[i].width, limit);
        if (x >= left && x < right) return int(i);
        left += v.columns[i].width;
    }
    return -1;
}

// x is not needed: the drag goes on when the pointer leaves the bar sideways, and a y beyond the
// track holds the thumb at that end.
bool handleListMotion(ListView& v, int y) {
    if (!v.scrollDragging) return false;
    return scrollRows(v, topRowAt(v, y) - v.topRow);
}

void draw(ListView& v) {
    Widget& w = v.base;
    if (!w.visible) return;
    const Style style = widgetStyle(w);
    const unsigned long background = widgetPixel(w, v.backgroundColor);
    const unsigned long selection =
        widgetPixel(w, selectionInactive(v) ? v.inactiveSelectionColor : v.selectionColor);
    const unsigned long grid = widgetPixel(w, v.gridColor);

    const int width = widgetWidth(w);
    const int height = widgetHeight(w);
    const DrawTarget t = widgetTarget(w);
    fillRect(t, w.left, w.top, width, height, background);
    setLineWidth(t, style.lineWidth);
    // X draws an outline one pixel wider and higher than the size given, so the 1 taken off keeps
    // the right and bottom edges inside the widget.
    outlineRect(t, w.left, w.top, width - 1, height - 1, style.borderPixel);

    // A separate copy, so that the disabled colour reaches the texts while boxes and icons keep
    // the style as looked up.
    Style text = style;
    if (!w.sensitive) applyDisabledText(w, text, v.disabledColor);

    const unsigned long thumb = v.hasThumbColor ? widgetPixel(w, v.thumbColor) : style.altPixel;
    DrawContext c{t, style, text, selection, grid, background, thumb};
    switch (v.viewStyle) {
        case listReport: drawReport(v, c); break;
        case listIconGrid: drawIconGrid(v, c); break;
        case listLargeIcons: drawIconRows(v, c, true); break;
        // Small icons also serve for a viewStyle value not named above.
        default: drawIconRows(v, c, false); break;
    }
    XFlush(w.display);
}
