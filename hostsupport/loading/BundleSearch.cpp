#include "hostsupport/loading/BundleSearch.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace OFX::Host {
namespace {

constexpr std::string_view kBundleMark = ".ofx.bundle";
constexpr std::string_view kBundleSuffix = ".bundle";
constexpr char kBinaryFolder[] = "/Contents/Linux-x86-64/";

class Searcher {
public:
    void scanDirectory(const std::string& directory) {
        std::error_code error;
        std::filesystem::directory_iterator entry(directory, error);
        if (error || !firstVisit(directory)) return;
        result.directories.push_back(directory);

        // Sorted, so that the same copy of a plug-in wins on every machine of a farm.
        std::set<std::string> names;
        for (; !error && entry != end(entry); entry.increment(error)) names.insert(entry->path().filename());
        for (const std::string& name : names) visit(directory + '/' + name, name);
    }

    BundleSearch result;

private:
    void visit(const std::string& path, const std::string& name) {
        if (name.find(kBundleMark) != std::string::npos) {
            const std::string bareName = name.substr(0, name.size() - kBundleSuffix.size());
            if (firstVisit(path)) result.bundles.push_back({path, path + kBinaryFolder + bareName});
        } else if (name.front() != '@' && name.back() != '.') {
            scanDirectory(path);
        }
    }

    bool firstVisit(const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && _visited.emplace(status.st_dev, status.st_ino).second;
    }

    std::set<std::pair<dev_t, ino_t>> _visited;
};

bool liesUnder(std::string_view path, std::string_view directory) {
    if (directory.empty()) return false;
    directory = directory.substr(0, directory.find_last_not_of('/') + 1);
    return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
           path[directory.size()] == '/';
}

}  // namespace

std::list<std::string> splitSearchPath(std::string_view text) {
    std::list<std::string> entries;
    while (!text.empty()) {
        const size_t separator = text.find_first_of(":;");
        entries.emplace_back(text.substr(0, separator));
        text.remove_prefix(separator == std::string_view::npos ? text.size() : separator + 1);
    }
    return entries;
}

BundleSearch findBundles(const std::list<std::string>& searchPath) {
    Searcher searcher;
    for (const std::string& directory : searchPath) searcher.scanDirectory(directory);
    return std::move(searcher.result);
}

int searchPathPosition(const std::string& bundlePath, const std::list<std::string>& searchPath) {
    int position = -1;
    int index = 0;
    for (const std::string& directory : searchPath) {
        if (liesUnder(bundlePath, directory)) position = index;
        ++index;
    }
    return position;
}

}  // namespace OFX::Host
