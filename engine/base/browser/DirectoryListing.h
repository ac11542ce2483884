#pragma once

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/sequences/SequenceFromFiles.h"

namespace Ombrix {

enum FileColumnEnum {
    eFileColumnName,
    eFileColumnSize,
    eFileColumnType,
    eFileColumnDateModified,
    eFileColumnCount,
};

/// Wildcards separated by spaces, such as "*.exr *.png", compared without case. An empty text accepts every name.
class NameFilter {
public:
    explicit NameFilter(const QString& wildcards = {});

    bool accepts(const QString& name) const;

private:
    bool _acceptsAll;
    std::vector<QRegularExpression> _patterns;
};

struct ListingOptions {
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    /// For files only.
    NameFilter nameFilter;
    bool groupsSequences = false;
    int sortSection = eFileColumnName;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

/// A directory, a file, or a sequence of files.
struct DirectoryEntry {
    bool isDir = true;
    /// For a sequence, its pattern.
    QString fileName;
    /// For a sequence, its pattern and frames.
    QString userFriendlyFileName;
    std::shared_ptr<FileSequences::SequenceFromFiles> sequence;
    QDateTime lastModified;
    quint64 size = 0;
};

/// Whether `file` becomes a frame of one of `sequences`, the newest tried first, as the file view groups a
/// directory's files; `checkPath` keeps each sequence to one directory. A movie is a file of its own, never a frame.
bool joinFileSequence(const std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>>& sequences,
                      const FileSequences::FileNameContent& file, bool checkPath);

/// `name` inside `directory`, with one slash between them.
QString childPath(const QString& directory, const QString& name);

/// The sorted entries of a directory; none when it cannot be read, or once `isCancelled` says so.
std::vector<DirectoryEntry> listDirectory(const QString& path, const ListingOptions& options,
                                          const std::function<bool()>& isCancelled);

}  // namespace Ombrix
