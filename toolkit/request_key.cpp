#include "toolkit/request_key.h"

#include <X11/Xlibint.h>

#include <cstring>

namespace {

struct RequestKey {
    Display* hooked = nullptr;  // the display whose flushes are watched
    Display* keying = nullptr;  // set between begin and end
    long skip = 0;              // bytes already buffered when the stretch began
    std::uint64_t hash = 0;
    bool vouched = false;
    // The request being read: its header so far, then what is left of it.
    unsigned char head[28] = {};
    int headHave = 0;
    long left = 0;
};

RequestKey& state() {
    static RequestKey k;
    return k;
}

void mix(std::uint64_t& h, const char* data, long len) {
    // FNV-1a, eight bytes at a time, then the tail.
    constexpr std::uint64_t prime = 0x100000001b3ull;
    long i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * prime;
        h ^= h >> 29;
    }
    for (; i < len; ++i) h = (h ^ std::uint8_t(data[i])) * prime;
}

// Requests whose second byte is unused, which Xlib leaves as the buffer had
// it: it is keyed as zero, like the unused end of PutImage's fixed part.
// Every other byte counts as sent.
bool secondByteUnused(unsigned char opcode) {
    switch (opcode) {
        case X_ChangeGC:
        case X_CopyArea:
        case X_CopyPlane:
        case X_PolySegment:
        case X_PolyRectangle:
        case X_PolyArc:
        case X_FillPoly:
        case X_PolyFillRectangle:
        case X_PolyFillArc:
        case X_PolyText8:
        case X_PolyText16: return true;
        default: return false;
    }
}

// Keys a piece of the request stream, request by request.
void keyRequests(RequestKey& k, const char* data, long len) {
    while (len > 0 && k.vouched) {
        if (k.left > 0) {
            const long n = k.left < len ? k.left : len;
            mix(k.hash, data, n);
            data += n;
            len -= n;
            k.left -= n;
            continue;
        }
        k.head[k.headHave++] = static_cast<unsigned char>(*data++);
        --len;
        if (k.headHave < 4) continue;
        std::uint16_t units;
        std::memcpy(&units, k.head + 2, 2);
        long total = long(units) * 4;
        if (units == 0) {  // a big request: its length follows
            if (k.headHave < 8) continue;
            std::uint32_t big;
            std::memcpy(&big, k.head + 4, 4);
            total = long(big) * 4;
        }
        const int lengthSize = units == 0 ? 8 : 4;
        // PutImage's two unused bytes end its fixed part: read that far.
        const int headSize = k.head[0] == X_PutImage ? lengthSize + 20 : lengthSize;
        if (total < headSize) {
            k.vouched = false;
            return;
        }
        if (k.headHave < headSize) continue;
        if (secondByteUnused(k.head[0])) k.head[1] = 0;
        if (k.head[0] == X_PutImage) k.head[headSize - 2] = k.head[headSize - 1] = 0;
        mix(k.hash, reinterpret_cast<const char*>(k.head), headSize);
        k.left = total - headSize;
        k.headHave = 0;
    }
}

void beforeFlush(Display* display, XExtCodes*, const char* data, long len) {
    RequestKey& k = state();
    if (k.keying != display) return;
    const long skipped = k.skip < len ? k.skip : len;
    k.skip -= skipped;
    keyRequests(k, data + skipped, len - skipped);
}

int displayClosed(Display* display, XExtCodes*) {
    RequestKey& k = state();
    if (k.hooked == display) k.hooked = nullptr;
    if (k.keying == display) k.keying = nullptr;
    return 0;
}

}  // namespace

void beginRequestKey(Display* display, GC gc) {
    RequestKey& k = state();
    k.keying = nullptr;
    if (k.hooked != display) {
        XExtCodes* codes = XAddExtension(display);
        if (codes == nullptr) return;
        XESetBeforeFlush(display, codes->extension, beforeFlush);
        XESetCloseDisplay(display, codes->extension, displayClosed);
        k.hooked = display;
    }
    k.vouched = !gc->rects && !gc->dashes;
    k.keying = display;
    k.skip = long(display->bufptr - display->buffer);
    k.hash = 0xcbf29ce484222325ull;
    k.headHave = 0;
    k.left = 0;
    const XGCValues& v = gc->values;
    const long fields[] = {v.function,
                           long(v.plane_mask),
                           long(v.foreground),
                           long(v.background),
                           v.line_width,
                           v.line_style,
                           v.cap_style,
                           v.join_style,
                           v.fill_style,
                           v.fill_rule,
                           v.arc_mode,
                           long(v.tile),
                           long(v.stipple),
                           v.ts_x_origin,
                           v.ts_y_origin,
                           long(v.font),
                           v.subwindow_mode,
                           v.graphics_exposures,
                           v.clip_x_origin,
                           v.clip_y_origin,
                           long(v.clip_mask),
                           v.dash_offset,
                           v.dashes};
    mix(k.hash, reinterpret_cast<const char*>(fields), long(sizeof fields));
}

bool endRequestKey(Display* display, std::uint64_t& key) {
    RequestKey& k = state();
    // What is still buffered belongs to the stretch too, less what was there before it.
    const long buffered = long(display->bufptr - display->buffer);
    if (k.keying == display && buffered > k.skip)
        keyRequests(k, display->buffer + k.skip, buffered - k.skip);
    const bool keyed =
        k.keying == display && k.hooked == display && k.vouched && k.headHave == 0 && k.left == 0;
    k.keying = nullptr;
    if (!keyed) return false;
    key = k.hash;
    return true;
}
