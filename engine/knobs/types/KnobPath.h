#pragma once

#include <list>
#include <string>

#include "engine/knobs/types/KnobTable.h"

namespace Ombrix {

/// A directory. In multi-path mode, a table of names and directories; as a string list, a table of one column.
class KnobPath : public KnobTable {
public:
    using KnobTable::KnobTable;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }

    void setMultiPath(bool multiPath) { _multiPath = multiPath; }
    bool isMultiPath() const { return _multiPath; }

    /// Sets multi-path mode to the same.
    void setAsStringList(bool stringList) { _multiPath = _stringList = stringList; }
    bool getIsStringList() const { return _stringList; }

    /// Appends the directory of each row. A string list has none.
    void getPaths(std::list<std::string>* paths) const;

    /// Both add a row under a new name, or replace a single path, and leave a string list alone.
    /// appendPath() skips a directory that is already there.
    void prependPath(const std::string& path);
    void appendPath(const std::string& path);

    /// The first of "Path0", "Path1"... that names no row.
    static std::string generateUniquePathID(const Table& rows);

    int columnCount() const override { return _stringList ? 1 : 2; }
    std::string columnLabel(int column) const override;
    /// False for the rows that the program maintains.
    bool isCellEnabled(int row, int column, const QStringList& values) const override;
    bool isCellBracketDecorated(int /*row*/, int column) const override { return column == 0 && hasNamedRows(); }
    bool showsEditButton() const override { return hasNamedRows(); }

private:
    bool hasNamedRows() const { return _multiPath && !_stringList; }

    bool _multiPath = false;
    bool _stringList = false;
};

}  // namespace Ombrix
