#pragma once

#include <string>

namespace Ombrix::Python {

/// The name as an identifier: white space becomes "_", a leading digit gets "p" before it, "from" and "lambda" become
/// "pFrom" and "pLambda", and everything but ASCII letters, digits and "_" is dropped. The result may be empty.
std::string makeNameScriptFriendly(const std::string& name);

/// The same, but dots stay.
std::string makeNameScriptFriendlyWithDots(const std::string& name);

/// Whether Python 3.11 keeps the word for itself ("class", "None", ...): it cannot follow a dot as an attribute.
bool isPythonKeyword(const std::string& word);

}  // namespace Ombrix::Python
