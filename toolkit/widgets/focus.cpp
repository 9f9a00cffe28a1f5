/*
 * Keeps no state of its own: focus is read from and written to the focused flags of the widgets in
 * order, so the list may differ from one call to the next.
 */
#include "toolkit/widgets/focus.h"

bool canTakeFocus(const Widget& w) { return w.visible && w.sensitive; }

Widget* focusedWidget(std::span<Widget* const> order) {
    for (Widget* w : order)
        if (w != nullptr && w->focused) return w;
    return nullptr;
}

bool setFocus(std::span<Widget* const> order, Widget* w) {
    bool changed = false;
    for (Widget* other : order) {
        if (other == nullptr) continue;
        const bool focused = other == w;
        changed = changed || other->focused != focused;
        other->focused = focused;
    }
    return changed;
}

Widget* nextFocus(std::span<Widget* const> order, bool backward) {
    const int n = int(order.size());
    if (n == 0) return nullptr;
    int from = -1;
    for (int i = 0; i < n; ++i)
        if (order[size_t(i)] != nullptr && order[size_t(i)]->focused) from = i;
    // Without a focus, start just outside the end the step comes from.
    if (from < 0) from = backward ? 0 : n - 1;
    for (int step = 1; step <= n; ++step) {
        // Backward from 0 with n = 4, step 1 gives (-1 % 4 + 4) % 4 = 3. Step n lands on from
        // itself, so a lone candidate keeps the focus.
        const int i = ((from + (backward ? -step : step)) % n + n) % n;
        Widget* w = order[size_t(i)];
        if (w != nullptr && canTakeFocus(*w)) return w;
    }
    return nullptr;
}
