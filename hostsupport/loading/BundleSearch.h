#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace OFX::Host {

struct Bundle {
    std::string path;
    std::string binaryPath;  ///< where its binary belongs; the file may be missing
};

struct BundleSearch {
    std::vector<Bundle> bundles;
    std::vector<std::string> directories;  ///< every folder that was listed, in that order
};

/// Cuts a list of folders at each ':' and ';'.
std::list<std::string> splitSearchPath(std::string_view text);

/// Finds the bundles at any depth under each entry. However links lead to it, a folder is visited once.
BundleSearch findBundles(const std::list<std::string>& searchPath);

/// The index of the last entry that the bundle lies under, or -1.
int searchPathPosition(const std::string& bundlePath, const std::list<std::string>& searchPath);

}  // namespace OFX::Host
