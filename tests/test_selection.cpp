// The selections between real clients of the test server: this toolkit as
// the owner read back by xclip and by a second connection for each target,
// and as the paster of what another client owns.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/xserver.h"
#include "toolkit/selection.h"

namespace {

// Waits at most timeoutMs for an event of display.
bool waitEvent(Display* display, int timeoutMs) {
    if (XPending(display) > 0) return true;
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0 && XPending(display) > 0;
}

bool childRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

class SelectionTest : public testing::Test {
protected:
    void SetUp() override {
        owner = openTestDisplay();
        other = openTestDisplay();
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(other, nullptr);
        ownerWindow = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
        otherWindow = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(other, otherWindow, PropertyChangeMask);
        XSync(owner, False);
        XSync(other, False);
    }
    void TearDown() override {
        if (owner != nullptr) XCloseDisplay(owner);
        if (other != nullptr) XCloseDisplay(other);
    }

    // What the owner's loop does with one event; true when it was handled.
    bool serveOwner(int timeoutMs) {
        if (!waitEvent(owner, timeoutMs)) return false;
        XEvent event;
        XNextEvent(owner, &event);
        if (event.type == SelectionRequest)
            return answerSelectionRequest(owner, event.xselectionrequest, owners, 2);
        if (event.type == SelectionClear)
            return selectionCleared(event.xselectionclear, owners, 2);
        return false;
    }

    // Runs a client while the owner answers it; its output and status.
    ChildResult runServed(const std::vector<std::string>& argv) {
        Child child;
        if (!startChild(argv, displayEnvironment(), child)) return ChildResult{};
        for (int i = 0; i < 500 && childRunning(child.pid); ++i) serveOwner(10);
        return waitChild(child, 5.0);
    }

    // The second client asks for target; its SelectionNotify's property
    // (None for a refusal) with the type and bytes found there.
    Atom convert(Atom selection, Atom target, Atom& type, std::string& bytes, int& format) {
        const Atom property = XInternAtom(other, "PROBE", False);
        XConvertSelection(other, selection, target, property, otherWindow, CurrentTime);
        XFlush(other);
        for (int i = 0; i < 200; ++i) {
            serveOwner(5);
            while (XPending(other) > 0) {
                XEvent event;
                XNextEvent(other, &event);
                if (event.type != SelectionNotify) continue;
                EXPECT_EQ(event.xselection.target, target);
                if (event.xselection.property == None) return None;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(other, otherWindow, event.xselection.property, 0, 1 << 16,
                                   True, AnyPropertyType, &type, &format, &items, &after, &data);
                const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
                bytes.assign(reinterpret_cast<char*>(data), items * unit);
                if (data != nullptr) XFree(data);
                return event.xselection.property;
            }
        }
        ADD_FAILURE() << "no SelectionNotify";
        return None;
    }

    Display* owner = nullptr;
    Display* other = nullptr;
    Window ownerWindow = 0;
    Window otherWindow = 0;
    SelectionOwner owners[2];
};

const std::string kText = "sleep 3600 --name=\xce\xa9mega caf\xc3\xa9";  // "Ωmega café"
const std::string kLatin1 = "sleep 3600 --name=?mega caf\xe9";

}  // namespace

// xclip, a client of its own, reads both selections back exactly, and in each
// target it asks for; a target the owner does not offer fails there.
TEST_F(SelectionTest, XclipReadsBackEveryTarget) {
    if (access("/usr/bin/xclip", X_OK) != 0) GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(
        ownSelection(owner, ownerWindow, clipboardAtom(owner), kText, CurrentTime, owners[0]));
    ASSERT_TRUE(ownSelection(owner, ownerWindow, XA_PRIMARY, "1234", CurrentTime, owners[1]));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"-selection", "clipboard"}, 0, kText},
        {{"-selection", "clipboard", "-t", "UTF8_STRING"}, 0, kText},
        {{"-selection", "clipboard", "-t", "TEXT"}, 0, kText},
        {{"-selection", "clipboard", "-t", "STRING"}, 0, kLatin1},
        {{"-selection", "clipboard", "-t", "TARGETS"}, 0, "TARGETS\nUTF8_STRING\nSTRING\nTEXT\n"},
        {{"-selection", "primary"}, 0, "1234"},
        {{"-selection", "clipboard", "-t", "image/png"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/xclip", "-o"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.back());
        const ChildResult result = runServed(argv);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// A second connection asks for each target: the property's type and bytes,
// and the refusals (property None) for what is not text.
TEST_F(SelectionTest, EachTargetAnsweredOrRefused) {
    const Atom clipboard = clipboardAtom(owner);
    ASSERT_TRUE(ownSelection(owner, ownerWindow, clipboard, kText, CurrentTime, owners[0]));
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);

    struct Case {
        const char* target;
        bool answered;
        Atom type;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF8_STRING", true, utf8, kText},   {"TEXT", true, utf8, kText},
        {"STRING", true, XA_STRING, kLatin1}, {"image/png", false, None, ""},
        {"MULTIPLE", false, None, ""},        {"TIMESTAMP", false, None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Atom type = None;
        int format = 0;
        std::string bytes;
        const Atom got =
            convert(clipboard, XInternAtom(other, c.target, False), type, bytes, format);
        EXPECT_EQ(got != None, c.answered);
        if (!c.answered) continue;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(format, 8);
        EXPECT_EQ(bytes, c.bytes);
    }

    Atom type = None;
    int format = 0;
    std::string bytes;
    ASSERT_NE(convert(clipboard, XInternAtom(other, "TARGETS", False), type, bytes, format),
              Atom(None));
    EXPECT_EQ(type, XA_ATOM);
    EXPECT_EQ(format, 32);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < bytes.size() / sizeof(long); ++i) {
        char* name = XGetAtomName(other, reinterpret_cast<const long*>(bytes.data())[i]);
        names.emplace_back(name);
        XFree(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TARGETS", "UTF8_STRING", "STRING", "TEXT"}));
}

// When another client takes the selection, the owner hears SelectionClear,
// forgets its text, and refuses what is still asked of it.
TEST_F(SelectionTest, ClearGivesUpOwnership) {
    const Atom clipboard = clipboardAtom(owner);
    ASSERT_TRUE(ownSelection(owner, ownerWindow, clipboard, kText, CurrentTime, owners[0]));
    XSetSelectionOwner(other, clipboard, otherWindow, CurrentTime);
    XSync(other, False);
    ASSERT_TRUE(serveOwner(2000));
    EXPECT_FALSE(owners[0].owned);
    EXPECT_TRUE(owners[0].text.empty());

    // A request that was on its way before the clear: refused.
    XEvent late{};
    late.xselectionrequest.type = SelectionRequest;
    late.xselectionrequest.owner = ownerWindow;
    late.xselectionrequest.requestor = otherWindow;
    late.xselectionrequest.selection = clipboard;
    late.xselectionrequest.target = XInternAtom(owner, "UTF8_STRING", False);
    late.xselectionrequest.property = XInternAtom(owner, "PROBE", False);
    late.xselectionrequest.time = CurrentTime;
    EXPECT_TRUE(answerSelectionRequest(owner, late.xselectionrequest, owners, 2));
    XEvent event;
    do {
        ASSERT_TRUE(waitEvent(other, 2000));
        XNextEvent(other, &event);
    } while (event.type != SelectionNotify);
    EXPECT_EQ(event.xselection.property, Atom(None));
}

// A requestor whose window is gone before the answer: the errors of the
// answer are swallowed and the owner's connection goes on.
TEST_F(SelectionTest, RequestorGoneBeforeTheAnswer) {
    const Atom clipboard = clipboardAtom(owner);
    ASSERT_TRUE(ownSelection(owner, ownerWindow, clipboard, kText, CurrentTime, owners[0]));
    XConvertSelection(other, clipboard, XInternAtom(other, "UTF8_STRING", False),
                      XInternAtom(other, "PROBE", False), otherWindow, CurrentTime);
    XDestroyWindow(other, otherWindow);
    XSync(other, False);
    ASSERT_TRUE(serveOwner(2000));
    XSync(owner, False);
    EXPECT_TRUE(owners[0].owned);
    EXPECT_EQ(XGetSelectionOwner(owner, clipboard), ownerWindow);
}

// The errors the owner's connection hands on to the handler in place.
std::vector<XErrorEvent> handedOn;
int noteError(Display*, XErrorEvent* error) {
    handedOn.push_back(*error);
    return 0;
}

// The second client forges requests that name an atom that does not exist
// or a window that does not exist (or both): the errors of each answer are
// swallowed, while the owner's own bad requests right before the answer
// (its error arrives during the answer's round trip) and right after it
// still reach the handler.
TEST_F(SelectionTest, ForgedRequestsCostOnlyTheirOwnErrors) {
    const Atom clipboard = clipboardAtom(owner);
    ASSERT_TRUE(ownSelection(owner, ownerWindow, clipboard, kText, CurrentTime, owners[0]));
    const Atom noAtom = 0x1FFFFF00;           // far past every atom the server has
    const Window noWindow = XAllocID(other);  // an id never created
    const Atom probe = XInternAtom(other, "PROBE", False);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    const Atom targets = XInternAtom(other, "TARGETS", False);
    struct Case {
        const char* name;
        Window requestor;
        Atom target, property;
    } cases[] = {
        {"no such property", otherWindow, utf8, noAtom},
        {"no such property for TARGETS", otherWindow, targets, noAtom},
        {"no such requestor", noWindow, utf8, probe},
        {"neither", noWindow, targets, noAtom},
    };
    XSetErrorHandler(noteError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handedOn.clear();
        XEvent forged{};
        forged.xselectionrequest.type = SelectionRequest;
        forged.xselectionrequest.owner = ownerWindow;
        forged.xselectionrequest.requestor = c.requestor;
        forged.xselectionrequest.selection = clipboard;
        forged.xselectionrequest.target = c.target;
        forged.xselectionrequest.property = c.property;
        forged.xselectionrequest.time = CurrentTime;
        XSendEvent(other, ownerWindow, False, NoEventMask, &forged);
        XSync(other, False);
        XEvent event;
        do {
            ASSERT_TRUE(waitEvent(owner, 2000));
            XNextEvent(owner, &event);
        } while (event.type != SelectionRequest);

        const unsigned long before = NextRequest(owner);
        XDeleteProperty(owner, ownerWindow, noAtom);  // still in the output buffer
        EXPECT_TRUE(answerSelectionRequest(owner, event.xselectionrequest, owners, 2));
        const unsigned long after = NextRequest(owner);
        XDeleteProperty(owner, ownerWindow, noAtom);
        XSync(owner, False);

        ASSERT_EQ(handedOn.size(), 2u);
        EXPECT_EQ(handedOn[0].serial, before);
        EXPECT_EQ(handedOn[1].serial, after);
        for (const XErrorEvent& error : handedOn) EXPECT_EQ(error.error_code, BadAtom);
    }
    XSetErrorHandler(nullptr);
    EXPECT_EQ(XGetSelectionOwner(owner, clipboard), ownerWindow);
}

// Pasting from an old owner (a small client here) that offers STRING only:
// UTF8_STRING is refused, the paste asks again for STRING and hands the
// Latin-1 text on as UTF-8.
TEST_F(SelectionTest, PasteFallsBackToString) {
    const Atom clipboard = clipboardAtom(owner);
    XSetSelectionOwner(owner, clipboard, ownerWindow, CurrentTime);
    XSync(owner, False);

    SelectionPaste paste;
    requestSelectionText(other, otherWindow, clipboard, CurrentTime, 5.0, paste);
    std::vector<std::string> asked;
    std::string text;
    PasteOutcome outcome = PasteOutcome::waiting;
    for (int i = 0; i < 400 && outcome == PasteOutcome::waiting; ++i) {
        if (waitEvent(owner, 5)) {
            XEvent event;
            XNextEvent(owner, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                char* name = XGetAtomName(owner, request.target);
                asked.emplace_back(name);
                XFree(name);
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.target == XA_STRING) {
                    const std::string latin1 = "caf\xe9 42";
                    XChangeProperty(owner, request.requestor, request.property, XA_STRING, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(latin1.data()),
                                    static_cast<int>(latin1.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(owner, request.requestor, False, NoEventMask, &reply);
                XFlush(owner);
            }
        }
        while (outcome == PasteOutcome::waiting && XPending(other) > 0) {
            XEvent event;
            XNextEvent(other, &event);
            if (event.type == SelectionNotify)
                outcome = pasteNotified(other, event.xselection, paste, text);
        }
    }
    EXPECT_EQ(outcome, PasteOutcome::text);
    EXPECT_EQ(asked, (std::vector<std::string>{"UTF8_STRING", "STRING"}));
    EXPECT_EQ(text, "caf\xc3\xa9 42");
    EXPECT_FALSE(paste.pending);
}

// The toolkit pasting from itself on another connection, from no owner, and
// from an owner that never answers: the text, nothing, and the deadline.
TEST_F(SelectionTest, PasteTextNothingOrTimeout) {
    const Atom clipboard = clipboardAtom(owner);
    const Atom unowned = XInternAtom(owner, "VELLUMTK_TEST_UNOWNED", False);
    ASSERT_TRUE(ownSelection(owner, ownerWindow, clipboard, "25", CurrentTime, owners[0]));

    auto paste = [&](Atom selection, bool serve, double seconds, std::string& text) {
        SelectionPaste request;
        requestSelectionText(other, otherWindow, selection, CurrentTime, seconds, request);
        for (;;) {
            if (serve) serveOwner(5);
            if (pasteExpired(request)) return PasteOutcome::timedOut;
            if (!waitEvent(other, serve ? 5 : pasteTimeoutMs(request))) continue;
            XEvent event;
            XNextEvent(other, &event);
            if (event.type != SelectionNotify) continue;
            const PasteOutcome outcome = pasteNotified(other, event.xselection, request, text);
            if (outcome != PasteOutcome::waiting) return outcome;
        }
    };
    std::string text;
    EXPECT_EQ(paste(clipboard, true, 5.0, text), PasteOutcome::text);
    EXPECT_EQ(text, "25");
    text.clear();
    EXPECT_EQ(paste(unowned, true, 5.0, text), PasteOutcome::nothing);
    EXPECT_EQ(text, "");
    EXPECT_EQ(paste(clipboard, false, 0.2, text), PasteOutcome::timedOut);
    // The owner still holds the unanswered request, and answers it late; the
    // paster no longer wants it.
    while (serveOwner(50)) {
    }
}
