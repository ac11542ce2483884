/*
 * Writes new contents under a temporary name and moves them over the destination with a rename.
 * The constructor settles the real destination and creates the temporary file, which is then
 * filled through `write` or its path, and `commit` must come last. If any step throws, the
 * destructor removes the temporary file.
 */
#include "engine/base/system/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/base/system/FileDescriptor.h"

namespace Ombrix {
namespace {

namespace fs = std::filesystem;

// The default argument is evaluated at each call, so `fail` has to follow the failing call
// directly, before anything else can change `errno`.
[[noreturn]] void fail(const std::string& path, int error = errno) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), "Could not write " + path);
}

/// Also follows a link whose target does not exist yet.
fs::path followLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;
    fs::path followed = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code notALink;
        const fs::path target = fs::read_symlink(followed, notALink);
        // Reading fails for an ordinary file and for a missing one alike, and either is the
        // destination.
        if (notALink) return followed;
        // A relative target counts from the link's own folder; an absolute one replaces the whole
        // path.
        followed = followed.parent_path() / target;
    }
    fail(path, ELOOP);
}

// A rename works only within one file system, hence the same folder. `O_EXCL` refuses a name that
// exists, and another number is then tried.
std::string createFileBeside(const fs::path& path) {
    std::random_device random;
    for (;;) {
        const fs::path candidate =
            path.parent_path() / (".tmp-" + std::to_string(random()) + path.extension().string());
        if (FileDescriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))) return candidate;
        if (errno != EEXIST) fail(path);
    }
}

bool syncToDisk(const fs::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // `EINVAL` from `fsync` means that the object does not support syncing, which is not treated
    // as a failure.
    return file && (::fsync(file.get()) == 0 || errno == EINVAL);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : _path(followLinks(path)) {
    // The rename needs rights on the folder only, so without this check it would replace a
    // write-protected file. A missing file is fine.
    if (::access(_path.c_str(), W_OK) != 0 && errno != ENOENT) fail(_path);
    // Renaming over a device or a pipe would remove it.
    if (std::error_code unknown; fs::is_other(_path, unknown)) fail(_path, EINVAL);
    // Comes last because the destructor does not run when a constructor throws.
    _temporaryPath = createFileBeside(_path);
}

AtomicFile::~AtomicFile() {
    if (!_isCommitted) ::unlink(_temporaryPath.c_str());
}

void AtomicFile::write(const std::function<void(std::ostream&)>& writeContents) {
    // Keeps an old error from being reported if the stream fails without setting one.
    errno = 0;
    std::ofstream stream(_temporaryPath, std::ios::binary);
    if (stream) writeContents(stream);
    // Closing flushes the buffer, so a full disk may show only here; the check has to come after
    // it.
    stream.close();
    if (!stream) fail(_path);
}

void AtomicFile::commit() {
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (!syncToDisk(_temporaryPath)) fail(_path);
    // Some network file systems have no permissions to keep, or cannot sync a folder: the contents still count.
    if (struct stat old; ::stat(_path.c_str(), &old) == 0) ::chmod(_temporaryPath.c_str(), old.st_mode & 0777);
    if (::rename(_temporaryPath.c_str(), _path.c_str()) != 0) fail(_path);
    _isCommitted = true;
    // Makes the rename itself last through a crash. By now the file is in place, so the result is
    // ignored.
    syncToDisk(fs::path(_path).replace_filename("."));
}

void replaceFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& writeContents) {
    AtomicFile file(path);
    file.write(writeContents);
    file.commit();
}

void replaceFileAtomically(const std::string& path, std::string_view contents) {
    replaceFileAtomically(path, [contents](std::ostream& stream) { stream << contents; });
}

}  // namespace Ombrix
