#include "engine/ofx/host/PluginMessage.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Ombrix {

std::string formatPluginMessage(const char* format, va_list args) {
    if (!format) return {};
    std::vector<char> buffer(2 * std::strlen(format) + 50);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (length < 0) return format;
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(static_cast<size_t>(length) + 1);
    }
}

}  // namespace Ombrix
