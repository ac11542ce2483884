#include "engine/base/system/FStreamsSupport.h"

namespace Ombrix::FStreamsSupport {
namespace {

// Linux takes file names as bytes, so the UTF-8 path is used unchanged.
template <typename Stream>
void openOn(Stream* stream, const std::string& utf8Path, std::ios_base::openmode mode) {
    if (stream->rdbuf()->open(utf8Path, mode))
        stream->clear();
    else
        stream->setstate(std::ios_base::failbit);
}

}  // namespace

void open(std::ifstream* stream, const std::string& utf8Path, std::ios_base::openmode mode) {
    openOn(stream, utf8Path, mode | std::ios_base::in);
}

void open(std::ofstream* stream, const std::string& utf8Path, std::ios_base::openmode mode) {
    openOn(stream, utf8Path, mode | std::ios_base::out);
}

}  // namespace Ombrix::FStreamsSupport
