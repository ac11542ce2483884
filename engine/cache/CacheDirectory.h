#pragma once

#include <set>
#include <string>

#include "engine/base/system/FileDescriptor.h"

namespace Ombrix {

/// The folder of one cache, locked against other processes for as long as this object lives.
class CacheDirectory {
public:
    /// Takes `location`/`name` when `wantShared` is set and no other process has it, and otherwise an empty
    /// private folder beside it, which goes with this object. The path is empty when neither can be made.
    CacheDirectory(const std::string& location, const std::string& name, bool tiled, bool wantShared);
    ~CacheDirectory();

    /// Canonical.
    const std::string& path() const { return _path; }
    std::string getRestoreFilePath() const;

    /// Whether this is the folder that other runs know, and so the place for a table of contents.
    bool isShared() const { return _isShared; }

    /// Whether the table of contents is there, and all the subfolders that the cache needs.
    bool checkForCacheDiskStructure() const;

    /// Leaves nothing but those subfolders, empty.
    void cleanUpCacheDiskStructure() const;

private:
    bool tryToLock(const std::string& folder);

    const bool _tiled;
    std::string _path;
    FileDescriptor _lock;
    bool _isShared = false;
};

/// Deletes everything in a cache's folder but its subfolders and the files `kept`, named relative to it.
void removeCacheFilesExcept(const std::string& directory, bool tiled, const std::set<std::string>& kept);

}  // namespace Ombrix
