/*
 * Manages one entry's file through its life: created under a free name, mapped while in use,
 * closed with a checksum, and mapped again only if size and checksum still agree. Having a mapping
 * is what makes the file open; size and checksum outlast it.
 */
#include "engine/cache/EntryFile.h"

#include <fcntl.h>

#include <system_error>

#include "engine/base/system/FileDescriptor.h"
#include "engine/base/system/MemoryFile.h"
#include "engine/cache/CacheFiles.h"
#include "engine/cache/Checksum.h"

namespace Ombrix {

std::unique_ptr<EntryFile> EntryFile::create(const std::string& directory, std::uint64_t hash, std::size_t bytes) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path = directory + '/' + entryFileName(hash, attempt);
        // O_EXCL makes claiming a name atomic: a name that exists fails with EEXIST and the next
        // attempt is tried.
        const FileDescriptor created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (created) {
            // The object owns the file from here, so if grow() throws, its destructor deletes the
            // file.
            auto file = std::make_unique<EntryFile>(path, 0, 0);
            file->grow(bytes);
            return file;
        }
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), path);
    }
}

EntryFile::EntryFile(std::string path, std::size_t bytes, std::uint64_t checksum)
    : _path(std::move(path)), _bytes(bytes), _checksum(checksum) {}

EntryFile::~EntryFile() {
    if (!_isKept) ::unlink(_path.c_str());
}

unsigned char* EntryFile::data() const {
    return _mapping ? reinterpret_cast<unsigned char*>(_mapping->data()) : nullptr;
}

void EntryFile::grow(std::size_t bytes) {
    if (!_mapping) _mapping = std::make_unique<MemoryFile>(_path, MemoryFile::eFileOpenModeOpenExisting);
    _mapping->resize(bytes);
    _bytes = bytes;
}

bool EntryFile::close() {
    if (!_mapping) return true;
    // Must come before the mapping is dropped, since data() is null afterwards.
    _checksum = checksumOf(data(), _bytes);
    const bool flushed = _mapping->flush(MemoryFile::eFlushTypeAsync, nullptr, 0);
    _mapping.reset();
    return flushed;
}

bool EntryFile::reopen() {
    if (_mapping) return true;
    try {
        auto mapping = std::make_unique<MemoryFile>(_path, MemoryFile::eFileOpenModeOpenExisting);
        // The size is compared first, so that the checksum never reads beyond a file that has
        // become shorter.
        if (mapping->size() != _bytes || checksumOf(mapping->data(), _bytes) != _checksum) return false;
        _mapping = std::move(mapping);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace Ombrix
