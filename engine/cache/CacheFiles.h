#pragma once

// The names of the files in a cache's folder.

#include <cstdint>
#include <string>
#include <vector>

namespace Ombrix {

constexpr char kRestoreFileName[] = "restoreFile.oxc";

/// "00" to "ff", the subfolders of a cache that keeps one file per entry.
const std::vector<std::string>& entryFolderNames();

/// Below the cache's folder: "3a/7f0c.oxc" for attempt 0, then "3a/7f0c_0.oxc", "3a/7f0c_1.oxc" and so on.
std::string entryFileName(std::uint64_t hash, unsigned attempt);

std::string partFileName(unsigned number);

/// Whether `name` is one that a cache of this kind gives to a file of pixels. It then cannot lead out of the folder.
bool isPixelFileName(const std::string& name, bool tiled);

}  // namespace Ombrix
