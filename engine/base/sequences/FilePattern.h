#pragma once

// Patterns name the files of a sequence. A run of '#', "%d" or "%04d" stands for the frame number, with at least
// that many digits; "%v" and "%V" stand for the view's initial and name.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/sequences/FileNameContent.h"

namespace Ombrix::FileSequences {

/// Frame, then view, to file name. A pattern without a frame field gives frame -1, and without a view field view 0.
using FrameViewFileMap = std::map<int, std::map<int, std::string>>;

/// Adds those of the bare names `files` that match, in the pattern's directory. False only for an empty pattern.
bool filesListFromPattern_fast(const std::string& pattern, const std::vector<std::string>& files,
                               FrameViewFileMap* sequence);

/// The same for the files on disk. False too when the directory cannot be listed.
bool filesListFromPattern(const std::string& pattern, FrameViewFileMap* sequence);

/// The same again, but a pattern without a directory gives false instead of meaning the current one.
bool filesListFromPattern_slow(const std::string& pattern, FrameViewFileMap* sequence);

/// The files of one view, or of all for -1, by frame and then by view. Files stored under view -1 serve every view.
std::vector<std::string> sequenceFromPatternToFilesList(const FrameViewFileMap& sequence, int view = -1);

/// Fills in every field, the directory's included. For a view without a name, "%v" disappears and "%V" stays.
/// Throws `std::invalid_argument` for any other '%' field.
std::string generateFileNameFromPattern(const std::string& pattern, const std::vector<std::string>& viewNames,
                                        int frame, int view);

/// The same, but a '%' that opens no field of meaning is kept as a character of the name, the way the sequence
/// matcher reads it: "/shots/50%_grey/i.####.exr" names files in a folder "50%_grey". Never throws.
std::string fileNameFromPatternKeepingUnknownFields(const std::string& pattern,
                                                    const std::vector<std::string>& viewNames, int frame, int view);

/// Reads a view at `position`: "left" or "right" in the long form, their initials in the short one (either with a
/// capital or not), or "view" and a number in both. `end` receives the position after it.
bool parseViewToken(bool longForm, std::string_view name, std::size_t position, int* view, std::size_t* end);

}  // namespace Ombrix::FileSequences
