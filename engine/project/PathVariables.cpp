/*
 * Converts file paths between plain text and a form that starts with a bracketed variable name,
 * editing the string in place. expand() and canonicalize() lead to the plain form, simplify() and
 * makeRelative() to the bracketed one, and rebase() goes through both to move a path from a
 * variable's old value to a new one. Matching is by text; only canonicalize() and rebase() resolve
 * links on disk.
 */
#include "engine/project/PathVariables.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace Ombrix::PathVariables {

namespace {

constexpr int kMaxExpansions = 100;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && isSeparator(path.back());
}

std::string reference(const std::string& name) {
    return '[' + name + ']';
}

/// Whether `path` is `directory` or lies below it.
bool isWithin(const std::string& directory, const std::string& path) {
    if (directory.empty() || path.compare(0, directory.size(), directory) != 0) return false;
    // The match must end at a component boundary: "/show/a" covers "/show/a/b.exr" but not
    // "/show/ab.exr". A directory such as "/" already ends in its separator.
    return path.size() == directory.size() || endsWithSeparator(directory) || isSeparator(path[directory.size()]);
}

std::string joinToReference(const std::string& name, const std::string& value, const std::string& relativePath) {
    // expand() puts the value back verbatim, so a value that ends in a separator brings its own:
    // "/show/" gives "[Project]a.exr", "/show" gives "[Project]/a.exr".
    return reference(name) + (endsWithSeparator(value) ? "" : "/") + relativePath;
}

std::string relativeTo(const std::string& directory, const std::string& path) {
    return QDir(QString::fromStdString(directory)).relativeFilePath(QString::fromStdString(path)).toStdString();
}

}  // namespace

bool refersTo(const std::string& name, const std::string& path) {
    return path.size() >= name.size() + 2 && path.front() == '[' && path[name.size() + 1] == ']' &&
           path.compare(1, name.size(), name) == 0;
}

bool expand(const std::string& name, const std::string& value, std::string& path) {
    if (!refersTo(name, path)) return false;
    path.replace(0, name.size() + 2, value);
    return true;
}

void expand(const Map& variables, std::string& path) {
    const auto expandOne = [&](const auto& variable) { return expand(variable.first, variable.second, path); };
    // Each pass expands one reference at most, since none_of stops at the first success. The limit
    // ends cycles: with A set to "[A]/x", the path would grow for ever.
    for (int pass = 0; pass < kMaxExpansions; ++pass) {
        if (std::none_of(variables.begin(), variables.end(), expandOne)) return;
    }
}

void simplify(const Map& variables, std::string& path) {
    const Map::value_type* best = nullptr;
    for (const auto& variable : variables) {
        // The longest value wins: with "/show" and "/show/shot" both defined, "/show/shot/a.exr"
        // refers to the second. Between values of equal length the first in map order stays.
        const bool isLonger = !best || variable.second.size() > best->second.size();
        if (isLonger && isWithin(variable.second, path)) best = &variable;
    }
    if (best && !best->first.empty()) path.replace(0, best->second.size(), reference(best->first));
}

void makeRelative(const std::string& name, const std::string& value, std::string& path) {
    const bool isBelow = path.size() > value.size() && isWithin(value, path);
    const std::string relativePath =
        isBelow ? path.substr(value.size() + (endsWithSeparator(value) ? 0 : 1)) : relativeTo(value, path);
    path = joinToReference(name, value, relativePath);
}

void canonicalize(const Map& variables, std::string& path) {
    expand(variables, path);
    if (path.empty()) return;

    const auto project = variables.find(kProject);
    if (isRelative(path) && project != variables.end()) {
        const std::string& directory = project->second;
        if (directory.empty()) return;
        path = directory + (endsWithSeparator(directory) ? "" : "/") + path;
    }
    // canonicalFilePath() is empty for a file that does not exist; the path then keeps its joined
    // text, dots included.
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    if (!canonical.isEmpty()) path = canonical.toStdString();
}

bool rebase(const Map& variables, const std::string& name, const std::string& newValue, std::string& path) {
    const auto old = variables.find(name);
    if (old == variables.end() || old->second.empty() || !refersTo(name, path)) return false;
    // Needs the variable's old value, so `variables` must not hold the new one yet. Later returns,
    // the false one included, leave the path in this expanded form.
    canonicalize(variables, path);
    if (newValue.empty()) return true;

    // ".." is resolved from where the directory really is, which differs from its name when that is a link.
    const QString directory = QDir(QString::fromStdString(newValue)).canonicalPath();
    if (directory.isEmpty()) return false;
    // With "/link" leading to "/real", the path "/real/a.exr" is measured from "/real" and becomes
    // "[Project]/a.exr"; from "/link" it would gain a needless "..".
    const std::string base = isWithin(newValue, path) ? newValue : directory.toStdString();
    path = joinToReference(name, newValue, relativeTo(base, path));
    return true;
}

}  // namespace Ombrix::PathVariables
