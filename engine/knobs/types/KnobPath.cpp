/*
 * Keeps directories in a single string value, either as a bare path or as an encoded table whose
 * shape the two mode flags decide. A bare path is simply replaced, while adding to a named table
 * decodes all rows, changes the list and writes the whole table back.
 */
#include "engine/knobs/types/KnobPath.h"

#include <algorithm>

namespace Ombrix {

namespace {

constexpr int kNameColumn = 0;
constexpr int kPathColumn = 1;

bool columnHolds(const KnobTable::Table& rows, size_t column, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const KnobTable::Row& row) { return column < row.size() && row[column] == text; });
}

}  // namespace

const std::string& KnobPath::typeNameStatic() {
    static const std::string name = "Path";
    return name;
}

void KnobPath::getPaths(std::list<std::string>* paths) const {
    if (_stringList) return;
    Table rows;
    getTable(&rows);
    // Decoding hands over complete rows, and columnCount() is 2 outside string-list mode, so this
    // index exists. A bare path without table elements yields no rows, hence no paths.
    for (const Row& row : rows) paths->push_back(row[kPathColumn]);
}

void KnobPath::prependPath(const std::string& path) {
    if (!_multiPath) setValue(path);
    if (!hasNamedRows()) return;
    Table rows;
    getTable(&rows);
    rows.push_front({generateUniquePathID(rows), path});
    setTable(rows);
}

void KnobPath::appendPath(const std::string& path) {
    if (!_multiPath) setValue(path);
    if (!hasNamedRows()) return;
    Table rows;
    getTable(&rows);
    // The comparison is on exact text, so "/a" and "/a/" count as two directories.
    if (columnHolds(rows, kPathColumn, path)) return;
    rows.push_back({generateUniquePathID(rows), path});
    setTable(rows);
}

std::string KnobPath::generateUniquePathID(const Table& rows) {
    // Gaps are filled first: with "Path0" and "Path2" taken, the result is "Path1".
    for (int n = 0;; ++n) {
        std::string name = "Path" + std::to_string(n);
        if (!columnHolds(rows, kNameColumn, name)) return name;
    }
}

std::string KnobPath::columnLabel(int column) const {
    return column == kNameColumn ? "Name" : column == kPathColumn ? "Value" : "";
}

bool KnobPath::isCellEnabled(int /*row*/, int /*column*/, const QStringList& values) const {
    // QStringList::value() gives an empty string when the row has no such cell, so a row without a
    // name stays enabled.
    const QString name = values.value(kNameColumn);
    return name != QLatin1String("Project") && name != QLatin1String("OCIO");
}

}  // namespace Ombrix
