#include "toolkit/text_pixmaps.h"

#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "toolkit/connection_hooks.h"

namespace {

struct TextCache {
    // Keyed by keyOf's bytes: the display, the face, both pixels, the size
    // and the text.
    std::unordered_map<std::string, KeptText> texts;
    std::vector<KeptTextDisplay> displays;
    std::size_t bytes = 0;
    // Hashes of the keys asked for and not kept yet: a key is kept the
    // second time. Emptied past its bound; a collision only keeps a text a
    // frame early.
    std::unordered_set<std::size_t> asked;
};

constexpr std::size_t textBound = 512;
constexpr std::size_t textByteBound = std::size_t(16) << 20;
constexpr std::size_t oneTextBound = std::size_t(1) << 20;
constexpr std::size_t askedBound = 4096;

// Never destroyed: it holds Xlib's GCs until their connections close.
TextCache& cache() {
    static auto* texts = new TextCache();
    return *texts;
}

std::size_t serverBytes(int width, int height) {
    return std::size_t(width) * std::size_t(height) * 4;
}

template <typename T>
void append(std::string& key, const T& value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof value);
}

// The key's bytes, in a buffer kept for the next lookup: only the
// event-loop thread draws.
const std::string& keyOf(Display* display, XftFont* face, std::string_view text,
                         unsigned long pixel, unsigned long backdrop, int width, int height) {
    static std::string key;
    key.clear();
    append(key, display);
    append(key, face);
    append(key, pixel);
    append(key, backdrop);
    append(key, width);
    append(key, height);
    key.append(text);
    return key;
}

void dropText(std::unordered_map<std::string, KeptText>::iterator at, bool freePixmap) {
    TextCache& c = cache();
    if (freePixmap) XFreePixmap(at->second.display, at->second.pixmap);
    c.bytes -= serverBytes(at->second.width, at->second.height);
    c.texts.erase(at);
}

// A closed connection's pixmaps are gone with it; its entries must not meet
// a later connection that Xlib happens to give the same address.
int forgetDisplay(Display* display, XExtCodes*) {
    TextCache& c = cache();
    for (auto at = c.texts.begin(); at != c.texts.end();) {
        auto next = std::next(at);
        if (at->second.display == display) dropText(at, false);
        at = next;
    }
    std::erase_if(c.displays, [display](const KeptTextDisplay& d) {
        if (d.display != display) return false;
        if (d.composer != nullptr) XftDrawDestroy(d.composer);
        XFreeGC(display, d.copyGc);
        XFreeGC(display, d.fillGc);
        return true;
    });
    return 0;
}

// Makes room for a pixmap of the given size, least recently used out first;
// false when the size alone passes the bound of one text.
bool roomForText(std::size_t bytes) {
    TextCache& c = cache();
    if (bytes > oneTextBound) return false;
    while (!c.texts.empty() && (c.texts.size() >= textBound || c.bytes + bytes > textByteBound)) {
        auto oldest = c.texts.begin();
        for (auto at = c.texts.begin(); at != c.texts.end(); ++at)
            if (at->second.drawn.use < oldest->second.drawn.use) oldest = at;
        dropText(oldest, true);
    }
    return true;
}

}  // namespace

KeptTextDisplay* keptTextDisplay(Display* display, Drawable drawable) {
    TextCache& c = cache();
    for (KeptTextDisplay& d : c.displays)
        if (d.display == display) return &d;
    if (!forgetWhenClosed(display, forgetDisplay)) return nullptr;
    c.displays.push_back(
        {display, quietGc(display, drawable), quietGc(display, drawable), nullptr});
    return &c.displays.back();
}

KeptText* findKeptText(Display* display, XftFont* face, std::string_view text,
                       unsigned long pixel, unsigned long backdrop, int width, int height,
                       Drawable drawable) {
    TextCache& c = cache();
    auto at = c.texts.find(keyOf(display, face, text, pixel, backdrop, width, height));
    if (at == c.texts.end()) return nullptr;
    noteDrawn(at->second.drawn, drawable);
    return &at->second;
}

KeptText* keepText(Display* display, XftFont* face, std::string_view text, unsigned long pixel,
                   unsigned long backdrop, int width, int height, Drawable drawable) {
    TextCache& c = cache();
    const std::string& key = keyOf(display, face, text, pixel, backdrop, width, height);
    if (c.asked.size() >= askedBound) c.asked.clear();
    if (c.asked.insert(std::hash<std::string>{}(key)).second) return nullptr;
    if (width <= 0 || height <= 0 || !roomForText(serverBytes(width, height))) return nullptr;
    KeptText made;
    made.display = display;
    made.width = width;
    made.height = height;
    made.pixmap = XCreatePixmap(display, drawable, unsigned(width), unsigned(height),
                                unsigned(DefaultDepth(display, DefaultScreen(display))));
    noteDrawn(made.drawn, drawable);
    c.bytes += serverBytes(width, height);
    auto [at, added] = c.texts.emplace(key, made);
    return &at->second;
}

std::size_t dropStaleKeptTexts(Drawable drawable) {
    TextCache& c = cache();
    std::vector<std::pair<unsigned long, std::size_t>> staleOnes;
    for (const auto& [key, kept] : c.texts)
        if (stale(kept.drawn, drawable))
            staleOnes.emplace_back(kept.drawn.use, serverBytes(kept.width, kept.height));
    if (staleOnes.empty()) return 0;
    const unsigned long keptFrom = keptStaleFrom(std::move(staleOnes));
    std::size_t freed = 0;
    for (auto at = c.texts.begin(); at != c.texts.end();) {
        auto next = std::next(at);
        const KeptText& kept = at->second;
        if (stale(kept.drawn, drawable) && kept.drawn.use < keptFrom) {
            freed += at->first.capacity() + sizeof(KeptText);
            dropText(at, true);
        }
        at = next;
    }
    return freed;
}

bool& keptTextEnabled() {
    static bool enabled = true;
    return enabled;
}

std::size_t keptTextCount() { return cache().texts.size(); }

std::size_t keptTextBytes() { return cache().bytes; }
