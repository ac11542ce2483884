#pragma once

#include <map>
#include <string>

/// Named directories. A stored file path may start with a reference to one: "[Project]/plates/a.exr".
namespace Ombrix::PathVariables {

using Map = std::map<std::string, std::string>;

/// The directory of the project file.
inline const std::string kProject = "Project";
/// The directory of the colour configuration.
inline const std::string kOCIO = "OCIO";

/// Whether `path` starts with a reference to the variable.
bool refersTo(const std::string& name, const std::string& path);

/// Replaces a leading reference to the variable by its value. False when there is none.
bool expand(const std::string& name, const std::string& value, std::string& path);

/// Expands leading references until none is left, 100 times at the most. Unknown references stay.
void expand(const Map& variables, std::string& path);

/// Replaces the start of `path` by a reference to the variable that covers the most whole components of it.
void simplify(const Map& variables, std::string& path);

/// Rewrites `path` relative to the variable, through ".." when it lies outside the variable's directory.
void makeRelative(const std::string& name, const std::string& value, std::string& path);

/// Expands `path`, makes it absolute against the project's directory and, when it exists, resolves links and dots.
void canonicalize(const Map& variables, std::string& path);

/// Makes a path that starts with the variable name the same file once the variable is `newValue`; an empty value makes
/// it absolute. False when the path does not use the variable, the variable has no value yet, or `newValue` is no
/// directory.
bool rebase(const Map& variables, const std::string& name, const std::string& newValue, std::string& path);

inline bool isRelative(const std::string& path) {
    return path.empty() || path.front() != '/';
}

}  // namespace Ombrix::PathVariables
