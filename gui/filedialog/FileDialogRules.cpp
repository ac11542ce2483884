#include "gui/filedialog/FileDialogRules.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/base/sequences/FilePattern.h"

namespace Ombrix::FileDialogRules {

namespace {

/// Whether a file name holds the place of a frame number: a run of '#', or a "%d" or "%04d" field.
bool marksFrame(const QString& fileName) {
    const std::string name = fileName.toStdString();
    return FileSequences::fileNameFromPatternKeepingUnknownFields(name, {}, 1, -1) !=
           FileSequences::fileNameFromPatternKeepingUnknownFields(name, {}, 2, -1);
}

}  // namespace

QString withFileExtension(const QString& text, const QString& extension, bool sequences, bool textIsDirectory) {
    if (text.isEmpty()) return text;
    if (textIsDirectory) {
        // The name goes inside the directory, whether or not the text ends with its separator.
        return text + (text.endsWith('/') ? "" : "/") + QCoreApplication::translate("SequenceFileDialog", "Untitled") +
               (sequences ? "#" : "") + "." + extension;
    }
    QString result = text;
    // Only a dot of the file's own name starts an extension: "/shots/v1.2/comp" has none.
    const int dot = result.lastIndexOf('.');
    if (dot > result.lastIndexOf('/')) {
        result = result.left(dot);
        // A sequence's name keeps its run of '#', one per digit of the frame number; a single file's gives up a
        // '#' before its extension.
        if (!sequences && result.endsWith('#')) result.chop(1);
    }
    if (sequences && !marksFrame(result.mid(result.lastIndexOf('/') + 1))) result += '#';
    return result + "." + extension;
}

QString nameToSave(const QString& text) {
    // A name with an extension, then only the frame numbers, ranges and marks that follow a sequence's name (whose
    // '/' separates ranges, not folders).
    static const QRegularExpression shownRange(QStringLiteral(R"(^(.*\.[^/]*?) [\d\s\-/(),]*\d[\d\s\-/(),]*$)"));
    const QRegularExpressionMatch match = shownRange.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}

bool isFolderName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/') &&
           !name.contains(QDir::separator());
}

QString withDefaultExtension(const QString& text, const QString& extension) {
    if (extension == "*" || extension.isEmpty()) return text;
    const int slash = text.lastIndexOf('/');
    if (slash < 0 || text.indexOf('.', slash) >= 0) return text;
    return text + "." + extension;
}

QString freeFolderName(const QString& prefix, const QString& name, const std::function<bool(const QString&)>& exists) {
    QString candidate = name;
    for (int i = 2; exists(prefix + candidate); ++i) candidate = name + QString::number(i);
    return candidate;
}

QStringList typedNames(const QString& text) {
    if (!text.contains('"')) return {text};
    QStringList names;
    const QStringList parts = text.split('"');
    for (int i = 1; i < parts.size(); i += 2) names << parts[i];
    return names;
}

QString unquotedName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('"') || !trimmed.endsWith('"') || trimmed.count('"') != 2) {
        return text;
    }
    return trimmed.mid(1, trimmed.size() - 2);
}

QString withoutTrailingSeparator(const QString& path) {
    if (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) return path.left(path.size() - 1);
    return path;
}

std::vector<QUrl> mergeFavorites(const QStringList& variableFolders, const QList<QUrl>& saved,
                                 const std::function<bool(const QString&)>& isDirectory) {
    std::vector<QUrl> urls;
    QStringList paths;
    for (const QString& folder : variableFolders) {
        if (folder.isEmpty() || !isDirectory(folder)) continue;
        urls.push_back(QUrl::fromLocalFile(folder));
        paths << withoutTrailingSeparator(folder);
    }
    for (const QUrl& url : saved) {
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !isDirectory(path)) continue;
        const QString trimmed = withoutTrailingSeparator(path);
        if (paths.contains(trimmed)) continue;
        urls.push_back(url);
        paths << trimmed;
    }
    return urls;
}

std::array<int, 4> fileColumnWidths(int width, const std::array<int, 4>& needed) {
    std::array<int, 4> widths = {static_cast<int>(0.65 * width), static_cast<int>(0.1 * width),
                                 static_cast<int>(0.1 * width), static_cast<int>(0.15 * width)};
    const int nameAtLeast = std::min(widths[0], width / 3);
    int spare = widths[0] - nameAtLeast;
    for (int column = 3; column >= 1; --column) {
        const int more = std::min(std::max(needed[column] - widths[column], 0), spare);
        widths[column] += more;
        widths[0] -= more;
        spare -= more;
    }
    return widths;
}

QList<int> savedSplitterSizes(const QByteArray& state) {
    // A splitter writes a marker, a version and then the sizes of its widgets.
    constexpr qint32 kSplitterMarker = 0xff;
    QDataStream stream(state);
    qint32 marker = 0, version = 0;
    stream >> marker >> version;
    if (stream.status() != QDataStream::Ok || marker != kSplitterMarker) return {};
    QList<int> sizes;
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        qint32 size = 0;
        stream >> size;
        if (stream.status() == QDataStream::Ok) sizes << size;
    }
    return stream.status() == QDataStream::Ok ? sizes : QList<int>();
}

}  // namespace Ombrix::FileDialogRules
