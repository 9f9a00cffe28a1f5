// A command line as one text for a test's trace.
#pragma once

#include <string>
#include <vector>

// Every argument in brackets, so that empty and spaced ones show:
// {"-a", ""} gives "[-a] [] ".
std::string argsText(const std::vector<std::string>& args);
