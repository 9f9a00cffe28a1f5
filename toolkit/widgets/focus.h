// The keyboard focus of one window: of the widgets it lists, at most one
// holds it. The window keeps its widgets in the order Tab moves through them
// and may change that order at any time (a widget shown for a while joins
// it); the focus itself lives in the widgets' own focused flags.
#pragma once

#include <span>

#include "toolkit/widgets/widget.h"

// Whether w can take the focus now: visible and sensitive.
bool canTakeFocus(const Widget& w);

// The widget of order that holds the focus; nullptr when none does.
Widget* focusedWidget(std::span<Widget* const> order);

// Gives the focus to w (nullptr: to none) and takes it from every other
// widget of order. True when any widget's focus changed.
bool setFocus(std::span<Widget* const> order, Widget* w);

// The widget Tab (or, backward, Shift+Tab) moves the focus to: the next
// (previous) one after the focused widget that can take it, round the end;
// without a focused widget, the first (last) that can. nullptr when none can.
Widget* nextFocus(std::span<Widget* const> order, bool backward);
