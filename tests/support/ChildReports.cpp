#include "tests/support/ChildReports.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/TempDir.h"

namespace Ombrix::Test {

ChildReports::ChildReports() {
#if defined(__SANITIZE_ADDRESS__)
    _dir = std::make_unique<TempDir>();
    // This process read its options at its start: only the children write into the folder, each into report.<pid>.
    const char* former = std::getenv("ASAN_OPTIONS");
    std::string options = former && *former ? std::string(former) + ':' : std::string();
    options += "log_path=" + _dir->file("report");
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
}

ChildReports::~ChildReports() = default;

void ChildReports::print() const {
    if (!_dir) return;
    for (const auto& entry : std::filesystem::directory_iterator(_dir->path())) {
        std::cerr << "The sanitizer's report of a process that the tests started ("
                  << entry.path().filename().string() << "):\n"
                  << readFile(entry.path().string()) << std::endl;
    }
}

}  // namespace Ombrix::Test
