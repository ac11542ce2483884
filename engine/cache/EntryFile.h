#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Ombrix {

class MemoryFile;

/// The file of one cache entry, mapped or closed. It is deleted with this object unless keep() was called.
class EntryFile {
public:
    /// Creates and maps a file under the first free name for `hash`. Throws std::runtime_error, leaving no file.
    static std::unique_ptr<EntryFile> create(const std::string& directory, std::uint64_t hash, std::size_t bytes);

    /// Takes over a file, closed, that should hold `bytes` bytes with this checksum.
    EntryFile(std::string path, std::size_t bytes, std::uint64_t checksum);
    ~EntryFile();

    const std::string& path() const { return _path; }
    std::size_t size() const { return _bytes; }
    /// Null while closed.
    unsigned char* data() const;
    /// Of the contents when the file was last closed.
    std::uint64_t checksum() const { return _checksum; }

    /// Leaves the file open and mapped over `bytes`. Throws std::runtime_error, after which it is of no use.
    void grow(std::size_t bytes);

    /// False when the write-back could not be started; the file is closed all the same.
    [[nodiscard]] bool close();

    /// False, with the file still closed, when it is missing or not as it was left.
    [[nodiscard]] bool reopen();

    void keep() { _isKept = true; }

private:
    const std::string _path;
    std::size_t _bytes;
    std::uint64_t _checksum;
    std::unique_ptr<MemoryFile> _mapping;
    bool _isKept = false;
};

}  // namespace Ombrix
