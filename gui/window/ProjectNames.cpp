#include "gui/window/ProjectNames.h"

#include <QFileInfo>
#include <map>

namespace Ombrix {

QString projectFileNameForSaveAs(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    // A path that names only a folder gives no file to save to, rather than a hidden ".oxp" inside it.
    if (name.isEmpty()) return QString();
    return name.contains(QStringLiteral(".oxp")) ? path : path + QStringLiteral(".oxp");
}

QString nextVersionFileName(const QString& fileName) {
    QString name = fileName;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    int insertAt = dot < 0 ? name.size() : dot;
    const bool addExtension = dot < 0;
    long long version = 0;
    if (dot >= 0) {
        int start = dot;
        while (start > 0 && name[start - 1].isDigit()) --start;
        if (start < dot) {
            version = name.mid(start, dot - start).toLongLong();
            int removeFrom = start;
            if (removeFrom > 0 && name[removeFrom - 1] == QLatin1Char('_')) --removeFrom;
            name.remove(removeFrom, dot - removeFrom);
            insertAt = removeFrom;
        }
    }
    QString inserted = QStringLiteral("_") + QStringLiteral("%1").arg(version + 1, 3, 10, QLatin1Char('0'));
    if (addExtension) inserted += QStringLiteral(".oxp");
    if (insertAt >= name.size()) return name + inserted;
    return name.insert(insertAt, inserted);
}

QString nextFreeVersionFileName(const QString& fileName, const std::function<bool(const QString&)>& exists) {
    QString candidate = nextVersionFileName(fileName);
    for (int guard = 0; exists(candidate) && guard < 100000; ++guard) candidate = nextVersionFileName(candidate);
    return candidate;
}

QStringList recentFileDisplayNames(const QStringList& paths) {
    std::vector<QString> names, directories;
    std::map<QString, std::vector<int>> byName;
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        names.push_back(info.fileName());
        directories.push_back(info.absolutePath());
        byName[info.fileName()].push_back(i);
    }
    for (const auto& entry : byName) {
        if (entry.second.size() < 2) continue;
        std::vector<QStringList> parts;
        int shortest = INT_MAX;
        for (int i : entry.second) {
            parts.push_back(directories[i].split(QLatin1Char('/'), Qt::SkipEmptyParts));
            shortest = std::min(shortest, static_cast<int>(parts.back().size()));
        }
        // Every entry keeps at least its own folder name: when one folder holds the other, stripping the whole
        // shorter path would leave it listed as "shot.oxp - " with nothing to say where it is.
        const int keep = shortest > 0 ? 1 : 0;
        int common = 0;
        while (common < shortest - keep) {
            bool same = true;
            for (const QStringList& p : parts) same = same && p[common] == parts.front()[common];
            if (!same) break;
            ++common;
        }
        if (common == 0) continue;
        for (size_t k = 0; k < entry.second.size(); ++k) {
            directories[entry.second[k]] = parts[k].mid(common).join(QLatin1Char('/'));
        }
    }
    QStringList texts;
    for (size_t i = 0; i < names.size(); ++i) {
        texts.push_back(byName[names[i]].size() < 2 ? names[i]
                                                    : QStringLiteral("%1 - %2").arg(names[i], directories[i]));
    }
    return texts;
}

QStringList withRecentFile(QStringList list, const QString& path) {
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > 10) list.removeLast();
    return list;
}

}  // namespace Ombrix
