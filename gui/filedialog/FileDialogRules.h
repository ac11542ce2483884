#pragma once

// The file dialog's rules on plain texts: what a typed name becomes, what is returned, where a new folder goes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>
#include <vector>

namespace Ombrix::FileDialogRules {

/// A file type chosen in save mode, applied to the typed text: an existing directory gets "Untitled"; an extension
/// is replaced; with sequences a '#' is put before it when the name marks no frame number ('#', "%d", "%04d").
QString withFileExtension(const QString& text, const QString& extension, bool sequences, bool textIsDirectory);

/// The name to write: a frame range shown after a sequence's name, from the first space after the file name's last
/// '.' on, is cut ("img.exr 1-20" -> "img.exr", "img.#.exr ( 1-3 / 5 ) " -> "img.#.exr"); any other text, such as
/// a typed "comp.v2 final", is kept whole.
QString nameToSave(const QString& text);

/// Accepting in save mode: a path whose last component has no '.' gets "." + extension, unless that is "*".
QString withDefaultExtension(const QString& text, const QString& extension);

/// Whether a typed name names one folder inside the folder shown: not empty, neither "." nor "..", and without a
/// separator that would put it somewhere else.
bool isFolderName(const QString& name);

/// The first name of `name`, `name`2, `name`3... for which `exists` is false.
QString freeFolderName(const QString& prefix, const QString& name, const std::function<bool(const QString&)>& exists);

/// The names typed into the selection line: the text, or each part between double quotes.
QStringList typedNames(const QString& text);

/// The one name that the selection line holds: a name typed in a pair of double quotes, as names to open may be,
/// loses them; any other text is the name as it stands.
QString unquotedName(const QString& text);

/// The saved favourites and the variables' folders without repeats, each path compared without one trailing
/// separator. `isDirectory` decides whether a folder still exists.
std::vector<QUrl> mergeFavorites(const QStringList& variableFolders, const QList<QUrl>& saved,
                                 const std::function<bool(const QString&)>& isDirectory);

/// The widths of the file list's columns (name, size, type, date) in a list `width` pixels wide: 65%, 10%, 10% and
/// 15%, except that the size, type and date columns get at least the width their texts need (`needed`), which the
/// name column gives up, down to a third of the list.
std::array<int, 4> fileColumnWidths(int width, const std::array<int, 4>& needed);

/// The sizes that a splitter's saved state holds, in the order of its widgets; empty when the state is not one.
/// A widget that was never laid out is saved with -1.
QList<int> savedSplitterSizes(const QByteArray& state);

/// A path without one trailing '/' or '\', when it is longer than one character.
QString withoutTrailingSeparator(const QString& path);

}  // namespace Ombrix::FileDialogRules
