/*
 * Parses the text one line at a time and stops at the first line it refuses. Comment lines declare
 * families and sample lines are appended to them, both through one Reader that fills the caller's
 * exposition and remembers the family declared last. The readers of names, quoted values and
 * labels share a cursor: each starts at it, leaves it just past what it took when it succeeds, and
 * lets its caller check the next character. The UTF-8 check stands apart from the parser.
 */
#include "support/prometheus_text.h"

#include <cstdlib>
#include <sstream>

namespace {

bool nameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }

// A metric name (colons allowed) or a label name (not) at text[at], moving at past it.
bool readName(const std::string& text, size_t& at, bool colons, std::string& name) {
    const size_t start = at;
    // Without colons, reading "a:b" stops at the colon and still succeeds with "a"; the caller
    // then refuses the line, as it wants an "=" there.
    if (at >= text.size() || !nameStart(text[at]) || (!colons && text[at] == ':')) return false;
    while (at < text.size() && nameChar(text[at]) && (colons || text[at] != ':')) ++at;
    name = text.substr(start, at - start);
    return true;
}

// A quoted label value at text[at]; the escapes \\, \" and \n only.
bool readQuoted(const std::string& text, size_t& at, std::string& value) {
    if (at >= text.size() || text[at] != '"') return false;
    value.clear();
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++at >= text.size()) return false;
        const char e = text[at];
        if (e == '\\' || e == '"')
            value += e;
        else if (e == 'n')
            value += '\n';
        else
            return false;
    }
    return false;
}

bool readLabels(const std::string& line, size_t& at, std::map<std::string, std::string>& labels) {
    if (at >= line.size() || line[at] != '{') return true;
    ++at;
    while (at < line.size() && line[at] != '}') {
        std::string name, value;
        if (!readName(line, at, false, name) || at >= line.size() || line[at] != '=')
            return false;
        ++at;
        if (!readQuoted(line, at, value) || !labels.emplace(name, value).second) return false;
        if (at < line.size() && line[at] == ',') ++at;
    }
    if (at >= line.size()) return false;
    ++at;
    return true;
}

// "Inf", "NaN" and decimal numbers; the whole rest of the line.
bool readValue(const std::string& rest, double& number) {
    // The empty check is needed: strtod would take nothing from an empty string and leave end at
    // its start, which is also its end. The space check catches leading spaces, which strtod would
    // skip.
    if (rest.empty() || rest.find(' ') != std::string::npos) return false;
    char* end = nullptr;
    number = std::strtod(rest.c_str(), &end);
    return end == rest.c_str() + rest.size();
}

std::string unescapeHelp(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of an escape are consumed together, so two backslashes and an n give a
        // backslash and an n, not a newline. Any other backslash, a last one included, is kept as
        // it stands.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\\' || text[i + 1] == 'n')) {
            out += text[++i] == 'n' ? '\n' : '\\';
            continue;
        }
        out += text[i];
    }
    return out;
}

struct Reader {
    PrometheusExposition& out;
    std::string current;  // the family whose samples may follow

    std::string comment(const std::string& line) {
        const bool help = line.rfind("# HELP ", 0) == 0;
        if (!help && line.rfind("# TYPE ", 0) != 0) return "a comment that is no HELP or TYPE";
        size_t at = 7;
        std::string name;
        if (!readName(line, at, true, name) || at >= line.size() || line[at] != ' ')
            return "no family name";
        const std::string rest = line.substr(at + 1);
        // Must be looked up before operator[], which creates the family; it keeps each name once
        // in order, whichever of HELP and TYPE comes first.
        const bool known = out.families.count(name) > 0;
        PrometheusFamily& family = out.families[name];
        if (!known) out.order.push_back(name);
        if (known && !family.samples.empty()) return "a HELP or TYPE after its samples";
        if (help) {
            if (!family.help.empty()) return "a second HELP";
            family.help = unescapeHelp(rest);
            if (family.help.empty()) return "an empty HELP";
        } else {
            if (!family.type.empty()) return "a second TYPE";
            if (rest != "gauge" && rest != "counter" && rest != "untyped" && rest != "summary" &&
                rest != "histogram")
                return "an unknown TYPE";
            family.type = rest;
        }
        current = name;
        return "";
    }

    std::string sample(const std::string& line) {
        PrometheusSample s;
        // For up{host="a"} 1 the cursor stands at 2 after the name and at 12, the space, after the
        // labels; the value is the rest, "1".
        size_t at = 0;
        if (!readName(line, at, true, s.name)) return "no metric name";
        if (!readLabels(line, at, s.labels)) return "bad labels";
        if (at >= line.size() || line[at] != ' ') return "no value";
        s.value = line.substr(at + 1);
        if (!readValue(s.value, s.number)) return "a value that is no number, or a timestamp";
        const auto family = out.families.find(s.name);
        if (family == out.families.end() || family->second.help.empty() ||
            family->second.type.empty())
            return "a sample of a family without HELP and TYPE";
        // A family with samples cannot be declared again, so it is closed once another name
        // becomes current: samples of a, then of b, then of a again are refused.
        if (s.name != current) return "a family's samples apart";
        family->second.samples.push_back(s);
        return "";
    }
};

}  // namespace

bool parsePrometheusText(const std::string& text, PrometheusExposition& out, std::string& bad) {
    out = PrometheusExposition{};
    // Checked first because getline gives the same last line with or without its newline.
    if (text.empty() || text.back() != '\n') {
        bad = "(the text does not end in a newline)";
        return false;
    }
    Reader reader{out, ""};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string why = line.empty()     ? "an empty line"
                                : line[0] == '#' ? reader.comment(line)
                                                 : reader.sample(line);
        if (!why.empty()) {
            bad = why + ": " + line;
            return false;
        }
    }
    return true;
}

const std::vector<PrometheusSample>& samplesOf(const PrometheusExposition& exposition,
                                               const std::string& family) {
    // Static, so the reference returned for a missing family stays valid; one to a found family
    // lives only as long as the exposition.
    static const std::vector<PrometheusSample> none;
    const auto it = exposition.families.find(family);
    return it == exposition.families.end() ? none : it->second.samples;
}

bool isValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned long code = 0;
        unsigned long least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, code = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, code = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC,
            // which is above its least of 0x800.
            code = code << 6 | (c & 0x3F);
        }
        // least refuses overlong forms: C0 80 decodes to 0, below 0x80. The other bounds refuse
        // codes past the end of Unicode and surrogates, such as ED A0 80, which decodes to 0xD800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}
