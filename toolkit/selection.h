// The X selections as text: owning CLIPBOARD or PRIMARY and answering the
// clients that ask for it, and asking the owner of one for its text without
// ever waiting on it inside the event loop.
#pragma once

#include <X11/Xlib.h>

#include <string>

// --- owning ------------------------------------------------------------------
// One selection this client may own, with the text it hands out.
struct SelectionOwner {
    Atom selection = None;        // CLIPBOARD or XA_PRIMARY
    Window window = None;         // the owner window
    std::string text;             // UTF-8
    Time acquired = CurrentTime;  // the time ownership was taken with
    bool owned = false;
};

// The CLIPBOARD atom of display.
Atom clipboardAtom(Display* display);

// Takes selection for window with text; time is the user event's timestamp
// (CurrentTime only where none is at hand). False when the server gave the
// selection to another client (one round trip asks it).
bool ownSelection(Display* display, Window window, Atom selection, const std::string& text,
                  Time time, SelectionOwner& owner);

// Answers a SelectionRequest for one of owners: TARGETS, UTF8_STRING, STRING
// (Latin-1, "?" for what it lacks) and TEXT (as UTF8_STRING) get the text;
// every other target, a selection not owned, a request older than the
// ownership or a text too long for one request is refused (property None).
// What the requestor named wrongly (a window gone meanwhile or never there,
// an atom that does not exist, a property refused) costs nothing but its
// errors (BadAtom, BadWindow, BadMatch, BadValue, BadAlloc), swallowed for
// the requests of this answer alone.
// False when the request is for none of owners (another window's business).
bool answerSelectionRequest(Display* display, const XSelectionRequestEvent& request,
                            SelectionOwner* owners, int count);

// A SelectionClear for one of owners: it no longer owns, and forgets its
// text. False when the event is for none of them.
bool selectionCleared(const XSelectionClearEvent& event, SelectionOwner* owners, int count);

// The targets answered, in the order TARGETS lists them.
constexpr const char* selectionTargetNames[] = {"TARGETS", "UTF8_STRING", "STRING", "TEXT"};

// --- pasting -----------------------------------------------------------------
// One request for a selection's text, answered by a SelectionNotify later.
struct SelectionPaste {
    Atom selection = None;
    Atom target = None;    // UTF8_STRING first, then STRING
    Atom property = None;  // where the owner puts the text, on window
    Window window = None;
    Time time = CurrentTime;
    double deadline = 0;  // monotonic_seconds()
    bool pending = false;
};

enum class PasteOutcome {
    waiting,   // not this request's event, or a second target was asked for
    text,      // the text arrived
    nothing,   // no owner, refused, empty or not text
    timedOut,  // no answer before the deadline
};

// Asks the owner of selection for its text as UTF8_STRING, into a property
// of window. Sends ConvertSelection and returns at once.
void requestSelectionText(Display* display, Window window, Atom selection, Time time,
                          double timeoutSeconds, SelectionPaste& paste);

// A SelectionNotify: for a pending paste, reads and deletes the property
// (the text comes as UTF-8 whatever target it came in), or asks again for
// STRING when UTF8_STRING was refused.
PasteOutcome pasteNotified(Display* display, const XSelectionEvent& event, SelectionPaste& paste,
                           std::string& text);

// How long the loop may wait for events before pasteExpired must be asked;
// -1 without a pending paste.
int pasteTimeoutMs(const SelectionPaste& paste);

// True (and the paste no longer pending) once its deadline has passed.
bool pasteExpired(SelectionPaste& paste);
