/*
 * Runs what the user can do to the selected process: the row menu and its signals submenu, the
 * details window, the question before a signal, and the copies to CLIPBOARD and PRIMARY. One
 * static record holds this state between events. Keys, presses and menu choices find the row
 * through selected_process, ask signal_offer whether a signal may go, and only open a question;
 * the signal itself goes out from confirm_chosen. A signal sent starts a wait on the process's
 * end, and finish_signal_wait then takes a new snapshot. Window events go through
 * handle_row_action_event, and close_row_action_windows gives everything back.
 */
#include "app/row_actions.h"

#include "app/list_columns.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "app/actions.h"
#include "app/desktop_pids.h"
#include "app/list_columns.h"
#include "app/main_window.h"
#include "app/proc/console_table.h"
#include "app/proc/process_columns.h"
#include "app/proc/process_details.h"
#include "app/proc/process_family.h"
#include "app/proc/snapshot.h"
#include "app/proc/users.h"
#include "app/process_windows.h"
#include "toolkit/selection.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/menu.h"

namespace {

// The buttons of both windows refer back into their ProcessWindow, so this record must not move
// while a window is open; the single static instance sees to that.
struct RowActions {
    Menu menu;
    Menu signals_menu;           // opened from the menu's "Send signal"
    int menu_x = 0, menu_y = 0;  // where the menu opened, to open it again

    ProcessWindow details;
    // The process the window was opened for, not the row selected now: the selection may move or
    // the list refresh while the window stands. The strings after it are kept for the same reason,
    // for the copy button and the words of the question.
    SignalTarget details_target;
    std::string details_command_line;
    std::string details_started;
    std::string details_owner;

    ProcessWindow confirm;
    // What a yes will act on. It is set when the question opens and lies outside the window's
    // record, so it is still there after confirm_chosen has closed the window.
    SignalTarget confirm_target;
    int confirm_signal = 0;
    // Asked for the process and its children: the members the question names.
    bool confirm_family = false;
    // Filled only for a family question; ask_to_signal empties it, and send_confirmed_family
    // empties it once used.
    std::vector<SignalTarget> confirm_members;

    // One wait at a time. It owns its pidfd, so whoever replaces or drops an active wait closes
    // that descriptor first.
    ProcessEndWait end_wait;
    std::string outcome;  // of the signal the wait follows

    SelectionOwner owners[2];  // CLIPBOARD, PRIMARY
    int32_t primary_pid = 0;   // whose command line PRIMARY holds

    // The X server's time of the last left press on a row, in milliseconds. It is compared only
    // when last_press_row matches; -1 there means that no first press is pending.
    Time last_press = 0;
    int last_press_row = -1;
};

RowActions& row_actions() {
    static RowActions instance;
    return instance;
}

SelectionOwner& clipboard_owner() { return row_actions().owners[0]; }
SelectionOwner& primary_owner() { return row_actions().owners[1]; }

// The status line's text, then the frame.
void report(const std::string& text) {
    show_status(text);
    redraw_all();
}

// The uid the snapshot read is preferred; without one, /proc is asked now, by pid.
std::string owner_of(const ProcessInfo& row) {
    if (row.has_owner) return user_name(row.uid);
    return process_owner_name("/proc", row.pid, row.kernel_thread);
}

// The full command line the snapshot read, or the kernel's name where it
// read none (example data, a row past the shown ones).
std::string command_line_of(const ProcessInfo& row) {
    std::string line = process_command_line(row);
    return line.empty() ? std::string(row.command) : line;
}

// Returns a string of its own because the column's text may lie in scratch, which ends with this
// call.
std::string pid_text(const ProcessInfo& row) {
    CellScratch scratch;
    return std::string(process_columns[pid_column].text(row, scratch));
}

// time must be the time of the key or pointer event that asked for the copy, since X settles
// competing claims to a selection by it. Either way the status line tells the result, as in
// "copied the PID of 1234".
void copy_text(const std::string& text, const char* what, int32_t pid, Time time) {
    MainWindow& m = main_window();
    std::string message;
    if (ownSelection(m.display, m.window, clipboardAtom(m.display), text, time,
                     clipboard_owner()))
        message = std::string("copied ") + what + " of " + std::to_string(pid);
    else
        message = "another program holds the clipboard; nothing was copied";
    report(message);
}

// Any signal but SIGKILL reads "End", which fits only the End and Kill actions; signals picked
// from the signals menu go by their own names through question_words.
const char* signal_verb(int signal) { return signal == SIGKILL ? "Kill" : "End"; }

// What the question's and the details window's buttons do.
void confirm_chosen(int button, Time time);
void details_chosen(int button, Time time);

// The question's words: "End process 1234 ...", or from the signals menu
// "Send SIGHUP to process 1234 ...".
struct QuestionWords {
    std::string verb, caption, title;
};

// For SIGHUP to 1234 with named set, this gives "Send SIGHUP to", the button "Send SIGHUP" and the
// title "graytop - signal process 1234". For SIGTERM without it: "End", "End process" and "graytop
// - end process 1234".
QuestionWords question_words(int signal, bool named, int32_t pid) {
    if (named)
        return {"Send " + signal_name(signal) + " to", "Send " + signal_name(signal),
                "graytop - signal process " + std::to_string(pid)};
    return {signal_verb(signal), std::string(signal_verb(signal)) + " process",
            std::string("graytop - ") + (signal == SIGKILL ? "kill" : "end") + " process " +
                std::to_string(pid)};
}

// Asks before signal goes to target. The question names what the user saw.
void ask_to_signal(const SignalTarget& target, const std::string& started,
                   const std::string& owner, int signal, Window over, bool named = false) {
    RowActions& r = row_actions();
    // There is one record for the question, so an earlier question still open is closed,
    // unanswered, before the record is used again.
    if (process_window_open(r.confirm)) close_process_window(r.confirm, over);
    const QuestionWords words = question_words(signal, named, target.pid);
    // A command or owner too long for the buffer only shortens the words shown: snprintf cuts the
    // text and still terminates it. The signal goes by confirm_target, not by this text.
    char question[768];
    std::snprintf(question, sizeof question, "%s process %d (%s), started %s, owned by %s?",
                  words.verb.c_str(), static_cast<int>(target.pid), target.command.c_str(),
                  started.c_str(), owner.c_str());
    const std::string& caption = words.caption;
    const std::string& title = words.title;
    // graytop's own row ends graytop: the question says so.
    const char* note = target.pid == getpid() ? "This is graytop itself." : "";
    if (!open_confirm_window(question, caption.c_str(), title.c_str(), over, r.confirm,
                             confirm_chosen, note))
        return;
    // Set only once the window is open. That is early enough, since the answer comes with a later
    // event, and when the window fails to open no question is left that could act on the old
    // values.
    r.confirm_target = target;
    r.confirm_signal = signal;
    r.confirm_family = false;
    r.confirm_members.clear();
}

// Asks before signal goes to target and its descendants, which a fresh read
// of every process's parent finds now: the question names them all.
void ask_to_signal_family(const SignalTarget& target, int signal, Window over) {
    RowActions& r = row_actions();
    if (process_window_open(r.confirm)) close_process_window(r.confirm, over);
    // The family is read when the question is asked, not taken from the snapshot, so children
    // started since the last refresh are named too.
    std::vector<SignalTarget> members = family_of(target, read_family_links());
    const std::string question = family_question(signal, members);
    // A single member means that no children were found, so the button reads "End process"; with
    // two or more it reads "End processes".
    const std::string caption =
        std::string(signal_verb(signal)) + (members.size() == 1 ? " process" : " processes");
    const std::string title = std::string("graytop - ") + (signal == SIGKILL ? "kill" : "end") +
                              " process " + std::to_string(target.pid) + " and its children";
    if (!open_confirm_window(question, caption.c_str(), title.c_str(), over, r.confirm,
                             confirm_chosen))
        return;
    r.confirm_target = target;
    r.confirm_signal = signal;
    r.confirm_family = true;
    // The list shown is the list signalled: on yes this code does not look for children again, so
    // a process the user was not told about is not added.
    r.confirm_members = std::move(members);
}

// The signal goes to the members the question named; the live snapshot
// follows the root's end as after End.
void send_confirmed_family() {
    RowActions& r = row_actions();
    const FamilyOutcome outcome = signal_family(r.confirm_members, r.confirm_signal);
    // Emptied as soon as it is used, so the list cannot serve a second answer.
    r.confirm_members.clear();
    // With nothing sent there is no end to wait for, so the snapshot is taken at once and the
    // message goes with it.
    if (outcome.sent == 0) {
        take_live_snapshot_after(outcome.message);
        return;
    }
    // A wait for an earlier signal may still be running. Its descriptor is closed before the
    // record is overwritten, or it would stay open for the rest of the run.
    if (r.end_wait.active && r.end_wait.pidfd >= 0) close(r.end_wait.pidfd);
    // The root's pidfd passes to end_wait here, which from now on is the one to close it.
    r.end_wait = start_end_wait(outcome.root_pidfd, r.confirm_target);
    r.outcome = outcome.message;
    report(outcome.message);
}

// The user said yes: the signal goes, and a live snapshot follows whatever
// its outcome: once a signalled process has ended (or a second has passed),
// at once when nothing was sent, so no row stays for a process gone.
void send_confirmed() {
    // Picks the path by what the question was about. Both paths end the same way: a snapshot at
    // once when nothing was sent, else a wait that finish_signal_wait completes.
    RowActions& r = row_actions();
    if (r.confirm_family) {
        send_confirmed_family();
        return;
    }
    int pidfd = -1;
    std::string message;
    const SignalOutcome outcome =
        send_process_signal(r.confirm_target, r.confirm_signal, pidfd, message);
    if (outcome != SignalOutcome::sent) {
        take_live_snapshot_after(message);
        return;
    }
    if (r.end_wait.active && r.end_wait.pidfd >= 0) close(r.end_wait.pidfd);
    r.end_wait = start_end_wait(pidfd, r.confirm_target);
    // Shown now and kept as well: finish_signal_wait hands the same text to the snapshot that
    // follows the wait.
    r.outcome = message;
    report(message);
}

std::string ended_text(int32_t pid) { return "process " + std::to_string(pid) + " has ended"; }

// Whether row's pid still holds the process the snapshot saw (a zombie too).
bool same_process_now(const ProcessInfo& row) {
    // A pid can be given to a new process, so the start time is compared too. If the row's 1234
    // started at tick 5000 and today's 1234 at tick 9000, the answer is false; it is false as well
    // when the pid cannot be read.
    SignalTarget now;
    std::string message;
    return read_signal_target(row.pid, now, message) && now.start_ticks == row.start_ticks;
}

// Returns true on every path, also when only a message came of it, so the key or press that led
// here counts as used.
bool open_details_of(const ProcessInfo& row) {
    RowActions& r = row_actions();
    if (example_data_shown()) {
        report("example data have no details");
        return true;
    }
    // The pid may hold another process by now: the details are of the one
    // seen, and the list drops a row whose process has gone.
    ProcessDetails details;
    std::string message, refusal;
    // signal_offer does two jobs here: it tells whether the process has ended, and it leaves in
    // refusal the reason End and Kill are greyed. A refusal does not stop the details from
    // opening.
    if (!same_process_now(row) || signal_offer(row, refusal) == SignalOffer::ended) {
        take_live_snapshot_after(ended_text(row.pid));
        return true;
    }
    if (!read_process_details(row.pid, details, message)) {
        report(message);
        return true;
    }
    // The question goes first, since it may have been asked from the details window closed next.
    if (process_window_open(r.confirm)) close_process_window(r.confirm);
    if (process_window_open(r.details)) close_process_window(r.details);
    // Why no signal can go at all is said in the window too.
    const std::string note = signals_off() ? refusal : std::string();
    const bool family_greyed = !family_offer_refusal(row).empty();
    if (!open_details_window(details, !refusal.empty(), main_window().window, r.details,
                             details_chosen, note, family_greyed)) {
        report("the details window could not be opened");
        return true;
    }
    // Everything the buttons will need is copied now, because row belongs to the snapshot's table
    // and a button may be pressed long after that table has changed.
    r.details_target = signal_target_of(row);
    r.details_command_line = details.command_line;
    r.details_started = details.started;
    r.details_owner = details.user_name;
    if (!refusal.empty()) report(refusal);  // why End and Kill are greyed
    return true;
}

// The questions are opened over the details window, which stays open behind them; that is how
// confirm_return later knows where the focus belongs. The default case is the Close button.
void details_chosen(int button, Time time) {
    RowActions& r = row_actions();
    switch (button) {
        case details_end:
        case details_kill:
            ask_to_signal(r.details_target, r.details_started, r.details_owner,
                          button == details_end ? SIGTERM : SIGKILL, r.details.dialog.window);
            break;
        case details_end_family:
        case details_kill_family:
            ask_to_signal_family(r.details_target,
                                 button == details_end_family ? SIGTERM : SIGKILL,
                                 r.details.dialog.window);
            break;
        case details_copy_command_line:
            copy_text(r.details_command_line, "the command line", r.details_target.pid, time);
            break;
        default: close_process_window(r.details); break;
    }
}

// Where the question goes back to when it closes: the details window it
// was asked from, or the main window.
Window confirm_return() {
    // The details window counts only while it is open and is the question's recorded owner. None
    // stands for the main window, as close_process_window takes it.
    RowActions& r = row_actions();
    return r.confirm.dialog.owner == r.details.dialog.window && process_window_open(r.details)
               ? r.details.dialog.window
               : None;
}

// The question's answer: it closes, and on yes the signal goes.
void confirm_chosen(int button, Time) {
    RowActions& r = row_actions();
    // Worked out before the close, because confirm_return reads the owner from the very record
    // being closed.
    const Window back = confirm_return();
    close_process_window(r.confirm, back);
    // The question is gone before the signal goes, so what follows, a status message or a new
    // snapshot, is drawn without it. Cancel ends here.
    if (button == confirm_act) send_confirmed();
}

void open_menu_again();

// True means the menu used the event and nobody else should see it; a closed menu and an ignored
// event both give false.
bool menu_event(Menu& menu, XEvent& event) {
    if (!menuOpen(menu)) return false;
    switch (handleMenuEvent(menu, event)) {
        case MenuEvent::ignored: return false;
        case MenuEvent::redraw: draw(menu); return true;
        case MenuEvent::closed:
            // Left in the signals menu goes back to the row menu.
            if (menu.wentBack) open_menu_again();
            return true;
        case MenuEvent::handled:
        case MenuEvent::chosen: return true;  // onChoose ran the action
    }
    return true;
}

bool menu_event(XEvent& event) {
    RowActions& r = row_actions();
    // The submenu lies over the row menu, so it is asked first; what it ignores is still offered
    // to the menu under it.
    return menu_event(r.signals_menu, event) || menu_event(r.menu, event);
}

bool signal_greyed(int signal, bool signals, const std::string& stop_reason) {
    return !signals || (signal == SIGSTOP && !stop_reason.empty());
}

// The signals menu beside the row menu's "Send signal" item; from the
// keyboard its first item starts highlighted.
void open_signals_menu(Time time) {
    RowActions& r = row_actions();
    // The row is looked up again rather than remembered from when the row menu opened, so the
    // offers below are for what is selected now.
    const ProcessInfo* row = selected_process();
    if (row == nullptr) return;
    std::string reason;
    const bool signals = signal_offer(*row, reason) == SignalOffer::offered;
    const std::string stop_reason = stop_refusal(*row);
    if (!signals)
        report(reason);
    else if (!stop_reason.empty())
        report(stop_reason);  // why STOP is greyed
    std::vector<MenuItem> items;
    // The item's id is the signal's number plus signal_item_id, which onChoose subtracts again.
    // The caption drops the first three letters: "SIGHUP" becomes "HUP".
    for (int signal : menu_signals)
        items.push_back({signal_name(signal).substr(3), signal_item_id + signal,
                         !signal_greyed(signal, signals, stop_reason)});
    MainWindow& m = main_window();
    const Menu& parent = r.menu;
    // The submenu overlaps its parent's right edge a little: a parent at 100 and 200 wide puts it
    // at 296 when scaled(4) is 4. Its top follows the chosen item, one pixel higher.
    const int x = parent.left + parent.width - scaled(4);
    const int y = parent.top + menuItemTop(parent, parent.chosenIndex) - 1;
    r.signals_menu = makeMenu(m.display, m.screen, &m.style_list, std::move(items));
    r.signals_menu.isSubmenu = true;
    r.signals_menu.onChoose = [](int id, Time t) { run_signal_action(id - signal_item_id, t); };
    if (openMenu(r.signals_menu, x, y, time, parent.chosenByKey)) draw(r.signals_menu);
}

void row_menu_chosen(int id, Time time) {
    if (RowAction(id) == RowAction::send_signal)
        open_signals_menu(time);
    else
        run_row_action(RowAction(id), time);
}

// The row menu where it was, its "Send signal" highlighted: Left came back.
void open_menu_again() {
    RowActions& r = row_actions();
    if (!open_row_menu(r.menu_x, r.menu_y, CurrentTime, true)) return;
    // The item is found by its id, not by a fixed place, so the order of row_menu_items can change
    // without touching this.
    for (size_t i = 0; i < r.menu.items.size(); ++i)
        if (RowAction(r.menu.items[i].id) == RowAction::send_signal) r.menu.highlighted = int(i);
    draw(r.menu);
}

// Whether action is greyed in the row menu, given the offers.
bool menu_item_greyed(RowAction action, bool signals, bool family) {
    // signals false greys all that sends a signal; family false greys only the two family items.
    // The copy actions stay available whatever the process is.
    switch (action) {
        case RowAction::end:
        case RowAction::kill:
        case RowAction::send_signal: return !signals;
        case RowAction::end_family:
        case RowAction::kill_family: return !signals || !family;
        case RowAction::details: return example_data_shown();
        default: return false;
    }
}

// Asks for a family action on row after the offers.
void ask_family_of(const ProcessInfo& row, RowAction action) {
    // The menu's greying is not relied on, since the Delete keys with Ctrl come here without a
    // menu. First the process itself must take signals, then its family must not be refused.
    std::string reason;
    switch (signal_offer(row, reason)) {
        case SignalOffer::offered: break;
        case SignalOffer::refused: report(reason); return;
        case SignalOffer::ended: take_live_snapshot_after(reason); return;
    }
    reason = family_offer_refusal(row);
    if (!reason.empty()) {
        report(reason);
        return;
    }
    ask_to_signal_family(signal_target_of(row),
                         action == RowAction::end_family ? SIGTERM : SIGKILL,
                         main_window().window);
}

}  // namespace

// Null when nothing is selected or list and table disagree. The pointer goes into the shown
// snapshot's rows and is good only as long as they are, so callers ask anew at each event and copy
// what must last longer.
const ProcessInfo* selected_process() {
    const MainWindow& m = main_window();
    if (!m.list_view) return nullptr;
    const ListView& view = *m.list_view;
    const std::vector<ProcessInfo>& table = shown_snapshot().rows;
    // The list and the table are bounded separately, as the list may show fewer rows than the
    // table has.
    if (view.selected < 0 || size_t(view.selected) >= view.rows.size() ||
        size_t(view.selected) >= table.size())
        return nullptr;
    const ProcessInfo& row = table[size_t(view.selected)];
    // The list shows the table's first rows; a row that disagrees is no target.
    const std::vector<std::string>& cells = view.rows[size_t(view.selected)];
    if (cells.size() <= pid_column || cells[pid_column] != pid_text(row)) return nullptr;
    return &row;
}

// An empty string means no objection so far. These are the reasons known from the row and the
// run's settings; signal_offer asks may_signal_process only after they pass.
std::string signal_refusal(const ProcessInfo& row) {
    if (example_data_shown()) return "example data cannot be signalled";
    if (signals_off()) return signals_off_text;
    if (row.kernel_thread) return "kernel threads cannot be signalled";
    if (row.pid <= 0) return "no process chosen; nothing was sent";
    return "";
}

std::string family_offer_refusal(const ProcessInfo& row) { return family_refusal(row.pid); }

// Concerns SIGSTOP alone: the processes named here are those whose stop would leave the user no
// way to send CONT. An empty string means STOP may be offered.
std::string stop_refusal(const ProcessInfo& row) {
    if (row.pid == 1) return "STOP is not offered for process 1: nothing could continue it";
    if (row.pid == getpid())
        return "STOP is not offered for graytop itself: nothing could continue it";
    if (is_graytop_ancestor(row.pid))
        return "STOP is not offered for an ancestor of graytop: it could not be continued";
    // The two desktop checks need a connection to the X server, so without a display they are
    // skipped.
    Display* display = main_window().display;
    if (display != nullptr && row.pid == x_server_pid(display))
        return "STOP is not offered for the X server: the desktop would freeze";
    if (display != nullptr && row.pid == window_manager_pid(display))
        return "STOP is not offered for the window manager: the desktop would freeze";
    return "";
}

// Sorts a row into offered, refused with a reason, or ended, which tells the caller to refresh the
// list instead of explaining. The outcome "sent" from may_signal_process is read here as
// permission.
SignalOffer signal_offer(const ProcessInfo& row, std::string& reason) {
    reason = signal_refusal(row);
    if (!reason.empty()) return SignalOffer::refused;
    switch (may_signal_process(signal_target_of(row), reason)) {
        case SignalOutcome::sent: return SignalOffer::offered;
        // A zombie has ended but stays listed, as ps lists it.
        case SignalOutcome::ended:
            // A pid that still has the same start time is a zombie: it stays listed and is
            // refused. Otherwise the row is out of date.
            return same_process_now(row) ? SignalOffer::refused : SignalOffer::ended;
        default: return SignalOffer::refused;
    }
}

// False only when no row is selected, so a key may then mean something else. A refused action
// returns true, because the status line has answered it.
bool run_row_action(RowAction action, Time time) {
    const ProcessInfo* row = selected_process();
    if (row == nullptr) return false;
    switch (action) {
        case RowAction::details: return open_details_of(*row);
        case RowAction::end:
        case RowAction::kill: {
            std::string reason;
            switch (signal_offer(*row, reason)) {
                case SignalOffer::offered:
                    ask_to_signal(signal_target_of(*row), row->started, owner_of(*row),
                                  action == RowAction::end ? SIGTERM : SIGKILL,
                                  main_window().window);
                    break;
                case SignalOffer::refused: report(reason); break;
                case SignalOffer::ended: take_live_snapshot_after(reason); break;
            }
            return true;
        }
        case RowAction::end_family:
        case RowAction::kill_family: ask_family_of(*row, action); break;
        case RowAction::send_signal: break;  // a menu of its own opens
        case RowAction::copy_pid: copy_text(pid_text(*row), "the PID", row->pid, time); break;
        case RowAction::copy_command_line:
            copy_text(command_line_of(*row), "the command line", row->pid, time);
            break;
        case RowAction::copy_row:
            copy_text(process_row_text(*row, shown_columns()), "the row", row->pid, time);
            break;
    }
    return true;
}

// The offer and the STOP rule are asked again although the menu greyed its items by them: the
// process may have changed or ended while the menu stood open.
bool run_signal_action(int signal, Time) {
    const ProcessInfo* row = selected_process();
    if (row == nullptr) return false;
    std::string reason;
    switch (signal_offer(*row, reason)) {
        case SignalOffer::offered: break;
        case SignalOffer::refused: report(reason); return true;
        case SignalOffer::ended: take_live_snapshot_after(reason); return true;
    }
    reason = signal == SIGSTOP ? stop_refusal(*row) : std::string();
    if (!reason.empty()) {
        report(reason);
        return true;
    }
    ask_to_signal(signal_target_of(*row), row->started, owner_of(*row), signal,
                  main_window().window, true);
    return true;
}

// An ended process gives true without a menu, since the event was spent on a new snapshot. False
// means that no row is selected or the menu could not be opened.
bool open_row_menu(int root_x, int root_y, Time time, bool keyboard) {
    const ProcessInfo* row = selected_process();
    if (row == nullptr) return false;
    RowActions& r = row_actions();
    MainWindow& m = main_window();
    std::string reason;
    const SignalOffer offer = signal_offer(*row, reason);
    if (offer == SignalOffer::ended) {
        take_live_snapshot_after(ended_text(row->pid));
        return true;
    }
    if (offer == SignalOffer::refused) report(reason);  // why End and Kill are greyed
    const bool signals = offer == SignalOffer::offered;
    // The family's reason is sought only when signals are offered, so the status line's first
    // message is not overwritten by a second. When they are not, menu_item_greyed greys the family
    // items anyway.
    const std::string family_reason = signals ? family_offer_refusal(*row) : std::string();
    if (!family_reason.empty()) report(family_reason);  // why the family's are
    std::vector<MenuItem> items;
    for (const RowMenuItem& item : row_menu_items) {
        const bool greyed = menu_item_greyed(item.action, signals, family_reason.empty());
        MenuItem entry{item.caption, int(item.action), !greyed};
        entry.submenu = item.action == RowAction::send_signal;
        items.push_back(std::move(entry));
    }
    // The submenu takes its place from the row menu's record, so it is closed before that record
    // is replaced.
    closeMenu(r.signals_menu);
    r.menu = makeMenu(m.display, m.screen, &m.style_list, std::move(items));
    r.menu.onChoose = row_menu_chosen;
    // Kept for open_menu_again, which puts the menu back in the same spot after Left in the
    // submenu.
    r.menu_x = root_x;
    r.menu_y = root_y;
    if (!openMenu(r.menu, root_x, root_y, time, keyboard)) return false;
    draw(r.menu);
    return true;
}

bool open_row_menu_at_selection(Time time) {
    MainWindow& m = main_window();
    if (!m.list_view || selected_process() == nullptr) return false;
    ListView& view = *m.list_view;
    // Scrolling first makes selected - topRow a row really on screen: with row 12 selected and row
    // 10 at the top, the box asked for below is that of visible row 2.
    selectRow(view, view.selected);  // scrolled into view first
    redraw_all();
    // Under the selected row, a little way into it.
    const int x = view.base.left + scaled(40);
    // The row's lower edge: a box starting at 100 with rows 18 high gives 118, so the menu does
    // not cover the row it is about.
    const int y = reportRowBox(view, view.selected - view.topRow).y0 + view.rowHeight;
    int root_x = 0, root_y = 0;
    Window child = None;
    // The menu is placed in the root window's coordinates, while the list's are relative to the
    // main window.
    XTranslateCoordinates(m.display, m.window, RootWindow(m.display, m.screen), x, y, &root_x,
                          &root_y, &child);
    return open_row_menu(root_x, root_y, time, true);
}

// True means the press was used up here. A single left press returns false even on a row, having
// only been noted as the possible first half of a double click.
bool row_pressed(int row, unsigned button, Time time, int root_x, int root_y) {
    RowActions& r = row_actions();
    MainWindow& m = main_window();
    if (row < 0 || !m.list_view) {
        // A left press off the rows breaks a double click, so two presses on a row with one
        // elsewhere between them do not open the details.
        if (button == Button1) r.last_press_row = -1;
        return false;
    }
    if (button == Button3) {
        selectRow(*m.list_view, row);
        redraw_all();
        own_primary_for_selection(time);
        open_row_menu(root_x, root_y, time, false);
        return true;
    }
    if (button != Button1) return false;
    // Both presses must fall on the same row. With the first at 1000 and the second at 1200, the
    // difference of 200 is held against double_click_ms.
    const bool twice = row == r.last_press_row && time - r.last_press <= double_click_ms;
    r.last_press = time;
    r.last_press_row = twice ? -1 : row;  // a third press starts anew
    if (!twice) return false;
    run_row_action(RowAction::details, time);
    return true;
}

void own_primary_for_selection(Time time) {
    RowActions& r = row_actions();
    const ProcessInfo* row = selected_process();
    // PRIMARY is left alone while it is still ours and already holds this pid's command line, so
    // selecting the same row again makes no new claim.
    if (row == nullptr || (primary_owner().owned && r.primary_pid == row->pid)) return;
    MainWindow& m = main_window();
    if (ownSelection(m.display, m.window, XA_PRIMARY, command_line_of(*row), time,
                     primary_owner()))
        r.primary_pid = row->pid;
}

// Shift turns End into Kill and Ctrl widens either to the family, so Ctrl+Shift+Delete asks to
// kill the process and its children. C without Ctrl and F10 without Shift are not taken.
bool row_action_key(const XKeyEvent& event, KeySym keysym) {
    const bool shift = (event.state & ShiftMask) != 0;
    const bool ctrl = (event.state & ControlMask) != 0;
    switch (keysym) {
        case XK_Delete:
        case XK_KP_Delete:
            if (ctrl)
                return run_row_action(shift ? RowAction::kill_family : RowAction::end_family,
                                      event.time);
            return run_row_action(shift ? RowAction::kill : RowAction::end, event.time);
        case XK_Return:
        case XK_KP_Enter: return run_row_action(RowAction::details, event.time);
        case XK_c:
        case XK_C: return ctrl && run_row_action(RowAction::copy_row, event.time);
        case XK_Menu: return open_row_menu_at_selection(event.time);
        case XK_F10: return shift && open_row_menu_at_selection(event.time);
        default: return false;
    }
}

bool handle_row_action_event(XEvent& event) {
    RowActions& r = row_actions();
    MainWindow& m = main_window();
    // Open menus come before the windows, and the question before the details window it may cover.
    // An event none of them claims returns false and is left to the caller.
    if (menu_event(event)) return true;
    if (event.type == SelectionRequest)
        return answerSelectionRequest(m.display, event.xselectionrequest, r.owners, 2);
    if (event.type == SelectionClear) return selectionCleared(event.xselectionclear, r.owners, 2);

    switch (handle_process_window_event(r.confirm, event)) {
        case ProcessWindowEvent::not_its: break;
        case ProcessWindowEvent::handled: return true;
        case ProcessWindowEvent::close:
            close_process_window(r.confirm, confirm_return());
            return true;
    }
    switch (handle_process_window_event(r.details, event)) {
        case ProcessWindowEvent::not_its: return false;
        case ProcessWindowEvent::handled: return true;
        case ProcessWindowEvent::close: close_process_window(r.details); return true;
    }
    return false;
}

bool row_menu_open() { return menuOpen(row_actions().menu); }
bool signals_menu_open() { return menuOpen(row_actions().signals_menu); }

// The submenu's items win when both menus are open; with neither open the list is empty.
std::vector<MenuItem> open_menu_items() {
    const RowActions& r = row_actions();
    if (menuOpen(r.signals_menu)) return r.signals_menu.items;
    return menuOpen(r.menu) ? r.menu.items : std::vector<MenuItem>{};
}
bool confirm_window_open() { return process_window_open(row_actions().confirm); }
bool details_window_open() { return process_window_open(row_actions().details); }
Window confirm_window() { return row_actions().confirm.dialog.window; }
Window details_window() { return row_actions().details.dialog.window; }

// Closes one window a call, the question before the details, so a second call is needed when both
// are open.
bool close_row_window() {
    RowActions& r = row_actions();
    if (process_window_open(r.confirm)) {
        close_process_window(r.confirm, confirm_return());
        return true;
    }
    if (!process_window_open(r.details)) return false;
    close_process_window(r.details);
    return true;
}

// The question may have been wrapped into several labels; joining them with single spaces makes it
// one line again.
std::string confirm_question() {
    std::string text;
    for (const Label& line : row_actions().confirm.labels)
        text += (text.empty() ? "" : " ") + line.base.text;
    return text;
}

std::string details_window_text() {
    std::string text;
    for (const Label& line : row_actions().details.labels) text += line.base.text + "\n";
    return text;
}

// Puts the record back to its idle state, and may be called with nothing open or owned.
void close_row_action_windows() {
    RowActions& r = row_actions();
    closeMenu(r.signals_menu);
    closeMenu(r.menu);
    // PointerRoot instead of the default None, which would give the focus to the main window.
    close_process_window(r.confirm, PointerRoot);
    close_process_window(r.details, PointerRoot);
    MainWindow& m = main_window();
    for (SelectionOwner& owner : r.owners) {
        // Released with the time of the claim: the X server ignores a request older than the
        // selection's last change, so a program that has taken the selection since keeps it.
        if (owner.owned) XSetSelectionOwner(m.display, owner.selection, None, owner.acquired);
        owner = SelectionOwner{};
    }
    if (r.end_wait.active && r.end_wait.pidfd >= 0) close(r.end_wait.pidfd);
    r.end_wait = ProcessEndWait{};
    r.primary_pid = 0;
    r.last_press_row = -1;
}

// The descriptor for the event loop to poll. With no wait it is -1, which poll passes over.
int signal_wait_fd() {
    const ProcessEndWait& wait = row_actions().end_wait;
    return wait.active ? wait.pidfd : -1;
}

int signal_wait_ms() { return end_wait_timeout_ms(row_actions().end_wait); }

// True when the wait is over and a snapshot has been taken. Whether the process ended or the time
// ran out makes no difference here, so ended is not looked at.
bool finish_signal_wait() {
    RowActions& r = row_actions();
    if (!r.end_wait.active) return false;
    bool ended = false;
    if (!end_wait_finished(r.end_wait, ended)) return false;
    take_live_snapshot_after(r.outcome);
    r.outcome.clear();
    return true;
}
