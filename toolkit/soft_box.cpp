#include "toolkit/soft_box.h"

// Until the renderer exists every box is drawn flat.
bool renderSoftBox(Display*, Drawable, GC, int, int, int, int, int, Rgb, Rgb, Rgb, double,
                   const Rgb*) {
    return false;
}
