// Starting and stopping a private Xvfb, for the tests and the benchmarks.
#pragma once

#include <sys/types.h>

#include <string>

struct XServer {
    pid_t pid = -1;
    std::string name;  // ":N"
};

// Starts Xvfb with one screen of the given depth; it picks a free display
// number and reports it through -displayfd. visualClass (StaticGray ..
// DirectColor) makes that class the default visual; -1 leaves Xvfb's choice.
// dpi, when above 0, is the screen's resolution (-dpi).
bool startXServer(int depth, XServer& server, std::string& error, int width = 1280,
                  int height = 1024, int visualClass = -1, int dpi = 0);
void stopXServer(XServer& server);
