#include "toolkit/settings.h"

#include <cstdlib>
#include <cstring>

namespace {

RenderMode modeFromEnvironment() {
    const char* v = std::getenv("VELLUMTK_RENDER_MODE");
    return v != nullptr ? renderModeNamed(v) : RenderMode::retained;
}

}  // namespace

RenderMode& renderMode() {
    static RenderMode mode = modeFromEnvironment();
    return mode;
}

RenderMode renderModeNamed(std::string_view word) {
    if (word == "immediate") return RenderMode::immediate;
    if (word == "dirty") return RenderMode::dirty;
    return RenderMode::retained;
}

RoundedLook& roundedLook() {
    static RoundedLook look;
    return look;
}

bool roundedSwitchedOff() {
    const char* v = std::getenv("VELLUMTK_ROUNDED");
    return v != nullptr && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0);
}

bool roundedActive() { return roundedLook().enabled && !roundedSwitchedOff(); }
