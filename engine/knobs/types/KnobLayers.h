#pragma once

#include <string>

#include "engine/knobs/types/KnobTable.h"

namespace Ombrix {

/// A table of image planes: the label, then the names of the channels separated by spaces.
class KnobLayers : public KnobTable {
public:
    using KnobTable::KnobTable;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }

    int columnCount() const override { return 2; }
    std::string columnLabel(int column) const override;
    bool isCellEnabled(int /*row*/, int /*column*/, const QStringList& /*values*/) const override { return true; }
    bool isColumnEditable(int column) const override { return column != 1; }
};

}  // namespace Ombrix
