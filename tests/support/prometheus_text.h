// A strict reader of the Prometheus text exposition format (0.0.4) as
// graytop writes it, for the tests: every line a "# HELP", a "# TYPE" or a
// sample of a family declared by both before it, label values unescaped.
#pragma once

#include <map>
#include <string>
#include <vector>

struct PrometheusSample {
    std::string name;
    std::map<std::string, std::string> labels;  // values unescaped
    std::string value;                          // as written
    double number = 0;                          // the value read in the C locale
};

struct PrometheusFamily {
    std::string help;  // unescaped
    std::string type;
    std::vector<PrometheusSample> samples;
};

struct PrometheusExposition {
    std::map<std::string, PrometheusFamily> families;
    std::vector<std::string> order;  // the families in the order they came
};

// Reads text; false with the first line it refuses (and why) in bad. Refused:
// a text that does not end in a newline, an empty line, a comment that is no
// HELP or TYPE, a second HELP or TYPE of a family, a sample before both, a
// family's samples apart from each other, a sample of another name than its
// family's, a bad name or label, an escape other than \\, \" and \n, a value
// that is no number, and anything after the value (a timestamp).
bool parsePrometheusText(const std::string& text, PrometheusExposition& out, std::string& bad);

// The samples of a family; empty when there is none.
const std::vector<PrometheusSample>& samplesOf(const PrometheusExposition& exposition,
                                               const std::string& family);

// Whether every byte of text belongs to valid UTF-8.
bool isValidUtf8(const std::string& text);
