#include "toolkit/widgets/menu.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "toolkit/font.h"
#include "toolkit/drawing.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"
#include "toolkit/soft_box.h"
#include "toolkit/theme.h"

namespace {

// The sizes at scale 1; the menu takes them at the window's scale.
int border() { return std::max(1, scaled(1)); }  // the outline, inside the popup's edge
int padX() { return scaled(12); }                // text inset from the sides
int padY() { return scaled(4); }                 // above and below each item's text
int minWidth() { return scaled(120); }
int arrowRoom() { return scaled(14); }  // beside the text of a submenu's item
int arrowSize() { return scaled(4); }   // half the arrow's height
int fontlessLine() { return scaled(14); }
int leastTextLine() { return scaled(13); }  // the window font's height at scale 1

int fontHeight(const XFontStruct* font) { return font->ascent + font->descent; }

// An item's text line: the font's, and never lower than the scaled font's.
int textLine(const XFontStruct* font) {
    return font != nullptr ? std::max(fontHeight(font), leastTextLine()) : fontlessLine();
}

constexpr long kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

Style menuStyle(const Menu& menu) {
    return menu.styleList != nullptr ? lookupStyle(*menu.styleList, menu.styleName) : Style{};
}

unsigned long menuPixel(const Menu& menu, Rgb color) {
    return menu.styleList != nullptr
               ? pixelFor(*menu.styleList, color)
               : pixelFor(menu.display, menu.screen, color.red, color.green, color.blue);
}

// The next enabled item from `from` in direction step (+1 or -1), round the
// ends; -1 when none is enabled.
int nextEnabled(const Menu& menu, int from, int step) {
    const int n = static_cast<int>(menu.items.size());
    for (int i = 1; i <= n; ++i) {
        // % keeps the sign of its left side, so n is added before the second %: from 0, step -1
        // and n 5 give -1, then 4. i runs up to n, so from itself is tried last.
        const int at = ((from + step * i) % n + n) % n;
        if (menu.items[static_cast<std::size_t>(at)].enabled) return at;
    }
    return -1;
}

MenuEvent choose(Menu& menu, int index, Time time, bool byKey) {
    const int id = menu.items[static_cast<std::size_t>(index)].id;
    menu.chosenByKey = byKey;
    menu.chosenIndex = index;
    closeMenu(menu, time);
    // A copy: what it runs may replace the menu.
    const std::function<void(int, Time)> onChoose = menu.onChoose;
    if (onChoose) onChoose(id, time);
    return MenuEvent::chosen;
}

MenuEvent onKey(Menu& menu, const XKeyEvent& key) {
    XKeyEvent copy = key;
    KeySym keysym = NoSymbol;
    char ignored[8];
    XLookupString(&copy, ignored, sizeof ignored, &keysym, nullptr);
    switch (keysym) {
        case XK_Up:
        case XK_KP_Up:
        case XK_Down:
        case XK_KP_Down: {
            const int step = keysym == XK_Up || keysym == XK_KP_Up ? -1 : 1;
            const int start = menu.highlighted >= 0 ? menu.highlighted
                              : step > 0            ? -1
                                                    : static_cast<int>(menu.items.size());
            const int next = nextEnabled(menu, start, step);
            if (next == menu.highlighted) return MenuEvent::handled;
            menu.highlighted = next;
            return MenuEvent::redraw;
        }
        case XK_Return:
        case XK_KP_Enter:
            if (menu.highlighted >= 0 &&
                menu.items[static_cast<std::size_t>(menu.highlighted)].enabled)
                return choose(menu, menu.highlighted, key.time, true);
            return MenuEvent::handled;
        case XK_Right:
        case XK_KP_Right:
            if (menu.highlighted >= 0 &&
                menu.items[static_cast<std::size_t>(menu.highlighted)].enabled &&
                menu.items[static_cast<std::size_t>(menu.highlighted)].submenu)
                return choose(menu, menu.highlighted, key.time, true);
            return MenuEvent::handled;
        case XK_Left:
        case XK_KP_Left:
            if (!menu.isSubmenu) return MenuEvent::handled;
            closeMenu(menu, key.time);
            menu.wentBack = true;
            return MenuEvent::closed;
        case XK_Escape: closeMenu(menu, key.time); return MenuEvent::closed;
        default: return MenuEvent::handled;  // the menu holds the keyboard
    }
}

// Square corners, for the popup window itself is the panel: the rounded
// look's shading without its corners and shadow, and the outline along the
// window's edge.
void drawPanel(const Menu& menu, GC gc, const Style& style) {
    const DrawTarget t{menu.display, menu.window, gc};
    const bool shaded =
        menuPanelShaded(style) &&
        renderSoftBox(menu.display, menu.window, gc, 0, 0, menu.width, menu.height, 0,
                      softTop(style.fillRgb), softBottom(style.fillRgb), style.borderRgb, 0.0,
                      &style.fillRgb);
    if (!shaded) fillRect(t, 0, 0, menu.width, menu.height, style.fillPixel);
    const int line = border();
    fillRect(t, 0, 0, menu.width, line, style.borderPixel);
    fillRect(t, 0, menu.height - line, menu.width, line, style.borderPixel);
    fillRect(t, 0, line, line, menu.height - 2 * line, style.borderPixel);
    fillRect(t, menu.width - line, line, line, menu.height - 2 * line, style.borderPixel);
}

// A submenu item's arrow, pointing right, centred on y near the right edge:
// a column of pixels a step shorter at each step right.
void drawArrow(const Menu& menu, GC gc, unsigned long pixel, int y) {
    const DrawTarget t{menu.display, menu.window, gc};
    const int half = arrowSize();
    const int x = menu.width - border() - padX() / 2 - 2 * half;
    for (int step = 0; step <= half; ++step)
        fillRect(t, x + step, y - (half - step), 1, 2 * (half - step) + 1, pixel);
}

}  // namespace

Menu makeMenu(Display* display, int screen, StyleList* styleList, std::vector<MenuItem> items) {
    Menu menu;
    menu.display = display;
    menu.screen = screen;
    menu.styleList = styleList;
    menu.items = std::move(items);
    const Style style = menuStyle(menu);
    menu.selectionColor = menuHighlightColor(style);
    const Rgb text = menuHighlightTextColor(style, menu.selectionColor);
    menu.hasSelectionTextColor = style.hasRgb && !(text == style.textRgb);
    if (menu.hasSelectionTextColor) menu.selectionTextColor = text;
    return menu;
}

int menuItemHeight(const Menu& menu) {
    const XFontStruct* font = menuStyle(menu).font;
    return textLine(font) + 2 * padY();
}

int menuWidth(const Menu& menu) {
    XFontStruct* font = menuStyle(menu).font;
    int widest = 0;
    for (const MenuItem& item : menu.items)
        widest = std::max(widest, textWidth(font, item.text) + (item.submenu ? arrowRoom() : 0));
    return std::max(minWidth(), widest + 2 * padX() + 2 * border());
}

int menuItemTop(const Menu& menu, int index) { return border() + index * menuItemHeight(menu); }

int menuItemAt(const Menu& menu, int x, int y) {
    if (x < border() || x >= menu.width - border() || y < border()) return -1;
    const int index = (y - border()) / menuItemHeight(menu);
    return index < static_cast<int>(menu.items.size()) ? index : -1;
}

bool openMenu(Menu& menu, int x, int y, Time time, bool keyboard) {
    closeMenu(menu, time);
    if (menu.items.empty()) return false;
    Display* d = menu.display;
    menu.width = menuWidth(menu);
    menu.height = static_cast<int>(menu.items.size()) * menuItemHeight(menu) + 2 * border();

    // One pixel off the pointer, so the release of the click that opened the
    // menu does not land on an item; flipped to the other side at an edge.
    const int screenW = DisplayWidth(d, menu.screen);
    const int screenH = DisplayHeight(d, menu.screen);
    menu.left = x + 1 + menu.width <= screenW ? x + 1 : x - menu.width;
    menu.top = y + 1 + menu.height <= screenH ? y + 1 : y - menu.height;
    menu.left = std::clamp(menu.left, 0, std::max(0, screenW - menu.width));
    menu.top = std::clamp(menu.top, 0, std::max(0, screenH - menu.height));

    const Style style = menuStyle(menu);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = style.fillPixel;
    attributes.border_pixel = style.borderPixel;
    attributes.event_mask = ExposureMask | KeyPressMask | kPointerEvents;
    const Window root = RootWindow(d, menu.screen);
    menu.window = XCreateWindow(
        d, root, menu.left, menu.top, unsigned(menu.width), unsigned(menu.height), 0,
        CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask,
        &attributes);
    XMapRaised(d, menu.window);

    // Without both grabs a click elsewhere or a key would go past the menu.
    const bool pointer = XGrabPointer(d, menu.window, False, kPointerEvents, GrabModeAsync,
                                      GrabModeAsync, None, None, time) == GrabSuccess;
    const bool keys = pointer && XGrabKeyboard(d, menu.window, False, GrabModeAsync,
                                               GrabModeAsync, time) == GrabSuccess;
    if (!pointer || !keys) {
        closeMenu(menu, time);
        return false;
    }
    menu.highlighted = keyboard ? nextEnabled(menu, -1, 1) : -1;
    menu.wentBack = false;
    return true;
}

void closeMenu(Menu& menu, Time time) {
    if (menu.window == None) return;
    menu.wentBack = false;
    XUngrabPointer(menu.display, time);
    XUngrabKeyboard(menu.display, time);
    XDestroyWindow(menu.display, menu.window);
    XFlush(menu.display);
    menu.window = None;
    menu.highlighted = -1;
}

MenuEvent handleMenuEvent(Menu& menu, const XEvent& event) {
    if (menu.window == None) return MenuEvent::ignored;
    switch (event.type) {
        case Expose:
            if (event.xexpose.window != menu.window) return MenuEvent::ignored;
            return event.xexpose.count == 0 ? MenuEvent::redraw : MenuEvent::handled;
        case KeyPress: return onKey(menu, event.xkey);
        case KeyRelease: return MenuEvent::handled;
        case MotionNotify: {
            if (event.xmotion.window != menu.window) return MenuEvent::ignored;
            const int at = menuItemAt(menu, event.xmotion.x, event.xmotion.y);
            const int shown =
                at >= 0 && menu.items[static_cast<std::size_t>(at)].enabled ? at : -1;
            if (shown == menu.highlighted) return MenuEvent::handled;
            menu.highlighted = shown;
            return MenuEvent::redraw;
        }
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            if (b.window != menu.window) return MenuEvent::ignored;
            if (b.x < 0 || b.y < 0 || b.x >= menu.width || b.y >= menu.height) {
                closeMenu(menu, b.time);
                return MenuEvent::closed;
            }
            return MenuEvent::handled;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            if (b.window != menu.window) return MenuEvent::ignored;
            const int at = menuItemAt(menu, b.x, b.y);
            if (at < 0 || !menu.items[static_cast<std::size_t>(at)].enabled)
                return MenuEvent::handled;
            return choose(menu, at, b.time, false);
        }
        default: return MenuEvent::ignored;
    }
}

Rgb menuDisabledColor(const Style& style) {
    if (!style.hasRgb) return {140, 140, 140};
    // Rounds up: text 0 on fill 255 gives 128.
    auto half = [](int a, int b) { return (a + b + 1) / 2; };
    return {half(style.textRgb.red, style.fillRgb.red),
            half(style.textRgb.green, style.fillRgb.green),
            half(style.textRgb.blue, style.fillRgb.blue)};
}

Rgb menuHighlightColor(const Style& style) {
    const Rgb own = themeColorOr(slotSelection, {180, 205, 240});
    if (!style.hasRgb) return own;
    // Seen against every shade of the panel the items stand on.
    const Rgb shades[] = {style.fillRgb, softTop(style.fillRgb), softBottom(style.fillRgb)};
    const std::span<const Rgb> grounds(shades, menuPanelShaded(style) ? 3 : 1);
    return distinctHighlight(own, style.fillRgb, themeColorOr(slotAccent, {60, 120, 200}),
                             grounds);
}

Rgb menuHighlightTextColor(const Style& style, Rgb highlight) {
    const Rgb own = themeColorOr(slotSelection, {180, 205, 240});
    return highlight == own ? style.textRgb : readableOn(style.textRgb, highlight);
}

bool menuPanelShaded(const Style& style) { return roundedActive() && style.hasRgb; }

void draw(Menu& menu) {
    if (menu.window == None) return;
    Display* d = menu.display;
    const Window w = menu.window;
    const GC gc = DefaultGC(d, menu.screen);
    const Style style = menuStyle(menu);
    drawPanel(menu, gc, style);

    XFontStruct* font = style.font;
    const int rowHeight = menuItemHeight(menu);
    const unsigned long selection = menuPixel(menu, menu.selectionColor);
    const unsigned long disabled = menuPixel(menu, menuDisabledColor(style));
    const unsigned long highlightedText =
        menu.hasSelectionTextColor ? menuPixel(menu, menu.selectionTextColor) : style.textPixel;
    const DrawTarget t{d, w, gc};
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        const int top = border() + static_cast<int>(i) * rowHeight;
        const bool highlighted = static_cast<int>(i) == menu.highlighted;
        if (highlighted)
            fillRect(t, border(), top, menu.width - 2 * border(), rowHeight, selection);
        const unsigned long ink = !item.enabled ? disabled
                                  : highlighted ? highlightedText
                                                : style.textPixel;
        if (item.submenu) drawArrow(menu, gc, ink, top + rowHeight / 2);
        if (font == nullptr || item.text.empty()) continue;
        drawString(t, font, ink, border() + padX(),
                   top + padY() + (textLine(font) - fontHeight(font)) / 2 + font->ascent,
                   item.text);
    }
    XFlush(d);
}
