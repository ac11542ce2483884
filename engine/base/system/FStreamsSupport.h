#pragma once

#include <fstream>
#include <ios>
#include <string>

/// File streams opened on UTF-8 paths.
namespace Ombrix::FStreamsSupport {

/// Opens `stream` for reading on `utf8Path`, with `mode` plus input. The stream's state tells the outcome: cleared
/// on success, fail bit set when the file cannot be opened; nothing is thrown. Any thread.
void open(std::ifstream* stream, const std::string& utf8Path, std::ios_base::openmode mode = std::ios_base::in);
/// Opens `stream` for writing on `utf8Path`, with `mode` plus output; the outcome as for reading.
void open(std::ofstream* stream, const std::string& utf8Path, std::ios_base::openmode mode = std::ios_base::out);

}  // namespace Ombrix::FStreamsSupport
