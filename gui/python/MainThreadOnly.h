#pragma once

#include <stdexcept>
#include <string>

#include "engine/base/threading/MainThread.h"

namespace Scripting {

/// The window's widgets, panes, viewers, graphs and menus belong to the main thread, which runs the program's own
/// scripts. A call from a thread that a script started would make widgets that no event loop serves, or change them
/// while the main thread draws them: it is refused with a std::runtime_error that names the call ("PyViewer.seek"),
/// which the script gets as a RuntimeError.
inline void requireMainThread(const char* type, const char* operation) {
    if (!Ombrix::isMainThread()) {
        throw std::runtime_error(std::string(type) + '.' + operation +
                                 "() works on the window and can only be called from the main thread.");
    }
}

}  // namespace Scripting
