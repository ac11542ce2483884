#pragma once

#include <string>

#include "engine/knobs/types/KnobContainer.h"

namespace Ombrix {

/// Parameters gathered inside a page: a collapsible frame unless set otherwise. Its value tells whether it is open.
class KnobGroup : public KnobContainer {
public:
    KnobGroup(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }

    void setAsTab() { _tab = true; }
    bool isTab() const { return _tab; }

    /// A button of the viewer's toolbar, whose actions are the children.
    void setAsToolButton(bool toolButton) { _toolButton = toolButton; }
    bool getIsToolButton() const { return _toolButton; }

    void setAsDialog(bool dialog) { _dialog = dialog; }
    bool getIsDialog() const { return _dialog; }

private:
    bool _tab = false;
    bool _toolButton = false;
    bool _dialog = false;
};

}  // namespace Ombrix
