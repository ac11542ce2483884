#pragma once

// The rules by which the project commands name files, on plain values.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Ombrix {

/// The file name that Save As writes: the name with ".oxp" appended unless its file-name part already holds it, or
/// nothing for a path that ends in a folder.
QString projectFileNameForSaveAs(const QString& path);

/// The name of the next version: the number before the extension, counted on with at least three digits after an
/// underscore ("take2.oxp" gives "take_003.oxp", "notes" gives "notes_001.oxp").
QString nextVersionFileName(const QString& fileName);

/// The first version name after `fileName` for which `exists` is false, so that a later version saved earlier is
/// never written over.
QString nextFreeVersionFileName(const QString& fileName, const std::function<bool(const QString&)>& exists);

/// The texts of the recent-file entries: the file name alone, or for names shared by several files
/// "name - directory", the directory told by the components after those all of them share.
/// `paths` are absolute, with "/" separators.
QStringList recentFileDisplayNames(const QStringList& paths);

/// The recent-file list after opening or saving `path`: at the front, once, at most ten.
QStringList withRecentFile(QStringList list, const QString& path);

}  // namespace Ombrix
