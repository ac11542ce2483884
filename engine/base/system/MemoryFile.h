#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "engine/base/system/FileDescriptor.h"

namespace Ombrix {

/// A whole file mapped into memory, shared and writable. Failures throw `std::runtime_error`. The owner does the
/// locking.
class MemoryFile {
public:
    enum FileOpenModeEnum {
        eFileOpenModeCreateNew,
        eFileOpenModeOpenExisting,
        eFileOpenModeOpenOrCreate,
        eFileOpenModeTruncateExisting,
        eFileOpenModeCreateOrTruncate,
    };

    enum FlushTypeEnum {
        eFlushTypeSync,
        eFlushTypeAsync,
        eFlushTypeInvalidate,
    };

    MemoryFile() = default;
    MemoryFile(const std::string& path, FileOpenModeEnum mode);
    MemoryFile(const std::string& path, std::size_t size, FileOpenModeEnum mode);
    /// The file stays on disk.
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// Does nothing when the object already has a path.
    void open(const std::string& path, FileOpenModeEnum mode);

    /// Null while nothing is mapped, as for an empty file or after a failed `resize`.
    char* data() const { return _data; }
    std::size_t size() const { return _size; }
    const std::string& path() const { return _path; }

    /// Keeps the contents that fit and adds zeros; `data()` may move. The disk space is reserved at once, so a full
    /// disk is an exception here rather than a signal at a later write.
    void resize(std::size_t size);

    /// A null `address` means the whole mapping.
    bool flush(FlushTypeEnum type, void* address = nullptr, std::size_t length = 0);

    /// Closes and deletes the file.
    void remove();

private:
    void map(std::size_t size, const char* failure);
    void unmap();
    [[noreturn]] void fail(const char* what, int error) const;

    std::string _path;
    FileDescriptor _file;
    char* _data = nullptr;
    std::size_t _size = 0;
};

/// Backs `length` bytes of an open file from `offset` with disk blocks, growing the file when they lie past its end, so
/// that writing them through a mapping cannot raise SIGBUS once the disk is full. The bytes must hold nothing yet:
/// where the file system cannot reserve blocks, they are written with zeros instead. Returns 0 or an errno value,
/// ENOSPC for a full disk.
int reserveFileSpace(int descriptor, off_t offset, off_t length);

/// What `reserveFileSpace` asks first to reserve blocks, in the manner of `posix_fallocate`: 0 or an errno value, with
/// EOPNOTSUPP or EINVAL where the file system cannot reserve.
using BlockReserver = int (*)(int descriptor, off_t offset, off_t length);
/// Puts `reserver` in the place of `posix_fallocate` (null puts that back) and returns the one it replaces. For tests
/// of file systems that cannot reserve blocks, which the C library hides by writing them itself.
BlockReserver setBlockReserver(BlockReserver reserver);

}  // namespace Ombrix
