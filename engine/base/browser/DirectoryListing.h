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

/// `name` inside `directory`, with one slash between them.
QString childPath(const QString& directory, const QString& name);

/// The sorted entries of a directory; none when it cannot be read, or once `isCancelled` says so.
std::vector<DirectoryEntry> listDirectory(const QString& path, const ListingOptions& options,
                                          const std::function<bool()>& isCancelled);

}  // namespace Ombrix
