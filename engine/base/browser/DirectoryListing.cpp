/*
 * Lists a directory as sorted entries, optionally folding numbered files into sequences. Names
 * pass the filter one by one before any grouping, and each file then either joins a sequence
 * already begun or starts its own entry. Sequences are shared between the working list and the
 * entries, and are described only when all files have been placed.
 */
#include "engine/base/browser/DirectoryListing.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace Ombrix {
namespace {

using FileSequences::FileNameContent;
using FileSequences::SequenceFromFiles;

// The extension is compared exactly as getExtension() returns it.
bool isMovie(const FileNameContent& file) {
    constexpr std::string_view kExtensions[] = {"mov", "avi", "mp4",  "mpeg", "flv",  "mkv", "mxf",
                                                "mpg", "mts", "m2ts", "ts",   "webm", "ogg", "ogv"};
    return std::find(std::begin(kExtensions), std::end(kExtensions), file.getExtension()) != std::end(kExtensions);
}

QFileInfoList sortedEntries(const QString& path, const ListingOptions& options) {
    const int section = options.sortSection;
    const QDir::SortFlag key = section == eFileColumnSize           ? QDir::Size
                               : section == eFileColumnType         ? QDir::Type
                               : section == eFileColumnDateModified ? QDir::Time
                                                                    : QDir::Name;
    QFileInfoList entries = QDir(path).entryInfoList(options.filters, key | QDir::DirsFirst | QDir::IgnoreCase);
    // Reversing the finished list also moves the directories, which sort first in ascending order,
    // to the end.
    if (options.sortOrder == Qt::DescendingOrder) std::reverse(entries.begin(), entries.end());
    return entries;
}

void describeSequence(DirectoryEntry& entry) {
    std::string pattern = entry.sequence->generateValidSequencePattern();
    // The sequence was built from full paths, while an entry's name has no directory.
    FileSequences::removePath(pattern);
    entry.fileName = QString::fromStdString(pattern);
    entry.userFriendlyFileName = QString::fromStdString(entry.sequence->generateUserFriendlySequencePattern());
    entry.size = entry.sequence->getEstimatedTotalSize();
}

}  // namespace

bool joinFileSequence(const std::vector<std::shared_ptr<SequenceFromFiles>>& sequences, const FileNameContent& file,
                      bool checkPath) {
    // The newest sequences are the likeliest to take it.
    return !isMovie(file) && std::any_of(sequences.rbegin(), sequences.rend(), [&](const auto& sequence) {
        return sequence && sequence->tryInsertFile(file, checkPath);
    });
}

// A text of spaces alone isn't empty, yet yields no pattern, so it accepts nothing. Invalid
// wildcards are dropped.
NameFilter::NameFilter(const QString& wildcards) : _acceptsAll(wildcards.isEmpty()) {
    for (const QString& wildcard : wildcards.split(' ', Qt::SkipEmptyParts)) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(wildcard),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.isValid()) _patterns.push_back(pattern);
    }
}

bool NameFilter::accepts(const QString& name) const {
    return _acceptsAll || std::any_of(_patterns.begin(), _patterns.end(), [&](const QRegularExpression& pattern) {
               // The converted wildcards are anchored to the whole name: "*.exr" takes "a.EXR" but
               // not "a.exr.bak".
               return pattern.match(name).hasMatch();
           });
}

QString childPath(const QString& directory, const QString& name) {
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

std::vector<DirectoryEntry> listDirectory(const QString& path, const ListingOptions& options,
                                          const std::function<bool()>& isCancelled) {
    std::vector<DirectoryEntry> entries;
    std::vector<std::shared_ptr<SequenceFromFiles>> sequences;
    for (const QFileInfo& info : sortedEntries(path, options)) {
        // Asked once per entry, so a long listing stops early; what was gathered so far is thrown
        // away.
        if (isCancelled()) return {};
        const QString name = info.fileName();
        if (!info.isDir() && !options.nameFilter.accepts(name)) continue;

        std::shared_ptr<SequenceFromFiles> sequence;
        if (!info.isDir() && options.groupsSequences) {
            const FileNameContent file(childPath(path, name).toStdString());
            // The path check is off because all these files come from one directory. A file that
            // joins adds no entry, so the sequence keeps the place and date of its first file.
            if (joinFileSequence(sequences, file, false)) continue;
            sequence = std::make_shared<SequenceFromFiles>(file, true);
            sequences.push_back(sequence);
        }
        const auto size = static_cast<quint64>(info.isDir() ? 0 : info.size());
        entries.push_back({info.isDir(), name, name, sequence, info.lastModified(), size});
    }
    // Must follow the loop, since pattern and size depend on every frame that joined.
    for (DirectoryEntry& entry : entries) {
        if (entry.sequence) describeSequence(entry);
    }
    return entries;
}

}  // namespace Ombrix
