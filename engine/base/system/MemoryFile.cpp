#include "engine/base/system/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace Ombrix {
namespace {

// Indexed by the enumerations.
constexpr int kOpenFlags[] = {O_CREAT | O_EXCL, 0, O_CREAT, O_TRUNC, O_CREAT | O_TRUNC};
constexpr int kFlushFlags[] = {MS_SYNC, MS_ASYNC, MS_INVALIDATE};

/// Writes zeros over bytes that hold nothing yet, which gives them disk blocks where they cannot be reserved.
int writeZeros(int descriptor, off_t offset, off_t length) {
    static const char kZeros[1 << 16] = {};
    while (length > 0) {
        const ssize_t written = ::pwrite(descriptor, kZeros, std::min<off_t>(length, sizeof kZeros), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        offset += written;
        length -= written;
    }
    return 0;
}

/// Gives the file exactly `size` bytes, all backed by disk blocks. Returns an errno value, or 0.
int setReservedSize(int descriptor, off_t size) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return errno;
    // Reserving comes first, so that a failure never leaves a sparse file of the full size; what was reserved before
    // the disk filled is given back.
    if (size > status.st_size) {
        if (const int error = reserveFileSpace(descriptor, status.st_size, size - status.st_size)) {
            [[maybe_unused]] const int ignored = ::ftruncate(descriptor, status.st_size);
            return error;
        }
    }
    return ::ftruncate(descriptor, size) == 0 ? 0 : errno;
}

std::atomic<BlockReserver> gReserver{&::posix_fallocate};

}  // namespace

BlockReserver setBlockReserver(BlockReserver reserver) {
    return gReserver.exchange(reserver ? reserver : &::posix_fallocate);
}

int reserveFileSpace(int descriptor, off_t offset, off_t length) {
    if (length <= 0) return 0;
    int error = 0;
    do {
        error = gReserver.load()(descriptor, offset, length);
    } while (error == EINTR);
    // A file system that cannot reserve says so with one of these; its blocks are then made by writing them.
    if (error == EOPNOTSUPP || error == EINVAL) return writeZeros(descriptor, offset, length);
    return error;
}

MemoryFile::MemoryFile(const std::string& path, FileOpenModeEnum mode) {
    open(path, mode);
}

MemoryFile::MemoryFile(const std::string& path, std::size_t size, FileOpenModeEnum mode) : MemoryFile(path, mode) {
    resize(size);
}

MemoryFile::~MemoryFile() {
    try {
        unmap();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    }
}

void MemoryFile::open(const std::string& path, FileOpenModeEnum mode) {
    if (!_path.empty()) return;
    _path = path;
    if (mode >= std::size(kOpenFlags)) return;

    _file = FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC | kOpenFlags[mode], 0644));
    if (!_file) fail("open", errno);
    struct stat status;
    if (::fstat(_file.get(), &status) != 0) fail("get file info", errno);
    if (status.st_size > 0) map(static_cast<std::size_t>(status.st_size), "create mapping for");
}

void MemoryFile::resize(std::size_t size) {
    unmap();
    if (const int error = setReservedSize(_file.get(), static_cast<off_t>(size))) fail("truncate the file", error);
    map(size, "create mapping of");
}

bool MemoryFile::flush(FlushTypeEnum type, void* address, std::size_t length) {
    if (type >= std::size(kFlushFlags)) return false;
    return ::msync(address ? address : _data, address ? length : _size, kFlushFlags[type]) == 0;
}

void MemoryFile::remove() {
    if (_path.empty()) return;
    unmap();
    _file = {};
    ::unlink(_path.c_str());
    _path.clear();
}

void MemoryFile::map(std::size_t size, const char* failure) {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, _file.get(), 0);
    if (address == MAP_FAILED) fail(failure, errno);
    _data = static_cast<char*>(address);
    _size = size;
}

void MemoryFile::unmap() {
    if (_data && ::munmap(_data, _size) != 0) fail("unmap", errno);
    _data = nullptr;
    _size = 0;
}

void MemoryFile::fail(const char* what, int error) const {
    throw std::runtime_error(std::string("MemoryFile EXC : Failed to ") + what + " \"" + _path +
                             "\": " + std::generic_category().message(error) + " (" + std::to_string(error) + ')');
}

}  // namespace Ombrix
