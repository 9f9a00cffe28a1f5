#include "support/replies.h"

#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    Display* control = nullptr;  // creates and disables the context
    Display* data = nullptr;     // receives the recorded stream
    XRecordContext context = 0;
    std::vector<uint16_t> sequences;
    long requests = 0;
    struct Taken {
        uint16_t sequence;
        unsigned char major;
        long bytes;
    };
    std::vector<Taken> taken;  // every recorded request, for requestTallyDuring
    const std::function<void(long)>* onRequest = nullptr;
    bool started = false;
    bool ended = false;
};

void onRecorded(XPointer closure, XRecordInterceptData* recorded) {
    Recorder& r = *reinterpret_cast<Recorder*>(closure);
    if (recorded->category == XRecordStartOfData) r.started = true;
    if (recorded->category == XRecordEndOfData) r.ended = true;
    if (recorded->category == XRecordFromServer && recorded->data_len >= 2 &&
        recorded->data[0] == X_Reply) {
        uint16_t sequence;
        std::memcpy(&sequence, recorded->data + 2, sizeof sequence);
        if (recorded->client_swapped) sequence = uint16_t(sequence << 8 | sequence >> 8);
        r.sequences.push_back(sequence);
    }
    if (recorded->category == XRecordFromClient) {
        ++r.requests;
        if (recorded->data_len > 0)  // data_len counts 4-byte units
            r.taken.push_back({uint16_t(recorded->client_seq), recorded->data[0],
                               long(recorded->data_len) * 4});
        if (r.onRequest != nullptr) (*r.onRequest)(r.requests);
    }
    XRecordFreeData(recorded);
}

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The server answers at once; the limit only keeps a broken server from
// hanging the test, so it is far beyond any wait a loaded machine causes.
bool readUntil(Recorder& r, const bool& done) {
    const double end = seconds() + 30.0;
    for (;;) {
        XRecordProcessReplies(r.data);
        if (done) return true;
        if (seconds() > end) return false;
        pollfd p{ConnectionNumber(r.data), POLLIN, 0};
        poll(&p, 1, 100);
    }
}

// Opens the two RECORD connections and starts recording the client that
// owns resource, over the range that fill sets; false when RECORD cannot be
// used. closeRecorder ends it either way.
bool openRecorder(Recorder& r, Display* display, XID resource,
                  const std::function<void(XRecordRange&)>& fill) {
    r.control = XOpenDisplay(DisplayString(display));
    r.data = XOpenDisplay(DisplayString(display));
    int major = 0, minor = 0;
    if (r.control == nullptr || r.data == nullptr ||
        !XRecordQueryVersion(r.control, &major, &minor))
        return false;
    XRecordRange* range = XRecordAllocRange();
    fill(*range);
    XRecordClientSpec client = resource;
    r.context = XRecordCreateContext(r.control, 0, &client, 1, &range, 1);
    XFree(range);
    XSync(r.control, False);
    return r.context != 0 &&
           XRecordEnableContextAsync(r.data, r.context, onRecorded, XPointer(&r)) &&
           readUntil(r, r.started);
}

void closeRecorder(Recorder& r) {
    if (r.context != 0) XRecordFreeContext(r.control, r.context);
    if (r.data != nullptr) XCloseDisplay(r.data);
    if (r.control != nullptr) XCloseDisplay(r.control);
}

// Runs run() while a thread of its own reads the recording, for at most
// limit seconds, then ends the recording; true when its end was seen. Only
// that thread touches the two RECORD connections meanwhile. sent, when
// given, gets the number of requests run() and its closing XSync sent.
bool recordWhileRunning(Recorder& r, Display* display, const std::function<void()>& run,
                        double limit, unsigned long* sent = nullptr) {
    const unsigned long first = NextRequest(display);
    std::atomic<bool> ran{false};
    bool ended = false;
    std::thread reader([&] {
        const double end = seconds() + limit;
        while (!ran && seconds() < end) {
            XRecordProcessReplies(r.data);
            pollfd p{ConnectionNumber(r.data), POLLIN, 0};
            poll(&p, 1, 10);
        }
        XRecordDisableContext(r.control, r.context);
        XSync(r.control, False);
        ended = readUntil(r, r.ended);
    });
    run();
    XSync(display, False);  // the server has taken every request of run()
    if (sent != nullptr) *sent = NextRequest(display) - first;
    ran = true;
    reader.join();
    return ended;
}

}  // namespace

long repliesDuring(Display* display, XID resource, const std::function<void()>& run) {
    Recorder r;
    long replies = -1;
    const auto everyReply = [](XRecordRange& range) {
        range.core_replies = {X_CreateWindow, X_NoOperation};
        range.ext_replies.ext_major = {128, 255};
        range.ext_replies.ext_minor = {0, 65535};
    };
    if (openRecorder(r, display, resource, everyReply)) {
        XSync(display, False);
        const unsigned long first = NextRequest(display);
        run();
        const unsigned long span = NextRequest(display) - first;
        XSync(display, False);  // every reply of run() has been sent and recorded
        XRecordDisableContext(r.control, r.context);
        XSync(r.control, False);
        if (readUntil(r, r.ended)) {
            replies = 0;
            for (uint16_t sequence : r.sequences)
                replies += uint16_t(sequence - uint16_t(first)) < span;
        }
    }
    closeRecorder(r);
    return replies;
}

long requestsDuring(Display* display, XID resource, unsigned char major,
                    const std::function<void()>& run,
                    const std::function<void(long)>& onRequest) {
    Recorder r;
    r.onRequest = &onRequest;
    long requests = -1;
    const auto theseRequests = [major](XRecordRange& range) {
        range.core_requests = {major, major};
    };
    if (openRecorder(r, display, resource, theseRequests)) {
        XSync(display, False);
        // So that onRequest sees each request as the server takes it.
        if (recordWhileRunning(r, display, run, 30.0)) requests = r.requests;
    }
    closeRecorder(r);
    return requests;
}

RequestTally requestTallyDuring(Display* display, XID resource, const std::function<void()>& run,
                                unsigned char firstMajor, unsigned char lastMajor) {
    Recorder r;
    RequestTally tally;
    const auto theseRequests = [firstMajor, lastMajor](XRecordRange& range) {
        range.core_requests = {firstMajor, std::min<unsigned char>(lastMajor, 127)};
        if (lastMajor >= 128) {
            range.ext_requests.ext_major = {std::max<unsigned char>(firstMajor, 128), lastMajor};
            range.ext_requests.ext_minor = {0, 65535};
        }
    };
    const bool everything = firstMajor <= 1 && lastMajor == 255;
    if (openRecorder(r, display, resource, theseRequests)) {
        XSync(display, False);
        const unsigned long first = NextRequest(display);
        unsigned long sent = 0;
        // A frame's images are more than the server keeps for a reader that
        // waits until the end.
        if (recordWhileRunning(r, display, run, 300.0, &sent)) {
            // Only run()'s own requests, not the XSyncs around it. RECORD
            // gives a request the sequence number the connection had when
            // the server began reading the batch it came in, so the one that
            // ends run() may carry any number of run()'s: it is the last one
            // taken, where its opcode is in the range. The XSync before run()
            // carries one from before it.
            std::size_t taken = r.taken.size();
            if (taken > 0 && r.taken.back().major == X_GetInputFocus &&
                firstMajor <= X_GetInputFocus && X_GetInputFocus <= lastMajor)
                --taken;
            for (std::size_t i = 0; i < taken; ++i) {
                const Recorder::Taken& t = r.taken[i];
                if (uint16_t(t.sequence - uint16_t(first)) >= sent - 1) continue;
                ++tally.byMajor[t.major];
                ++tally.requests;
                tally.bytes += t.bytes;
            }
            tally.ok = !everything || tally.requests == long(sent) - 1;
        }
    }
    closeRecorder(r);
    return tally;
}
