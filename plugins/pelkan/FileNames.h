// File names of frames: patterns, sequences, and the safe replacement of a written file.
#pragma once

#include <optional>
#include <string>

namespace pelkan {

/// Whether the name holds a frame pattern: a run of '#' or a printf "%d" / "%0Nd".
bool hasFramePattern(const std::string& pattern);
/// The name of frame `frame`: each run of N '#' becomes the frame number padded to N digits, "%0Nd" likewise.
/// Negative frames keep their sign before the padding. A name without a pattern is returned as it is.
std::string frameFileName(const std::string& pattern, int frame);
/// The first and last frame of the files on disk that match the pattern, or none.
std::optional<std::pair<int, int>> scanSequence(const std::string& pattern);
/// The lower-case text after the last dot of the file name (not of its folders); empty when there is none.
std::string extensionOf(const std::string& path);
bool fileExists(const std::string& path);
/// The path with the file's modification time and size: it changes when the file is written again.
std::string fileStamp(const std::string& path);

/// Writes a file beside its target and moves it into place only when the writing succeeded, so that the target
/// never holds a partial file, even after a power cut. Creates the target's folder. The temporary file keeps the target's extension.
class FileReplacement {
public:
    /// Throws std::runtime_error naming the target and its folder when the folder cannot be created.
    explicit FileReplacement(const std::string& target);
    /// Removes the temporary file unless commit() ran.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::string& temporaryPath() const { return temp_; }
    const std::string& target() const { return target_; }
    /// Syncs the temporary file to the disk, renames it over the target and syncs the folder. Throws
    /// std::runtime_error naming the target when the file cannot be synced or renamed.
    void commit();

private:
    std::string target_, temp_;
    bool committed_ = false;
};

}  // namespace pelkan
