#pragma once

#include <string>

namespace Ombrix::Test {

/// A fresh folder, removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The absolute path, with no trailing slash.
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + '/' + name; }

    /// Writes `contents` to `name`, creating its folders, and returns the file's path.
    std::string write(const std::string& name, const std::string& contents = {}) const;

private:
    std::string _path;
};

/// The whole file. Throws when it cannot be opened.
std::string readFile(const std::string& path);

}  // namespace Ombrix::Test
