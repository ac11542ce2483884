#pragma once

#include "gui/widgets/SpinBox.h"

namespace Ombrix {

/// A frameless spin box whose value the item delegate reads and writes as the property "value".
class TableSpinBox : public SpinBox {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setTableValue USER true)

public:
    TableSpinBox(QWidget* parent, SpinBoxTypeEnum type) : SpinBox(parent, type) { setFrame(false); }
    void setTableValue(double value) { setValue(value); }
};

}  // namespace Ombrix
