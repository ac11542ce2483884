/*
 * Cuts a file name into directory, bare name, extension and alternating runs of digits and text,
 * then compares and rewrites names run by run. The constructor does all the cutting and the other
 * methods only read its results. Digit runs are addressed by one index, which must mean the same
 * run in lookups, comparisons and pattern generation, so each loop counts digit runs from the left
 * and skips text.
 */
#include "engine/base/sequences/FileNameContent.h"

#include <algorithm>
#include <charconv>

#include "engine/base/text/StrUtils.h"

namespace Ombrix::FileSequences {
namespace {

// Neighbouring runs differ in kind, and joined in order they give the name back: "v2_0010.exr"
// becomes "v", "2", "_", "0010", ".exr".
std::vector<FileNameRun> cutIntoRuns(std::string_view name) {
    std::vector<FileNameRun> runs;
    for (const char c : name) {
        const FileNameRunKindEnum kind = StrUtils::isDigit(c) ? eFileNameRunDigits : eFileNameRunText;
        if (runs.empty() || runs.back().kind != kind) runs.push_back({{}, kind});
        runs.back().text += c;
    }
    return runs;
}

int countNumbers(const std::vector<FileNameRun>& runs) {
    return static_cast<int>(
        std::count_if(runs.begin(), runs.end(), [](const FileNameRun& run) { return run.kind == eFileNameRunDigits; }));
}

/// The name with each digit run replaced by what `replace` gives for its index and text.
template <typename Replace>
std::string replaceNumbers(const std::vector<FileNameRun>& runs, Replace replace) {
    std::string name;
    int index = 0;
    for (const FileNameRun& run : runs) name += run.kind == eFileNameRunDigits ? replace(index++, run.text) : run.text;
    return name;
}

std::string hashes(int count) {
    return std::string(static_cast<std::size_t>(std::max(0, count)), '#');
}

bool isPadded(const std::string& digits) {
    return digits.size() > 1 && digits.front() == '0';
}

// Whether one hash count can name both numbers. "9" and "10" can, as neither is padded, and so can
// "01" after "100", since two hashes also take a longer number without a leading zero. "01" after
// "1" cannot, nor can numbers of another width after a padded first one.
bool canShareAPattern(const std::string& candidate, const std::string& first) {
    if (candidate.size() == first.size()) return true;
    return !isPadded(first) && (!isPadded(candidate) || first.size() > candidate.size());
}

}  // namespace

std::string removePath(std::string& fileName) {
    std::size_t separator = fileName.rfind('/');
    if (separator == std::string::npos) separator = fileName.rfind('\\');
    if (separator == std::string::npos) return {};
    std::string path = fileName.substr(0, separator + 1);
    fileName.erase(0, separator + 1);
    return path;
}

std::string removeFileExtension(std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = fileName.substr(dot + 1);
    fileName.resize(dot);
    return extension;
}

// `from_chars` would accept a minus sign and stop quietly at a letter, so pass digits only.
std::optional<int> parseNumber(std::string_view digits) {
    int value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) return std::nullopt;
    return value;
}

// The order of the fields in the class matters here: `removePath` shortens `_name` while `_path`
// is being set, and `_runs` has to be cut after that, from the bare name.
FileNameContent::FileNameContent(std::string absoluteFileName)
    : _givenName(std::move(absoluteFileName)), _name(_givenName), _path(removePath(_name)), _runs(cutIntoRuns(_name)) {
    std::string stem = _name;
    _extension = removeFileExtension(stem);
}

// Without digit runs the index is -1, `digits` stays empty and the result is 0. "0010" gives 2,
// and "000" gives 3.
int FileNameContent::getLeadingZeroes() const {
    std::string digits;
    getNumberByIndex(getPotentialFrameNumbersCount() - 1, &digits);
    return static_cast<int>(std::min(digits.find_first_not_of('0'), digits.size()));
}

int FileNameContent::getPotentialFrameNumbersCount() const {
    return countNumbers(_runs);
}

bool FileNameContent::getNumberByIndex(int index, std::string* number) const {
    for (const FileNameRun& run : _runs) {
        // The index counts down on digit runs only, because `&&` skips the decrement for text.
        if (run.kind == eFileNameRunDigits && index-- == 0) {
            *number = run.text;
            return true;
        }
    }
    return false;
}

// "img.0010.jp2" has two digit runs, less one in the extension, less 1: index 0. In "img.0010" the
// extension has no letters, so its number counts and the index is 0 again.
int FileNameContent::getFrameNumberIndex() const {
    const bool namesAFormat = std::any_of(_extension.begin(), _extension.end(), StrUtils::isLetter);
    return countNumbers(_runs) - (namesAFormat ? countNumbers(cutIntoRuns(_extension)) : 0) - 1;
}

std::string FileNameContent::getFilePattern(int hashCount) const {
    return replaceNumbers(_runs,
                          [&](int index, const std::string&) { return hashes(hashCount) + std::to_string(index); });
}

bool FileNameContent::matchesPattern(const FileNameContent& other, int* varyingIndex) const {
    if (_runs.size() != other._runs.size()) return false;
    *varyingIndex = -1;

    int varying = -1;
    int index = -1;
    for (std::size_t i = 0; i < _runs.size(); ++i) {
        const FileNameRun& mine = _runs[i];
        const FileNameRun& theirs = other._runs[i];
        // Counted before equal runs are skipped, so that "v2_0001" against "v2_0002" reports index
        // 1.
        if (mine.kind == eFileNameRunDigits) ++index;
        if (mine.text == theirs.text) continue;
        const bool areNumbers = mine.kind == eFileNameRunDigits && theirs.kind == eFileNameRunDigits;
        if (!areNumbers || varying >= 0 || !canShareAPattern(mine.text, theirs.text)) return false;
        varying = index;
    }
    *varyingIndex = varying;
    return varying >= 0;
}

void FileNameContent::generatePatternWithFrameNumberAtIndex(int index, int hashCount, std::string* pattern) const {
    *pattern = _path + replaceNumbers(_runs, [&](int i, const std::string& digits) {
                   return i == index ? hashes(hashCount) : digits;
               });
}

}  // namespace Ombrix::FileSequences
