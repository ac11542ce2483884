/*
 * Claims a folder for one cache by holding a system lock on it, and falls back to a private folder
 * with a random suffix. The constructor first sweeps away private folders that nobody has locked,
 * and only then tries the shared one. Emptying a folder removes symbolic links found in it as
 * links, without touching what they point to.
 */
#include "engine/cache/CacheDirectory.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/cache/CacheFiles.h"

// Errors of the file system are not reported here: a cache that cannot use its folder keeps its entries in memory.

namespace Ombrix {
namespace {

namespace fs = std::filesystem;

// A folder that cannot be read gives no names. The list is finished before a caller deletes
// anything, so removals do not disturb the iteration.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        names.push_back(item->path().filename());
    }
    return names;
}

bool isRealFolder(const std::string& path) {
    std::error_code error;
    // symlink_status() looks at the link itself, so a link to a folder does not pass.
    return fs::is_directory(fs::symlink_status(path, error));
}

void removeAll(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

/// The system drops the lock when its process ends, however that happens.
FileDescriptor lockFolder(const std::string& folder) {
    // O_CLOEXEC keeps the descriptor out of programs started from this process, which could
    // otherwise hold the lock after it ends. LOCK_NB fails at once instead of waiting for the
    // holder.
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor && ::flock(descriptor.get(), LOCK_EX | LOCK_NB) == 0) return descriptor;
    return {};
}

/// Removes the private folders of processes that were killed.
void removeAbandonedFolders(const std::string& location, const std::string& prefix) {
    for (const std::string& name : namesIn(location)) {
        const std::string folder = location + '/' + name;
        if (name.rfind(prefix, 0) != 0 || !isRealFolder(folder)) continue;
        // Each open of the folder locks separately, so this also fails for a folder that another
        // cache of the same process is using. The lock is held until the removal is done.
        if (const FileDescriptor lock = lockFolder(folder)) removeAll(folder);
    }
}

}  // namespace

CacheDirectory::CacheDirectory(const std::string& location, const std::string& name, bool tiled, bool wantShared)
    : _tiled(tiled) {
    if (location.empty()) return;
    std::error_code error;
    const std::string shared = location + '/' + name;
    fs::create_directories(wantShared ? shared : location, error);

    const std::string privatePrefix = name + ".private-";
    removeAbandonedFolders(location, privatePrefix);
    // A shared folder is taken as it is, with the files of earlier runs still in it.
    _isShared = wantShared && tryToLock(shared);
    if (_isShared) return;

    // Another process may take a new folder for abandoned just before it is locked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // mkdtemp() overwrites the X's in place, so each attempt needs a fresh string.
        std::string folder = location + '/' + privatePrefix + "XXXXXX";
        if (::mkdtemp(folder.data()) && tryToLock(folder)) break;
    }
    // Makes the subfolders of the new private folder, and does nothing when all three attempts
    // failed.
    cleanUpCacheDiskStructure();
}

CacheDirectory::~CacheDirectory() {
    // The members outlive this body, so the folder is still locked while it is removed.
    if (!_isShared && !_path.empty()) removeAll(_path);
}

bool CacheDirectory::tryToLock(const std::string& folder) {
    std::error_code error;
    _lock = lockFolder(folder);
    // canonical() gives an empty path on an error, so a folder that vanished after it was opened
    // counts as a failure.
    if (_lock) _path = fs::canonical(folder, error);
    return !_path.empty();
}

std::string CacheDirectory::getRestoreFilePath() const {
    return _path + '/' + kRestoreFileName;
}

bool CacheDirectory::checkForCacheDiskStructure() const {
    std::error_code error;
    if (!fs::is_regular_file(getRestoreFilePath(), error)) return false;
    const std::vector<std::string>& folders = entryFolderNames();
    // A tiled cache has no subfolders to look for.
    return _tiled || std::all_of(folders.begin(), folders.end(),
                                 [this](const std::string& name) { return isRealFolder(_path + '/' + name); });
}

void CacheDirectory::cleanUpCacheDiskStructure() const {
    if (_path.empty()) return;
    removeCacheFilesExcept(_path, _tiled, {});
    if (_tiled) return;
    std::error_code error;
    for (const std::string& name : entryFolderNames()) fs::create_directory(_path + '/' + name, error);
}

void removeCacheFilesExcept(const std::string& directory, bool tiled, const std::set<std::string>& kept) {
    // With an empty name, the paths below would start at the root of the file system.
    if (directory.empty()) return;
    const auto removeUnlessKept = [&](const std::string& name) {
        if (kept.count(name) == 0) removeAll(directory + '/' + name);
    };
    const std::vector<std::string>& folders = entryFolderNames();
    for (const std::string& name : namesIn(directory)) {
        const std::string path = directory + '/' + name;
        // The binary search relies on entryFolderNames() being sorted. A link or file with the
        // name of a subfolder takes the other branch and is removed unless kept.
        if (!tiled && std::binary_search(folders.begin(), folders.end(), name) && isRealFolder(path)) {
            // `kept` has such a file under its folder and name joined by a slash, and the
            // subfolder itself stays.
            for (const std::string& file : namesIn(path)) removeUnlessKept(name + '/' + file);
        } else {
            removeUnlessKept(name);
        }
    }
}

}  // namespace Ombrix
