/*
 * Holds composed boxes as server pixmaps, each with client copies of its backdrop and pixels, in
 * one process-wide cache. A caller first gets the connection's state from serverBoxDisplay, then
 * looks for a matching box, and on a miss has keepServerBox evict, create and fill a pixmap. The
 * byte total covers server memory only and must change with every box added or dropped. Boxes and
 * connection states live in vectors, so pointers to them hold only until the next insertion or
 * removal.
 */
#include "toolkit/soft_box_pixmaps.h"

#include <utility>

#include "toolkit/connection_hooks.h"
#include "toolkit/drawing.h"

namespace {

struct ServerBoxCache {
    std::vector<ServerBox> boxes;
    std::vector<ServerBoxDisplay> displays;
    std::size_t bytes = 0;  // server memory of the pixmaps, 4 bytes a pixel
};

constexpr std::size_t serverBoxBound = 256;
constexpr std::size_t serverByteBound = std::size_t(32) << 20;

// Never destroyed: it holds Xlib's GCs until their connections close.
ServerBoxCache& serverBoxes() {
    static auto* cache = new ServerBoxCache();
    return *cache;
}

std::size_t serverBytes(int width, int height) {
    return std::size_t(width) * std::size_t(height) * 4;
}

// What the client keeps of a box: its backdrop and its composed pixels.
std::size_t clientBytes(const ServerBox& box) {
    // Capacity, not size, since that is what the vectors really hold allocated.
    return (box.backdrop.capacity() + box.pixels.capacity()) * sizeof(std::uint32_t);
}

// Fills the gap with the last box, so order is lost and a loop that drops boxes must run from the
// end down. The byte count is lowered first, while the reference still names the dropped box.
// freePixmap is false when the connection's closing frees the pixmap anyway.
void dropServerBox(std::size_t index, bool freePixmap) {
    ServerBoxCache& cache = serverBoxes();
    ServerBox& box = cache.boxes[index];
    if (freePixmap) XFreePixmap(box.display, box.pixmap);
    cache.bytes -= serverBytes(box.width, box.height);
    cache.boxes[index] = std::move(cache.boxes.back());
    cache.boxes.pop_back();
}

// A closed connection's pixmaps are gone with it; its entries must not meet
// a later connection that Xlib happens to give the same address.
int forgetDisplay(Display* display, XExtCodes*) {
    ServerBoxCache& cache = serverBoxes();
    for (std::size_t i = cache.boxes.size(); i-- > 0;)
        if (cache.boxes[i].display == display) dropServerBox(i, false);
    std::erase_if(cache.displays, [display](const ServerBoxDisplay& d) {
        if (d.display == display && d.copyGc != nullptr) XFreeGC(display, d.copyGc);
        return d.display == display;
    });
    return 0;
}

// Makes room for a pixmap of the given size, least recently used out first;
// false when the size alone passes the byte bound.
bool roomForServerBox(std::size_t bytes) {
    ServerBoxCache& cache = serverBoxes();
    // Refused before evicting, so an oversized box does not empty the cache for nothing: 3000 x
    // 3000 needs 36,000,000 bytes against a bound of 33,554,432.
    if (bytes > serverByteBound) return false;
    // Stops at 255 boxes at most, leaving room for the new one as the 256th.
    while (!cache.boxes.empty() &&
           (cache.boxes.size() >= serverBoxBound || cache.bytes + bytes > serverByteBound)) {
        std::size_t oldest = 0;
        for (std::size_t i = 1; i < cache.boxes.size(); ++i)
            if (cache.boxes[i].drawn.use < cache.boxes[oldest].drawn.use) oldest = i;
        dropServerBox(oldest, true);
    }
    return true;
}

}  // namespace

std::vector<ServerBox>& keptServerBoxes() { return serverBoxes().boxes; }

ServerBoxDisplay* serverBoxDisplay(Display* display, Drawable drawable) {
    ServerBoxCache& cache = serverBoxes();
    for (ServerBoxDisplay& d : cache.displays)
        if (d.display == display) return &d;
    // The close hook comes first: without it, nothing would remove this state and its boxes when
    // the connection goes.
    if (!forgetWhenClosed(display, forgetDisplay)) return nullptr;
    cache.displays.push_back({display, quietGc(display, drawable)});
    return &cache.displays.back();
}

ServerBox* findServerBox(Display* display, const SoftBoxParams& params,
                         const std::vector<std::uint32_t>& backdrop) {
    for (ServerBox& box : serverBoxes().boxes)
        if (box.display == display && box.params == params && box.backdrop == backdrop)
            return &box;
    return nullptr;
}

const ServerBox* keepServerBox(Display* display, Drawable drawable, const ServerBoxDisplay* d,
                               const SoftBoxParams& params,
                               const std::vector<std::uint32_t>& backdrop,
                               const std::vector<std::uint32_t>& composed, int width,
                               int height) {
    // Room is made before the new box is counted or created, so it cannot be chosen for eviction
    // itself.
    if (d == nullptr || !roomForServerBox(serverBytes(width, height))) return nullptr;
    ServerBoxCache& cache = serverBoxes();
    ServerBox made;
    made.display = display;
    made.params = params;
    made.backdrop = backdrop;
    made.pixels = composed;
    made.width = width;
    made.height = height;
    noteDrawn(made.drawn, drawable);
    // The drawable only tells the server which screen the pixmap is for; its depth is the default
    // screen's.
    made.pixmap = XCreatePixmap(display, drawable, unsigned(width), unsigned(height),
                                unsigned(DefaultDepth(display, DefaultScreen(display))));
    putImage({display, made.pixmap, d->copyGc}, 0, 0, width, height, composed.data());
    cache.bytes += serverBytes(width, height);
    cache.boxes.push_back(std::move(made));
    return &cache.boxes.back();
}

std::size_t dropStaleServerBoxes(Drawable drawable) {
    ServerBoxCache& cache = serverBoxes();
    std::vector<std::pair<unsigned long, std::size_t>> staleOnes;
    // What may stay is measured in server memory, while the result counts the client memory
    // released.
    for (const ServerBox& box : cache.boxes)
        if (stale(box.drawn, drawable))
            staleOnes.emplace_back(box.drawn.use, serverBytes(box.width, box.height));
    const unsigned long keptFrom = keptStaleFrom(std::move(staleOnes));
    std::size_t freed = 0;
    // Going down, the box that a drop moves into slot i has already been examined, so none is
    // skipped.
    for (std::size_t i = cache.boxes.size(); i-- > 0;) {
        const ServerBox& box = cache.boxes[i];
        if (!stale(box.drawn, drawable) || box.drawn.use >= keptFrom) continue;
        // Must precede the drop, after which box refers to another entry or to a removed slot.
        freed += clientBytes(box);
        dropServerBox(i, true);
    }
    return freed;
}

std::size_t softBoxPixmapCount() { return serverBoxes().boxes.size(); }

std::size_t softBoxPixmapBytes() { return serverBoxes().bytes; }
