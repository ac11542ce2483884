#pragma once

#include <cstdarg>
#include <string>

namespace Ombrix {

/// A plug-in's printf-style message, expanded in full. A format that cannot be expanded (an encoding error, say)
/// gives the format text itself. `args` stays usable.
std::string formatPluginMessage(const char* format, va_list args);

}  // namespace Ombrix
