/*
 * Serves both ends of X selections: it offers this program's text to other clients and fetches
 * theirs. An owner record filled by ownSelection is what answerSelectionRequest looks up and
 * replies from, until selectionCleared empties it. A paste runs across the event loop:
 * requestSelectionText sends the request and arms a deadline, pasteNotified takes the reply or
 * retries with an older target, and pasteTimeoutMs and pasteExpired bound the wait. Both
 * directions keep text as UTF-8 inside and convert only for the Latin-1 STRING target.
 */
#include "toolkit/selection.h"

#include <X11/Xatom.h>

#include <ctime>

#include "base/clock.h"
#include "base/utf8.h"

namespace {

struct Atoms {
    Atom clipboard, targets, utf8, text;
};

// Xlib keeps interned atoms, so only the first call asks the server.
Atoms atomsOf(Display* display) {
    // The results are copied out by position, so this order must stay that of the fields in Atoms.
    const char* names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "TEXT"};
    Atom atoms[4] = {None, None, None, None};
    XInternAtoms(display, const_cast<char**>(names), 4, False, atoms);
    return {atoms[0], atoms[1], atoms[2], atoms[3]};
}

// Each decoding step yields exactly one byte: C3 A9 (U+00E9) becomes E9, while a malformed
// sequence or a code point above FF becomes a question mark.
std::string utf8ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        out += step.valid && step.codePoint <= 0xFF ? static_cast<char>(step.codePoint) : '?';
    }
    return out;
}

// Bytes from 80 up become two: E9 gives C0|03 = C3, then 80|29 = A9. The result can therefore
// outgrow the reserved length.
std::string latin1ToUtf8(const unsigned char* data, unsigned long length) {
    std::string out;
    out.reserve(length);
    for (unsigned long i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The errors of a reply to another client's request: whatever it named (a
// window gone meanwhile, an atom that never existed, a property too large)
// is its fault, not ours. Only errors of the requests made for the reply
// (by serial) are swallowed; every other goes on unchanged.
unsigned long swallowFirst = 0;
// Both ends of the range are inclusive.
unsigned long swallowLast = 0;
XErrorHandler previousHandler = nullptr;

bool requestorsFault(unsigned char code) {
    return code == BadAtom || code == BadWindow || code == BadMatch || code == BadValue ||
           code == BadAlloc;
}

// An error must pass both tests, code and serial, to be dropped; a BadAccess inside the range
// still reaches the earlier handler.
int swallowReplyErrors(Display* display, XErrorEvent* error) {
    if (requestorsFault(error->error_code) && error->serial >= swallowFirst &&
        error->serial <= swallowLast)
        return 0;
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}


// Room for the text in one ChangeProperty, leaving the request's head.
long maxPropertyBytes(Display* display) {
    // Xlib gives both limits in units of four bytes, and the extended one is 0 when the server
    // lacks big requests. A limit of 65535 units leaves 262140 - 64 = 262076 bytes.
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    return units * 4 - 64;
}

// The result points into the caller's array, or is null when no entry matches both selection and
// window.
SelectionOwner* ownerFor(Atom selection, Window window, SelectionOwner* owners, int count) {
    for (int i = 0; i < count; ++i)
        if (owners[i].selection == selection && owners[i].window == window) return &owners[i];
    return nullptr;
}

}  // namespace

Atom clipboardAtom(Display* display) { return atomsOf(display).clipboard; }

bool ownSelection(Display* display, Window window, Atom selection, const std::string& text,
                  Time time, SelectionOwner& owner) {
    owner.selection = selection;
    owner.window = window;
    XSetSelectionOwner(display, selection, window, time);
    // Setting the owner reports no result, and the server ignores a time that is out of date, so
    // asking back is the only way to learn whether it took.
    owner.owned = XGetSelectionOwner(display, selection) == window;
    owner.text = owner.owned ? text : std::string();
    owner.acquired = time;
    return owner.owned;
}

namespace {

// Puts the owner's text (or the target list) into the requestor's property;
// false when the request is refused.
bool writeAnswer(Display* display, const XSelectionRequestEvent& request,
                 const SelectionOwner& owner, Atom property) {
    const Atoms atoms = atomsOf(display);
    // CurrentTime on either side leaves nothing to compare and passes. Otherwise a request from
    // before the acquisition is refused: acquired at 5000, one stamped 4990 fails.
    const bool inTime = request.time == CurrentTime || owner.acquired == CurrentTime ||
                        request.time >= owner.acquired;
    if (!owner.owned || !inTime) return false;
    if (request.target == atoms.targets) {
        const Atom list[] = {atoms.targets, atoms.utf8, XA_STRING, atoms.text};
        // Format 32 means an array of longs to Xlib, whatever a long's size, which is why Atom
        // values can be passed as they are.
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 4);
        return true;
    }
    if (request.target != atoms.utf8 && request.target != atoms.text &&
        request.target != XA_STRING)
        return false;
    const bool latin1 = request.target == XA_STRING;
    const std::string data = latin1 ? utf8ToLatin1(owner.text) : owner.text;
    // Measured after conversion, since that is what gets sent. Text over the limit is refused
    // whole, not sent in pieces.
    if (static_cast<long>(data.size()) > maxPropertyBytes(display)) return false;
    XChangeProperty(display, request.requestor, property, latin1 ? XA_STRING : atoms.utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    return true;
}

// Sent on refusal too, with property None, or the requestor would be left waiting.
void notifyRequestor(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

}  // namespace

// True means the request matched an owner and was replied to, even if with a refusal; on false no
// reply has been sent.
bool answerSelectionRequest(Display* display, const XSelectionRequestEvent& request,
                            SelectionOwner* owners, int count) {
    SelectionOwner* owner = ownerFor(request.selection, request.owner, owners, count);
    if (owner == nullptr) return false;
    atomsOf(display);  // interned before the range starts: not the requestor's to spoil

    // Old clients leave the property None and mean the target's name.
    const Atom property = request.property != None ? request.property : request.target;
    // Locked, so no other thread's request falls inside the range.
    XLockDisplay(display);
    // The end stays open until the number of requests is known. If the reply takes serials 120 and
    // 121, the range closes at 121, before the sync's own request.
    swallowFirst = NextRequest(display);
    swallowLast = ~0ul;
    previousHandler = XSetErrorHandler(swallowReplyErrors);
    const bool answered = writeAnswer(display, request, *owner, property);
    notifyRequestor(display, request, answered ? property : None);
    // The sync makes any error of these requests arrive while the handler
    // that swallows it is in place.
    swallowLast = NextRequest(display) - 1;
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XUnlockDisplay(display);
    return true;
}

bool selectionCleared(const XSelectionClearEvent& event, SelectionOwner* owners, int count) {
    SelectionOwner* owner = ownerFor(event.selection, event.window, owners, count);
    if (owner == nullptr) return false;
    // The entry keeps its selection and window, so a late request still finds it and gets a
    // refusal.
    owner->owned = false;
    owner->text.clear();
    return true;
}

void requestSelectionText(Display* display, Window window, Atom selection, Time time,
                          double timeoutSeconds, SelectionPaste& paste) {
    const Atoms atoms = atomsOf(display);
    paste.selection = selection;
    paste.target = atoms.utf8;
    paste.property = XInternAtom(display, "VELLUMTK_PASTE", False);
    paste.window = window;
    paste.time = time;
    // Set once per paste: the retry in pasteNotified runs against the same deadline.
    paste.deadline = monotonic_seconds() + timeoutSeconds;
    paste.pending = true;
    XConvertSelection(display, selection, paste.target, paste.property, window, time);
    XFlush(display);
}

PasteOutcome pasteNotified(Display* display, const XSelectionEvent& event, SelectionPaste& paste,
                           std::string& text) {
    // Comparing the target also drops a late UTF-8 reply once the retry as STRING is under way.
    if (!paste.pending || event.requestor != paste.window || event.selection != paste.selection ||
        event.target != paste.target)
        return PasteOutcome::waiting;
    const Atoms atoms = atomsOf(display);
    if (event.property == None) {
        // The retry changes the target, so a second refusal falls through and ends the paste.
        if (paste.target == atoms.utf8) {
            paste.target = XA_STRING;
            XConvertSelection(display, paste.selection, paste.target, paste.property,
                              paste.window, paste.time);
            XFlush(display);
            return PasteOutcome::waiting;
        }
        paste.pending = false;
        return PasteOutcome::nothing;
    }
    paste.pending = false;

    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts four-byte units, so up to 4 MiB is asked for; True deletes the property
    // once it is read to its end.
    const int got = XGetWindowProperty(display, paste.window, event.property, 0, 1L << 20, True,
                                       AnyPropertyType, &type, &format, &items, &after, &data);
    PasteOutcome outcome = PasteOutcome::nothing;
    // INCR (a transfer in pieces) and anything not 8-bit text are not taken.
    if (got == Success && data != nullptr && format == 8 && items > 0 &&
        (type == atoms.utf8 || type == XA_STRING)) {
        text = type == XA_STRING ? latin1ToUtf8(data, items)
                                 : std::string(reinterpret_cast<char*>(data), items);
        outcome = PasteOutcome::text;
    }
    // Xlib can return a buffer even when there are no items, so freeing does not depend on the
    // outcome.
    if (data != nullptr) XFree(data);
    return outcome;
}

int pasteTimeoutMs(const SelectionPaste& paste) {
    if (!paste.pending) return -1;
    const double left = paste.deadline - monotonic_seconds();
    // Rounded up so the wait does not end just short of the deadline: 0.4 ms left gives 1, not a 0
    // that would spin.
    return left <= 0 ? 0 : static_cast<int>(left * 1000.0) + 1;
}

// Reports true once per paste; with pending cleared, pasteNotified ignores a reply that comes
// later.
bool pasteExpired(SelectionPaste& paste) {
    if (!paste.pending || monotonic_seconds() < paste.deadline) return false;
    paste.pending = false;
    return true;
}
