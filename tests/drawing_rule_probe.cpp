// Compiled by drawing_rule_check.cmake with the flags of a source of the
// program: as it is it builds, and with either call below it must not.
#include <X11/Xlib.h>

#ifdef PROBE_NOTE
#include "toolkit/frame_notes.h"
#endif

void drawingRuleProbe(Display* display, Drawable drawable, GC gc) {
#if defined(PROBE_XLIB)
    XFillRectangle(display, drawable, gc, 0, 0, 1, 1);
#elif defined(PROBE_NOTE)
    paintedSolid(drawable, 0, 0, 1, 1, 0);
#endif
    (void)display;
    (void)drawable;
    (void)gc;
}
