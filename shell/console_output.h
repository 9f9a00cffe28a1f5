// Standard output for the console tables, which must never hold up the
// window: texts go out whole through a bounded queue, written only as far as
// the reader takes them without waiting, and drained when the descriptor is
// writable again. When the queue is full a new text is dropped whole, so the
// reader never sees part of a row.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

// The most bytes waiting for a slow reader, and the most the queue's buffer holds.
constexpr std::size_t console_queue_limit = 8 * 1024 * 1024;

// How the bytes reach the descriptor.
enum class ConsoleWrites {
    plain,        // not opened: blocking writes to standard output, as stdio would
    direct,       // a regular file: writes never wait for a reader
    nonblocking,  // our own non-blocking opening of the pipe or terminal
    socket,       // send() without waiting
    by_poll,      // could not be reopened: at most PIPE_BUF bytes once poll says writable
};

struct ConsoleOutput {
    ConsoleWrites writes = ConsoleWrites::plain;
    int fd = 1;
    bool own_fd = false;   // fd was opened here
    std::string queued;    // whole texts, oldest first; at most limit bytes of room
    std::size_t sent = 0;  // bytes at the front of queued already written
    std::size_t limit = console_queue_limit;
    bool suppressed = false;   // standard output is the screenshot's file: nothing is printed
    bool reader_gone = false;  // the reader went away: everything is dropped
    bool warned = false;       // the dropping has been reported
    std::mutex mutex;  // the GUI thread queues; the worker may drain before it ends the run
};

// The process-wide instance main opens and the actions write to.
ConsoleOutput& console_output();

// ---- Start and end ----

// Looks at fd (standard output) and takes the way of writing that never
// waits for its reader. When screenshot_path names the same file (device and
// inode), nothing is printed. Flushes stdout first.
void open_console_output(ConsoleOutput& out, int fd, const std::string& screenshot_path);

// Writes everything queued, waiting for the reader as long as it takes;
// returns at once when nothing is queued or the reader went away. For the
// end of a run that must lose nothing.
void finish_console_output(ConsoleOutput& out);

// finish_console_output(console_output()); registered with atexit by main.
void console_exit_handler();

// ---- Writing ----

// Queues text whole and writes what the reader takes now. When the queue
// would hold more than out.limit bytes, the text is dropped whole instead and
// "warning: standard output is not being read; tables are dropped" is printed
// once on standard error. False when the text was dropped (or nothing is
// printed). A plain output writes the text at once, waiting if it must.
bool queue_console_text(ConsoleOutput& out, std::string_view text);

// Writes what the reader takes now of the queue, without waiting.
void drain_console_output(ConsoleOutput& out);

// The descriptor to wait on for POLLOUT while something is queued; -1 when
// nothing is (or the output is plain).
int console_output_waiting_fd(ConsoleOutput& out);

// Bytes queued and not yet written.
std::size_t console_output_pending(ConsoleOutput& out);
