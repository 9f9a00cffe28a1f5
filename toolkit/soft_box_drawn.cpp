/*
 * Two process-wide counters date each entry's last drawing. Caches must be swept before
 * noteFullFrameEnded, or entries the ending frame drew would already count as stale.
 */
#include "toolkit/soft_box_drawn.h"

#include <algorithm>
#include <functional>

namespace {

unsigned long fullFramesEnded = 0;
unsigned long drawings = 0;

constexpr std::size_t staleByteBound = std::size_t(1) << 20;

}  // namespace

void noteDrawn(LastDrawn& drawn, Drawable drawable) {
    if (drawable != None) drawn = {drawable, fullFramesEnded, ++drawings};
}

bool stale(const LastDrawn& drawn, Drawable drawable) {
    return drawn.drawable == drawable && drawn.fullFrames < fullFramesEnded;
}

unsigned long keptStaleFrom(std::vector<std::pair<unsigned long, std::size_t>> entries) {
    std::sort(entries.begin(), entries.end(), std::greater<>());
    std::size_t held = 0;
    for (const auto& [use, bytes] : entries) {
        held += bytes;
        // Newest first: 600 KB at use 9 and 500 KB at use 7 pass the bound at 7, so 8 is returned
        // and use 7 and older go.
        if (held > staleByteBound) return use + 1;
    }
    return 0;
}

void noteFullFrameEnded() { ++fullFramesEnded; }
