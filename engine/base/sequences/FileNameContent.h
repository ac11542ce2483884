#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ombrix::FileSequences {

/// Leaves the bare name in `fileName` and returns the directory with its final separator, or nothing.
/// A backslash separates only in a name without slashes.
std::string removePath(std::string& fileName);

/// Cuts `fileName` at its last dot and returns what followed the dot.
std::string removeFileExtension(std::string& fileName);

/// The value of a run of digits; nothing when it is empty or does not fit an int.
std::optional<int> parseNumber(std::string_view digits);

enum FileNameRunKindEnum {
    eFileNameRunText,
    eFileNameRunDigits,
};

struct FileNameRun {
    std::string text;
    FileNameRunKindEnum kind;
};

/// A file name cut into runs of digits and of other characters. Indexes count the digit runs only, from 0.
class FileNameContent {
public:
    explicit FileNameContent(std::string absoluteFileName);

    /// With its final separator.
    const std::string& getPath() const { return _path; }
    const std::string& fileName() const { return _name; }
    const std::string& absoluteFileName() const { return _givenName; }
    const std::string& getExtension() const { return _extension; }

    /// Of the last digit run.
    int getLeadingZeroes() const;
    int getPotentialFrameNumbersCount() const;
    bool getNumberByIndex(int index, std::string* number) const;

    /// The last digit run outside an extension that has letters (such as "jp2"); -1 when there is none.
    int getFrameNumberIndex() const;

    /// The bare name with each digit run replaced by `hashCount` hashes and its index.
    std::string getFilePattern(int hashCount) const;

    /// Whether this name differs from `other`, the first file of a sequence, in exactly one number, and with a
    /// padding that one pattern can give. `varyingIndex` receives that number's index, or -1.
    bool matchesPattern(const FileNameContent& other, int* varyingIndex) const;

    /// The path and the name, with one digit run replaced by `hashCount` hashes.
    void generatePatternWithFrameNumberAtIndex(int index, int hashCount, std::string* pattern) const;

private:
    std::string _givenName;
    std::string _name;
    std::string _path;
    std::string _extension;
    std::vector<FileNameRun> _runs;
};

}  // namespace Ombrix::FileSequences
