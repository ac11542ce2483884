/*
 * Turns frame patterns into file names and back, and replaces files whole. findRun locates the run
 * of a pattern, which frameFileName fills with a frame number and scanSequence matches against the
 * names in a folder. FileReplacement works out a temporary name beside the target; once the file
 * under that name is written, commit syncs it and renames it over the target, and without a commit
 * the destructor removes it.
 */
#include "plugins/pelkan/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace pelkan {

namespace fs = std::filesystem;

namespace {

/// Flushes the file or folder to the disk. A file system that cannot sync it (EINVAL) counts as synced.
bool syncToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // close may overwrite errno, which commit reads for its message.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// One run of a pattern: where it starts, how long it is, and its padding.
struct Run {
    size_t begin = std::string::npos, length = 0;
    int padding = 0;
};

// The last frame pattern of the file name part of the path.
Run findRun(const std::string& path) {
    // Only the name is searched, so a # in a folder is left alone. A later run replaces an earlier
    // one: in a#_b%04d.exr the run is %04d with padding 4. A % that does not lead to a d is plain
    // text.
    const size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    Run found;
    for (size_t i = nameStart; i < path.size(); ++i) {
        if (path[i] == '#') {
            size_t j = i;
            while (j < path.size() && path[j] == '#') ++j;
            found = {i, j - i, int(j - i)};
            i = j - 1;
        } else if (path[i] == '%') {
            size_t j = i + 1;
            int padding = 0;
            while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j])))
                padding = padding * 10 + (path[j++] - '0');
            if (j < path.size() && path[j] == 'd') {
                found = {i, j + 1 - i, padding};
                i = j;
            }
        }
    }
    return found;
}

std::string padded(int frame, int padding) {
    // Negated as long, because the lowest int has no positive counterpart in int. The sign does
    // not count towards the padding: -5 at padding 4 becomes -0005.
    std::string digits = std::to_string(frame < 0 ? -long(frame) : long(frame));
    if (int(digits.size()) < padding) digits.insert(0, size_t(padding) - digits.size(), '0');
    return frame < 0 ? "-" + digits : digits;
}

}  // namespace

bool hasFramePattern(const std::string& pattern) {
    return findRun(pattern).begin != std::string::npos;
}

std::string frameFileName(const std::string& pattern, int frame) {
    const Run run = findRun(pattern);
    if (run.begin == std::string::npos) return pattern;
    return pattern.substr(0, run.begin) + padded(frame, run.padding) + pattern.substr(run.begin + run.length);
}

std::optional<std::pair<int, int>> scanSequence(const std::string& pattern) {
    const Run run = findRun(pattern);
    if (run.begin == std::string::npos) {
        // A plain file counts as a sequence of the one frame 1.
        if (fileExists(pattern)) return std::make_pair(1, 1);
        return std::nullopt;
    }
    const fs::path full(pattern);
    const std::string folder = full.has_parent_path() ? full.parent_path().string() : ".";
    const size_t nameStart = pattern.size() - full.filename().string().size();
    const std::string prefix = pattern.substr(nameStart, run.begin - nameStart);
    const std::string suffix = pattern.substr(run.begin + run.length);
    std::optional<std::pair<int, int>> range;
    // With an error code, a folder that cannot be opened gives no entries instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // A name no longer than prefix and suffix together has no room for a number, and the two
        // could overlap in it.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        size_t start = digits[0] == '-' ? 1 : 0;
        // No int has more than ten digits, so longer runs are dropped, which also keeps stoll
        // within its range.
        if (start == digits.size() || digits.size() - start > 10) continue;
        bool numeric = true;
        for (size_t i = start; i < digits.size(); ++i)
            numeric &= std::isdigit(static_cast<unsigned char>(digits[i])) != 0;
        // With padding, the number must be written with exactly that padding, or longer without leading zeros.
        if (!numeric || (run.padding > 0 && int(digits.size() - start) < run.padding)) continue;
        // A number beyond the range of frames names no frame.
        const long long number = std::stoll(digits);
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) continue;
        const int frame = int(number);
        // Naming the frame again rejects other spellings: against shot.%02d.exr, shot.007.exr
        // reads as 7, whose name is shot.07.exr.
        if (frameFileName(full.filename().string(), frame) != name) continue;
        range = range ? std::make_pair(std::min(range->first, frame), std::max(range->second, frame))
                      : std::make_pair(frame, frame);
    }
    return range;
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string fileStamp(const std::string& path) {
    struct stat st;
    // When stat fails the stamp is the path alone; otherwise a new modification time or size
    // changes it.
    if (::stat(path.c_str(), &st) != 0) return path;
    return path + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '\n' +
           std::to_string(st.st_size);
}

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
    const fs::path path(target);
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw std::runtime_error("Cannot write " + target + ": cannot create the folder " +
                                     path.parent_path().string() + ": " + error.message());
    }
    static std::atomic<unsigned> counter{0};
    const std::string ext = path.extension().string();
    const std::string stem = path.filename().string().substr(0, path.filename().string().size() - ext.size());
    // The process id and the counter keep concurrent writers apart, and the extension stays last:
    // shot.0001.exr may become .shot.0001.writing-4242-0.exr. The name is placed in the target's
    // own folder because rename does not work across file systems.
    const std::string name =
        "." + stem + ".writing-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ext;
    temp_ = (path.has_parent_path() ? path.parent_path() / name : fs::path(name)).string();
}

FileReplacement::~FileReplacement() {
    if (!committed_) std::remove(temp_.c_str());
}

// The file must be fully written by now, since the sync does not reach data still in a program's
// own buffers. A failed sync stops the rename, so the target stays as it was, and the destructor
// then removes the temporary file.
void FileReplacement::commit() {
    // Without the sync, a power cut soon after the rename can leave the target empty.
    if (!syncToDisk(temp_) || std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw std::runtime_error("Cannot write " + target_ + ": " + std::strerror(errno));
    // Set before the folder sync, whose result is ignored, because the temporary name is gone
    // after the rename.
    committed_ = true;
    // The rename itself lasts once the folder is synced. Some file systems cannot sync a folder: the frame is whole.
    const fs::path folder = fs::path(target_).parent_path();
    syncToDisk(folder.empty() ? std::string(".") : folder.string());
}

}  // namespace pelkan
