/*
 * Joins the arguments in order; an empty list gives an empty string.
 */
#include "support/args_text.h"

std::string argsText(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "] ";
    return s;
}
