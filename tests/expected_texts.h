// What graytop prints for --help, the theme list and its example table,
// written out in full.
#pragma once

// The lines of the common options every app's help shows, up to the logging
// lines, which depend on whether the app samples any state.
#define COMMON_OPTION_LINES                                                      \
    "  --help                 show this help and exit 0 (no GUI)\n"              \
    "  --version              print app name + version and exit 0\n"             \
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n" \
    "  --theme=<name>         same; VELLUMTK_THEME env fallback, CLI wins\n"     \
    "  --geometry WxH         window size, 200x150..7680x4320\n"                 \
    "  --fullscreen           fullscreen window\n"                               \
    "  --screenshot FILE.png  capture own window after settle, then exit\n"      \
    "  --verbose / --quiet    log verbosity\n"                                   \
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"     \
    "                         VELLUMTK_RENDER_MODE env fallback)\n"              \
    "  --prerender            retained + warm caches on first frame\n"

// COMMON_OPTION_LINES has to be a macro: the compiler joins neighbouring string literals into one,
// which it could not do with a named constant in their midst. A literal without \n runs on into
// the next, so the CSV log's two pieces print as one line that ends
// "process_count,procs_running)". Option names are padded so that descriptions start after 25
// characters: "  --top N" is 9 characters and takes 16 spaces.
inline constexpr const char* graytopHelp =
    "usage: graytop [common options] [app options]\n"
    "app options:\n"
    "  --refresh SECONDS      take a new live snapshot every SECONDS (> 0)\n"
    "  --hide-kernel-threads  leave kernel threads out of the list and the table\n"
    "  --top N                show the N oldest processes at start (default 10)\n"
    "  --scale FACTOR         draw at FACTOR times the normal size (0.5 to 4)\n"
    "  --filter TEXT          list only processes whose name, command line or user holds TEXT\n"
    "  --user NAME            list only the processes of user NAME (a name or a uid)\n"
    "  --batch                no window: print the table once, or every --refresh SECONDS\n"
    "  --older-than AGE       list only processes running at least AGE (90, 45m, 2h, 3d)\n"
    "  --prometheus FILE      after each snapshot write its metrics to FILE (Prometheus text)\n"
    "  --columns LIST         show these columns (pid,user,started,age,state,time,cpu,rss,unit,command,args)\n"
    "  --sort KEY             order by the column KEY (age, time, cpu and rss biggest first); -KEY reverses\n"
    "common options:\n" COMMON_OPTION_LINES
    "  --logging FILE.csv     CSV log (append; header timestamp,app,event,process_count,"
    "procs_running)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// One text with the heading first, then the nine dark themes and the three light ones, each line
// closing with its kind in brackets. Names are padded to 21 characters after an indent of two, so
// "nord" takes 17 spaces and "catppuccin-mocha" five. A comparison with this text is exact, so a
// change to a theme's name, description, place in the order or padding has to be made here as
// well.
inline constexpr const char* themeList =
    "Available themes (--theme <name> or VELLUMTK_THEME=<name>):\n"
    "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)\n"
    "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
    "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. (dark)\n"
    "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)\n"
    "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)\n"
    "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
    "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
    "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
    "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)\n"
    "  github-light         GitHub Primer light; familiar white and blue-grey. (light)\n"
    "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
    "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)\n";

// The process table's header and the five example processes, in the order
// "Show example data" prints them.
inline constexpr const char* tableHeader =
    "    PID  STARTED              AGE             COMMAND\n";
// Each row ends with its own newline, so the header and rows put together in order give the whole
// table. The pid is right-aligned in 7 characters and the age left-aligned in 14, with two spaces
// between columns: "6d 23h 11m" has 10 characters, so four of padding and two of gap come before
// "nginx". Hours and minutes have two digits, days as many as they need. countWholeTables in
// support/console_text.cpp matches rows of this shape.
inline constexpr const char* exampleRows[] = {
    "      1  2026-10-23 08:00:00  45d 02h 11m     systemd\n",
    "    456  2026-10-23 08:05:12  45d 02h 06m     mysqld\n",
    "    789  2026-10-24 14:30:00  44d 19h 41m     dockerd\n",
    "   1234  2026-11-15 09:12:45  22d 01h 58m     sshd\n",
    "   2345  2026-12-01 12:00:00  6d 23h 11m      nginx\n",
};
