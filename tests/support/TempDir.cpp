/*
 * Makes scratch folders and handles their files byte for byte, throwing when an operation fails,
 * except removal.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Ombrix::Test {

namespace fs = std::filesystem;

TempDir::TempDir() : _path(fs::temp_directory_path() / "ombrix-test-XXXXXX") {
    // mkdtemp overwrites the six X in place, so _path then names the real folder.
    if (!mkdtemp(_path.data())) throw std::runtime_error("Cannot create " + _path);
}

TempDir::~TempDir() {
    // Taking an error code keeps remove_all from throwing file system errors out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    const fs::path target = file(name);
    fs::create_directories(target.parent_path());
    std::ofstream stream(target, std::ios::binary);
    // Flushing brings out write errors that buffering would otherwise hide.
    if (!(stream << contents).flush()) throw std::runtime_error("Cannot write " + target.string());
    return target;
}

std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("Cannot open " + path);
    return {std::istreambuf_iterator<char>(stream), {}};
}

}  // namespace Ombrix::Test
