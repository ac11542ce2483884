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

namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// One more than the decimal number `digits`, without its leading zeros, however long it is: a version number past
/// what a machine integer holds still counts on rather than starting again at 1.
QString incrementedDecimal(const QString& digits) {
    QString number = digits;
    while (number.size() > 1 && number.front() == QLatin1Char('0')) number.remove(0, 1);
    if (number.isEmpty()) number = QStringLiteral("0");
    int i = number.size() - 1;
    for (; i >= 0 && number[i] == QLatin1Char('9'); --i) number[i] = QLatin1Char('0');
    if (i < 0) {
        number.prepend(QLatin1Char('1'));
    } else {
        number[i] = QChar(number[i].unicode() + 1);
    }
    return number;
}

}  // namespace

QString nextVersionFileName(const QString& fileName) {
    QString name = fileName;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    int insertAt = dot < 0 ? name.size() : dot;
    const bool addExtension = dot < 0;
    QString version;
    if (dot >= 0) {
        int start = dot;
        // Only the digits 0 to 9 make the version: other scripts' digits are part of the name.
        while (start > 0 && isAsciiDigit(name[start - 1])) --start;
        if (start < dot) {
            version = name.mid(start, dot - start);
            int removeFrom = start;
            if (removeFrom > 0 && name[removeFrom - 1] == QLatin1Char('_')) --removeFrom;
            name.remove(removeFrom, dot - removeFrom);
            insertAt = removeFrom;
        }
    }
    QString inserted = QStringLiteral("_") + QStringLiteral("%1").arg(incrementedDecimal(version), 3, QLatin1Char('0'));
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
