/*
 * Turns free text into names that scripts can use, by one pass over the bytes followed by a check
 * against words that Python reserves. Both public variants share makeIdentifier and differ only in
 * whether dots survive. Different names can give the same result, so a caller that needs unique
 * names has to see to that itself.
 */
#include "engine/python/ScriptNames.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace Ombrix::Python {

namespace {

std::string makeIdentifier(const std::string& name, bool keepDots) {
    if (name == "from") return "pFrom";
    if (name == "lambda") return "pLambda";
    std::string result;
    for (const char c : name) {
        const bool isDigit = c >= '0' && c <= '9';
        const bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool isSpace = c == ' ' || (c >= '\t' && c <= '\r');
        // The test is on the result, not on the position in the name: in "-2x" the dash is dropped
        // first, so the digit still leads and the name becomes "p2x".
        if (isDigit && result.empty()) result += 'p';
        if (isSpace) {
            result += '_';
        } else if (isDigit || isLetter || c == '_' || (keepDots && c == '.')) {
            result += c;
        }
    }
    // Names that Python 3 keeps for itself cannot name a variable.
    for (const char* keyword : {"None", "True", "False", "async", "await"}) {
        // The capital follows the style of "pFrom": "async" becomes "pAsync", and "None" becomes
        // "pNone".
        if (result == keyword) {
            result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
            return "p" + result;
        }
    }
    return result;
}

}  // namespace

std::string makeNameScriptFriendly(const std::string& name) {
    return makeIdentifier(name, false);
}

std::string makeNameScriptFriendlyWithDots(const std::string& name) {
    return makeIdentifier(name, true);
}

bool isPythonKeyword(const std::string& word) {
    static const char* const keywords[] = {
        "False", "None",   "True",    "and",      "as",       "assert", "async", "await",  "break",
        "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally", "for",
        "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
        "or",    "pass",   "raise",   "return",   "try",      "while",  "with",   "yield"};
    return std::any_of(std::begin(keywords), std::end(keywords), [&](const char* k) { return word == k; });
}

}  // namespace Ombrix::Python
