#pragma once

#include <fstream>
#include <string>

/// Opens file streams on UTF-8 paths. The stream's state tells whether it worked.
namespace Ombrix::FStreamsSupport {

inline void open(std::ifstream* stream, const std::string& path, std::ios::openmode mode = std::ios::in) {
    stream->open(path, mode);
}

inline void open(std::ofstream* stream, const std::string& path, std::ios::openmode mode = std::ios::out) {
    stream->open(path, mode);
}

}  // namespace Ombrix::FStreamsSupport
