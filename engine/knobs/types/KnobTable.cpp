/*
 * Stores a table as one flat run of XML-like elements and rebuilds the rows by counting cells, as
 * nothing in the text marks where a row ends. The column labels are the element names, so encoding
 * and decoding must agree on columnLabel() and columnCount(). Row edits decode the current value,
 * change the list and set the whole text again, and the single-column variants wrap each cell in a
 * row of its own.
 */
#include "engine/knobs/types/KnobTable.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include "engine/base/text/XmlEscape.h"
#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix {

namespace {

KnobTable::Table oneCellRows(const std::list<std::string>& cells) {
    KnobTable::Table table;
    for (const std::string& cell : cells) table.push_back({cell});
    return table;
}

/// The row at `index`, or the end.
KnobTable::Table::iterator rowAt(KnobTable::Table& table, int index) {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends of
    // the range: -1 gives the end, as does an index equal to the size.
    return static_cast<size_t>(index) < table.size() ? std::next(table.begin(), index) : table.end();
}

QString qualifiedName(const KnobI& knob) {
    const KnobHolder* holder = knob.getHolder();
    // A knob without a holder, or whose holder has no script location, goes by its bare name.
    const std::optional<ScriptLocation> node = holder ? holder->getScriptLocation() : std::nullopt;
    return QString::fromStdString(node ? node->nodePath() + '.' + knob.getName() : knob.getName());
}

}  // namespace

std::string KnobTable::encodeToKnobTableFormat(const Table& table) const {
    std::string text;
    for (const Row& row : table) {
        for (size_t column = 0; column < row.size(); ++column) {
            const std::string label = columnLabel(static_cast<int>(column));
            text += '<' + label + '>' + escapeXML(row[column]) + "</" + label + '>';
        }
    }
    return text;
}

std::string KnobTable::encodeToKnobTableFormatSingleCol(const std::list<std::string>& cells) const {
    return encodeToKnobTableFormat(oneCellRows(cells));
}

// The number of cells gathered so far selects the next label to look for. With columns Name and
// Value, "<Name>a</Name><Value>/x</Value>" yields the row {"a", "/x"}, after which the search
// starts over with Name. A last row that lacks cells is dropped. Rows completed before a throw
// stay in `table`.
void KnobTable::decodeFromKnobTableFormat(const std::string& text, Table* table) const {
    Row row;
    for (size_t position = 0;;) {
        const std::string label = columnLabel(static_cast<int>(row.size()));
        const std::string openingTag = '<' + label + '>';
        const size_t opening = text.find(openingTag, position);
        if (opening == std::string::npos) return;

        const size_t cell = opening + openingTag.size();
        // The next search starts at this closing tag, so text between elements is passed over.
        position = text.find("</" + label + '>', cell);
        if (position == std::string::npos) {
            throw std::logic_error(
                tr("%1 table is wrongly encoded, check your project file or report an issue to the developers")
                    .arg(qualifiedName(*this))
                    .toStdString());
        }
        row.push_back(unescapeXML(std::string_view(text).substr(cell, position - cell)));
        // The exchange moves the finished row out and leaves an empty one, which resets the column
        // to 0.
        if (static_cast<int>(row.size()) == columnCount()) table->push_back(std::exchange(row, {}));
    }
}

void KnobTable::getTable(Table* table) const {
    decodeFromKnobTableFormat(getValue(), table);
}

void KnobTable::getTableSingleCol(std::list<std::string>* cells) const {
    Table table;
    getTable(&table);
    // Decoded rows have columnCount() cells, at least one, so front() is valid; further columns
    // are ignored.
    for (const Row& row : table) cells->push_back(row.front());
}

void KnobTable::setTable(const Table& table) {
    setValue(encodeToKnobTableFormat(table));
}

void KnobTable::setTableSingleCol(const std::list<std::string>& cells) {
    setTable(oneCellRows(cells));
}

void KnobTable::appendRow(const Row& row) {
    // -1 names no row, so insertRow() puts the new one at the end.
    insertRow(-1, row);
}

void KnobTable::appendRowSingleCol(const std::string& cell) {
    appendRow({cell});
}

void KnobTable::insertRow(int index, const Row& row) {
    Table table;
    getTable(&table);
    table.insert(rowAt(table, index), row);
    setTable(table);
}

void KnobTable::insertRowSingleCol(int index, const std::string& cell) {
    insertRow(index, {cell});
}

void KnobTable::removeRow(int index) {
    Table table;
    getTable(&table);
    const auto row = rowAt(table, index);
    // Returning here avoids setting the value when there is nothing to remove.
    if (row == table.end()) return;
    table.erase(row);
    setTable(table);
}

}  // namespace Ombrix
