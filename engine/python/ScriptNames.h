#pragma once

#include <string>

namespace Ombrix::Python {

/// The name as an identifier: white space becomes "_", a leading digit gets "p" before it, "from" and "lambda" become
/// "pFrom" and "pLambda", and everything but ASCII letters, digits and "_" is dropped. The result may be empty.
std::string makeNameScriptFriendly(const std::string& name);

/// The same, but dots stay.
std::string makeNameScriptFriendlyWithDots(const std::string& name);

}  // namespace Ombrix::Python
