#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/base/sequences/FileNameContent.h"

namespace Ombrix::FileSequences {

/// The files of one image sequence, collected as they are found.
class SequenceFromFiles {
public:
    explicit SequenceFromFiles(bool sizeEstimationEnabled = false);
    SequenceFromFiles(const FileNameContent& firstFile, bool sizeEstimationEnabled);

    /// An empty sequence takes any file, as frame -1 when it has no frame number. After that, only new frames of the
    /// same name are taken, and with `checkPath` only from the same directory.
    bool tryInsertFile(const FileNameContent& file, bool checkPath = true);

    bool contains(const std::string& absoluteFileName) const;
    bool empty() const { return _frames.empty(); }
    int count() const { return static_cast<int>(_frames.size()); }
    bool isSingleFile() const { return _frames.size() == 1; }

    // An empty sequence spans the whole range of an int.
    int getFirstFrame() const;
    int getLastFrame() const;

    const std::map<int, FileNameContent>& getFrameIndexes() const { return _frames; }
    /// In bytes.
    std::uint64_t getEstimatedTotalSize() const { return _estimatedTotalSize; }
    std::string fileExtension() const;
    std::string getPath() const;

    /// The pattern that names every file, with the directory; for a single file, its name.
    std::string generateValidSequencePattern() const;
    /// Such as "img.####.exr 1-100".
    std::string generateUserFriendlySequencePattern() const;
    std::string generateUserFriendlySequencePatternFromValidPattern(const std::string& pattern) const;

private:
    const FileNameContent& firstFile() const { return _frames.begin()->second; }
    bool continuesWith(const FileNameContent& file, bool checkPath) const;

    std::map<int, FileNameContent> _frames;
    int _frameRunIndex = -1;
    int _hashCount = 0;
    bool _sizeEstimationEnabled;
    std::uint64_t _estimatedTotalSize = 0;
};

}  // namespace Ombrix::FileSequences
