#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Ombrix {

/// Replaces a file so that a reader, or a crash, sees either the whole old file or the whole new one. The new one
/// is written beside the old, synced and renamed over it. Permissions are kept and symbolic links are followed.
/// Failures throw `std::system_error` and leave the old file as it was.
class AtomicFile {
public:
    /// Creates the empty temporary file. Fails when `path` exists and may not be written.
    explicit AtomicFile(const std::string& path);
    /// Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Where to write, and check, the new contents. It ends with the destination's extension.
    const std::string& temporaryPath() const { return _temporaryPath; }

    /// Fills the temporary file through a binary stream. What `writeContents` throws passes through.
    void write(const std::function<void(std::ostream&)>& writeContents);

    void commit();

private:
    std::string _path;
    std::string _temporaryPath;
    bool _isCommitted = false;
};

/// An `AtomicFile` written and committed in one step.
void replaceFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& writeContents);
void replaceFileAtomically(const std::string& path, std::string_view contents);

}  // namespace Ombrix
