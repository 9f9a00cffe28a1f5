// Scratch directories, small files, clocks and waiting, for tests that look
// at what the code under test (or a child graytop) leaves on disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

// ---- Files ----------------------------------------------------------------

// A new directory "/tmp/<prefix>-XXXXXX", removed with its contents when the
// test process exits; "/tmp" (and a failed test) when it cannot be made.
std::string makeScratchDir(const std::string& prefix);

// The file's bytes so far; empty when it cannot be read.
std::string readFile(const std::string& path);
// The names in a folder, dot files among them (not "." and ".."), in the
// order the folder lists them; empty when it cannot be read.
std::vector<std::string> folderNames(const std::string& dir);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A Unix socket bound at path (the node stays after the socket is closed).
bool makeSocketFile(const std::string& path);

// A new folder at path made as /tmp is: world-writable and sticky (01777).
bool makeStickyFolder(const std::string& path);

// A symbolic link at link naming target, owned by uid (lchown needs root):
// the link another user plants.
bool makeLinkOwnedBy(const std::string& target, const std::string& link, unsigned uid);

// ---- Time -----------------------------------------------------------------

// Seconds on the monotonic clock.
double monotonicSeconds();

// Polls done every 10 ms until it holds or seconds have passed; the default
// is generous, as a sanitizer build of graytop on a loaded machine can take
// seconds to start or to answer an event.
bool waitUntil(const std::function<bool()>& done, double seconds = 30.0);

// ---- Log text -------------------------------------------------------------

// Every "YYYY-MM-DDTHH:MM:SSZ" in text becomes "T", so that rows of the CSV
// log compare without their wall-clock times.
std::string maskTimes(const std::string& text);
