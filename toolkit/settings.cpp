#include "toolkit/settings.h"

#include <cstdlib>
#include <cstring>

namespace {

RenderMode modeFromEnvironment() {
    const char* v = std::getenv("VELLUMTK_RENDER_MODE");
    if (v == nullptr) return RenderMode::retained;
    if (std::strcmp(v, "immediate") == 0) return RenderMode::immediate;
    if (std::strcmp(v, "dirty") == 0) return RenderMode::dirty;
    return RenderMode::retained;
}

}  // namespace

RenderMode& renderMode() {
    static RenderMode mode = modeFromEnvironment();
    return mode;
}

RoundedLook& roundedLook() {
    static RoundedLook look;
    return look;
}

bool roundedActive() {
    if (!roundedLook().enabled) return false;
    const char* v = std::getenv("VELLUMTK_ROUNDED");
    if (v == nullptr) return true;
    return std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0;
}
