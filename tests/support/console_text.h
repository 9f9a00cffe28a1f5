// What a graytop run printed on a pipe the test holds, and whether it is
// made of whole console tables.
#pragma once

#include <string>
#include <vector>

// Reads fd until end of file (every writer gone), waiting as long as it takes.
std::string readUntilEnd(int fd);

// The number of tables in text when it is nothing but whole tables (each a
// header line, then rows of the console table's shape, every line ending in
// a newline, "example: ok ..." lines allowed after a table); -1 otherwise,
// with the first line that is not whole or not of a table's shape in bad.
int countWholeTables(const std::string& text, std::string& bad);

// The pids of the rows of the last console table in text.
std::vector<int> lastTablePids(const std::string& text);
