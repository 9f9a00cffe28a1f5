// The text entry's keys and pointer: any run of key presses, clicks, drags
// and set texts, under any filter settings, keeps the entry's own promises.
// No display is needed: only drawing talks to the server, and without a
// font every character is 8 pixels wide.
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "toolkit/glyphs.h"
#include "toolkit/style.h"
#include "toolkit/widgets/entry.h"

namespace {

// Turns the fuzz bytes into choices, front to back. Once they run out byte() gives 0, so a step
// cut short still has defined values.
struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Signed, so bytes FF FF give -1 and pointer positions left of the entry come up too.
    int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
    // The length byte is taken modulo most + 1: with most 7, a byte of 10 asks for 2 bytes.
    std::string text(std::size_t most) {
        const std::size_t n = std::min<std::size_t>(byte() % (most + 1), size - at);
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};

const KeySym keys[] = {XK_Left,   XK_Right,  XK_Home,     XK_End, XK_BackSpace,
                       XK_Delete, XK_Return, XK_KP_Enter, XK_Tab, XK_a};

// The sign is tested before the cast, which would turn a negative position into a huge one. The
// end of the text counts as a boundary.
bool on_boundary(const Entry& e, int position) {
    return position >= 0 && std::size_t(position) <= e.base.text.size() &&
           boundaryAtOrBefore(e.base.text, std::size_t(position)) == std::size_t(position);
}

void check(const Entry& e) {
    const std::string& text = e.base.text;
    FUZZ_CHECK(on_boundary(e, e.caret));
    FUZZ_CHECK(on_boundary(e, e.anchor));
    FUZZ_CHECK(e.maxLength <= 0 || text.size() <= std::size_t(e.maxLength));
    if (e.digitsOnly)
        for (char c : text) FUZZ_CHECK(c >= '0' && c <= '9');
    FUZZ_CHECK(e.scroll >= 0);
    const int caret_x = prefixWidth(e, e.caret) - e.scroll;
    FUZZ_CHECK(caret_x >= 0);
    // The second test matters only if textAreaWidth is negative: the caret must then sit at
    // exactly 0.
    FUZZ_CHECK(caret_x <= textAreaWidth(e) || caret_x == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    StyleList styles;  // no styles: no font
    Entry e = makeEntry(nullptr, 0, 0, nullptr, &styles, 10, 10, 20 + in.byte() * 2, 30);
    const uint8_t settings = in.byte();
    e.maxLength = settings & 1 ? 1 + in.byte() % 40 : 0;
    e.digitsOnly = settings & 2;
    // The shift is not masked, so the higher bits count too: 0x07 gives 1 % 3 = 1, but 0x47 gives
    // 17 % 3 = 2.
    e.caseMode = (settings >> 2) % 3;
    e.editable = !(settings & 16);
    e.selectAllOnClick = settings & 32;
    e.alignment = (settings >> 6) % 3;
    e.base.focused = true;
    setText(e, in.text(40));
    check(e);

    int steps = 0;
    // At most 199 steps, which bounds the time one long input can take.
    while (in.more() && ++steps < 200) {
        const uint8_t op = in.byte();
        switch (op % 7) {
            case 0:
            case 1: {
                const uint8_t k = in.byte();
                // The ten named keys share k below 200, twenty values each: 13 picks keys[3],
                // XK_End. From 200 up the keysym is any 16-bit value, which takes two more bytes.
                const KeySym keysym = k < sizeof keys / sizeof keys[0] * 20
                                          ? keys[k % (sizeof keys / sizeof keys[0])]
                                          : KeySym(static_cast<uint16_t>(in.word()));
                const std::string typed = in.text(7);
                handleKey(e, keysym, typed);
                break;
            }
            case 2: {
                const int x = in.word();
                const int y = op & 0x80 ? in.word() : 20;
                // The bits above the choice of step are reused: op 0x72 is 114, 114 % 7 = 2 lands
                // here, and 1 + 7 % 5 passes 3.
                handlePress(e, x, y, 1 + (op >> 4) % 5);
                break;
            }
            case 3: handleMotion(e, in.word()); break;
            case 4:
                e.dragging = false;  // a release, as the application ends the drag
                break;
            case 5: setText(e, in.text(40)); break;
            case 6:
                // The two bits are independent, so one step can flip both, as op 0x30 does.
                if (op & 0x10) e.base.focused = !e.base.focused;
                if (op & 0x20) e.base.sensitive = !e.base.sensitive;
                break;
        }
        // Checked after each step, so a failure points at the step that caused it.
        check(e);
    }
    return 0;
}
