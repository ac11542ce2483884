/*
 * Gathers files into a map from frame number to name and describes the result as a pattern with
 * its frame ranges. The first file inserted decides which digit run holds the frame; each later
 * file must differ from a reference file in that run alone. The reference is the file with the
 * lowest frame at that moment, so it can change as files arrive. The hash count shrinks to the
 * shortest number seen, which lets one pattern name every file.
 */
#include "engine/base/sequences/SequenceFromFiles.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <vector>

namespace Ombrix::FileSequences {
namespace {

struct FrameRange {
    int first;
    int last;

    std::string bothEnds() const { return std::to_string(first) + '-' + std::to_string(last); }
};

// Relies on the map's ascending order: frames 1, 2, 3 and 7 become 1-3 and 7-7. Adding 1 to `last`
// cannot overflow, as no frame follows the largest int.
std::vector<FrameRange> consecutiveRanges(const std::map<int, FileNameContent>& frames) {
    std::vector<FrameRange> ranges;
    for (const auto& [frame, file] : frames) {
        if (ranges.empty() || ranges.back().last + 1 != frame) ranges.push_back({frame, frame});
        ranges.back().last = frame;
    }
    return ranges;
}

// A file that cannot be measured counts as nothing, so the total may be too low but insertion goes
// on.
std::uint64_t fileSizeOrZero(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

SequenceFromFiles::SequenceFromFiles(bool sizeEstimationEnabled) : _sizeEstimationEnabled(sizeEstimationEnabled) {}

SequenceFromFiles::SequenceFromFiles(const FileNameContent& firstFile, bool sizeEstimationEnabled)
    : SequenceFromFiles(sizeEstimationEnabled) {
    tryInsertFile(firstFile);
}

// Needs a sequence that is not empty, because it reads the reference file. Comparing the index
// keeps versions apart: after "v1_0001", the name "v2_0001" differs in run 0 while the frame is
// run 1. With no frame run the index is -1, which no match reports, so such a sequence stays at
// one file.
bool SequenceFromFiles::continuesWith(const FileNameContent& file, bool checkPath) const {
    if (checkPath && file.getPath() != firstFile().getPath()) return false;
    int varyingIndex = -1;
    return file.matchesPattern(firstFile(), &varyingIndex) && varyingIndex == _frameRunIndex;
}

bool SequenceFromFiles::tryInsertFile(const FileNameContent& file, bool checkPath) {
    const bool isFirst = empty();
    if (!isFirst && !continuesWith(file, checkPath)) return false;

    const int runIndex = isFirst ? file.getFrameNumberIndex() : _frameRunIndex;
    std::string digits;
    // With no such run `digits` stays empty and parses to nothing, just like a number too large
    // for an int. Only a first file may go on from there.
    file.getNumberByIndex(runIndex, &digits);
    const std::optional<int> frame = parseNumber(digits);
    if (!frame && !isFirst) return false;
    // Refuses a frame that is already taken. The fields below change only after this succeeds, so
    // a refused file leaves the sequence as it was.
    if (!_frames.try_emplace(frame.value_or(-1), file).second) return false;

    const int digitCount = static_cast<int>(digits.size());
    _frameRunIndex = frame ? runIndex : -1;
    // Hashes ask for at least that many digits: after "100" and "99" the count is 2, and "##"
    // names both.
    _hashCount = isFirst ? digitCount : std::min(_hashCount, digitCount);
    if (_sizeEstimationEnabled) _estimatedTotalSize += fileSizeOrZero(file.absoluteFileName());
    return true;
}

// Compares the names as they were given, character by character, so another spelling of the same
// path is not found.
bool SequenceFromFiles::contains(const std::string& absoluteFileName) const {
    return std::any_of(_frames.begin(), _frames.end(),
                       [&](const auto& frame) { return frame.second.absoluteFileName() == absoluteFileName; });
}

int SequenceFromFiles::getFirstFrame() const {
    return empty() ? std::numeric_limits<int>::min() : _frames.begin()->first;
}

int SequenceFromFiles::getLastFrame() const {
    return empty() ? std::numeric_limits<int>::max() : _frames.rbegin()->first;
}

std::string SequenceFromFiles::fileExtension() const {
    return empty() ? std::string() : firstFile().getExtension();
}

std::string SequenceFromFiles::getPath() const {
    return empty() ? std::string() : firstFile().getPath();
}

std::string SequenceFromFiles::generateValidSequencePattern() const {
    if (isSingleFile()) return firstFile().absoluteFileName();
    std::string pattern;
    if (!empty()) firstFile().generatePatternWithFrameNumberAtIndex(_frameRunIndex, _hashCount, &pattern);
    return pattern;
}

std::string SequenceFromFiles::generateUserFriendlySequencePattern() const {
    std::string pattern = generateValidSequencePattern();
    // Called for its effect on `pattern`; the directory it returns is not needed.
    removePath(pattern);
    return isSingleFile() ? pattern : generateUserFriendlySequencePatternFromValidPattern(pattern);
}

std::string SequenceFromFiles::generateUserFriendlySequencePatternFromValidPattern(const std::string& pattern) const {
    const std::vector<FrameRange> ranges = consecutiveRanges(_frames);
    // An unbroken run is written plainly, as in "img.#.exr 1-3". Frames 1, 2, 3 and 7 give a list
    // in brackets, with " / " between "1-3" and "7".
    if (ranges.size() == 1) return pattern + ' ' + ranges.front().bothEnds();

    std::string list;
    for (const FrameRange& range : ranges) {
        list += list.empty() ? " " : " / ";
        list += range.first == range.last ? std::to_string(range.first) : range.bothEnds();
    }
    return pattern + " ( " + list + " ) ";
}

}  // namespace Ombrix::FileSequences
