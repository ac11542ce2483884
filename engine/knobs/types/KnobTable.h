#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <list>
#include <string>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// Rows of text cells, kept in one string value: each cell is an XML element named after its column.
///
/// The encoded text is bytes and not always valid UTF-8: never pass it through a QString. Everything that decodes
/// throws std::logic_error on an element that is not closed. Edit a table from one thread at a time.
class KnobTable : public KnobStringBase {
    Q_DECLARE_TR_FUNCTIONS(KnobTable)

public:
    using Row = std::vector<std::string>;
    using Table = std::list<Row>;

    using KnobStringBase::KnobStringBase;

    /// At least 1.
    virtual int columnCount() const = 0;
    /// Also the name of the column's elements, so never translated. Empty for a column that does not exist.
    virtual std::string columnLabel(int column) const = 0;

    /// How the widget treats the cells; `values` are the texts of the row.
    virtual bool isCellEnabled(int row, int column, const QStringList& values) const = 0;
    virtual bool isCellBracketDecorated(int /*row*/, int /*column*/) const { return false; }
    virtual bool isColumnEditable(int /*column*/) const { return true; }
    virtual bool showsEditButton() const { return true; }

    std::string encodeToKnobTableFormat(const Table& table) const;
    std::string encodeToKnobTableFormatSingleCol(const std::list<std::string>& cells) const;
    /// Appends the complete rows to `table`, skipping what is not an element of the expected column.
    void decodeFromKnobTableFormat(const std::string& text, Table* table) const;

    /// Both append.
    void getTable(Table* table) const;
    void getTableSingleCol(std::list<std::string>* cells) const;

    void setTable(const Table& table);
    void setTableSingleCol(const std::list<std::string>& cells);

    void appendRow(const Row& row);
    void appendRowSingleCol(const std::string& cell);
    /// An index that names no row appends.
    void insertRow(int index, const Row& row);
    void insertRowSingleCol(int index, const std::string& cell);
    /// An index that names no row changes nothing.
    void removeRow(int index);
};

}  // namespace Ombrix
