#include "engine/python/ScriptNames.h"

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
        if (isDigit && result.empty()) result += 'p';
        if (isSpace) {
            result += '_';
        } else if (isDigit || isLetter || c == '_' || (keepDots && c == '.')) {
            result += c;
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

}  // namespace Ombrix::Python
