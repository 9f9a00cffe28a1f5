#include "toolkit/settings.h"

#include <X11/Xatom.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/rounding.h"

namespace {

RenderMode modeFromEnvironment() {
    const char* v = std::getenv("VELLUMTK_RENDER_MODE");
    return v != nullptr ? renderModeNamed(v) : RenderMode::retained;
}

double& scaleSetting() {
    static double factor = 1.0;
    return factor;
}

}  // namespace

// The environment is read once, at the first call; later changes of mode go through the returned
// reference.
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

double uiScale() { return scaleSetting(); }

int scaled(int v) {
    const double factor = scaleSetting();
    return factor == 1.0 ? v : roundHalfAway(v * factor);
}

bool parsePlainDecimal(std::string_view text, double& value) {
    int digits = 0, points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (error != std::errc() || stop != end) return false;
    value = v;
    return true;
}

bool parseScale(std::string_view text, double& factor) {
    double v = 0;
    if (!parsePlainDecimal(text, v) || !(v >= minScale && v <= maxScale)) return false;
    factor = v;
    return true;
}

double scaleFromEnvironment() {
    const char* v = std::getenv("VELLUMTK_SCALE");
    double factor = 0;
    return v != nullptr && parseScale(v, factor) ? factor : 0;
}

double scaleFromResources(Display* display) {
    if (display == nullptr) return 0;
    // The same text XResourceManagerString gives, read without Xrm.
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return 0;
    const std::string_view all(resources);
    double dpi = 0;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view name = "Xft.dpi:";
        if (!line.starts_with(name)) continue;
        // The blanks between the name and its value, as xrdb writes a tab.
        const std::size_t start = line.find_first_not_of(" \t", name.size());
        double v = 0;
        if (start != std::string_view::npos && parsePlainDecimal(line.substr(start), v) && v > 0)
            dpi = v;  // the last one wins, as in Xrm
    }
    if (dpi <= 0) return 0;
    const double factor = dpi / 96.0;
    return factor < minScale ? minScale : factor > maxScale ? maxScale : factor;
}

double chooseScale(double fromCommandLine, Display* display) {
    if (fromCommandLine > 0) return fromCommandLine;
    if (const double env = scaleFromEnvironment(); env > 0) return env;
    if (const double dpi = scaleFromResources(display); dpi > 0) return dpi;
    return 1.0;
}

void applyScale(double factor) {
    // The factor must be stored first, since scaled reads it. The sizes are then overwritten in
    // place, so a second call would compound: with factor 2, baseSize goes from 16 to 32, then 64.
    scaleSetting() = factor;
    RoundedLook& look = roundedLook();
    look.baseSize = scaled(look.baseSize);
    look.edgeWidth = scaled(look.edgeWidth);
    look.shadowOffset = scaled(look.shadowOffset);
    look.shadowBlur = scaled(look.shadowBlur);
}
