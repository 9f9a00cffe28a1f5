// Label: static text in a rectangle, with alignment, word wrapping, '&'
// mnemonic markers and a selection highlight. It has no input handling and
// paints no background of its own.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widgets/widget.h"

struct Label {
    Widget base;
    double halign = 0.0;      // share of the free width left of each line
    double valign = 0.5;      // share of the free height above the block
    bool wrap = false;        // break at spaces to fit the width
    bool selectable = false;  // paint the selection highlight
    bool mnemonics = true;    // process '&' markers
    int selectionStart = -1;  // first selected byte of base.text
    int selectionEnd = -1;    // end of the selection, exclusive
    // (In a line with a right-to-left run the highlight covers the selected
    // characters where they are seen: it can be two bands or more.)
    // Above 0: the x no line may reach past (the window's edge); a longer
    // line is cut between characters and ends in "..." there.
    int fitRight = 0;
    Rgb disabledColor{140, 140, 140};
    Rgb selectionColor{160, 190, 230};
};

// --- making ------------------------------------------------------------------
// Class "GtkLabel", text "Label"; disabledColor follows the theme's muted slot.
Label makeLabel(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                int y, int width, int height);

// --- layout ------------------------------------------------------------------
// The text with '&' markers resolved: "&&" gives '&', any other '&' is dropped.
std::string stripMnemonics(std::string_view text);

// The height of one line of text in font, as a label draws it; a label
// shows only lines that fit it whole.
int labelLineHeight(const XFontStruct* font);

// The lines the label draws now: one line, or the words packed greedily into
// the width minus both text insets when wrap is on.
std::vector<std::string> layoutLines(const Label& label);

// --- drawing -----------------------------------------------------------------
void draw(Label& label);
