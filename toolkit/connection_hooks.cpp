#include "toolkit/connection_hooks.h"

// XESetCloseDisplay lives in Xlib's extension header, which also defines
// min and max as macros; it comes last and they go.
#include <X11/Xlibint.h>
#undef min
#undef max

bool forgetWhenClosed(Display* display, int (*forget)(Display*, XExtCodes*)) {
    XExtCodes* codes = XAddExtension(display);
    if (codes == nullptr) return false;
    XESetCloseDisplay(display, codes->extension, forget);
    return true;
}

GC quietGc(Display* display, Drawable drawable, unsigned long mask, XGCValues values) {
    values.graphics_exposures = False;
    return XCreateGC(display, drawable, mask | GCGraphicsExposures, &values);
}
