#pragma once

#include <string>

#include "engine/knobs/types/KnobContainer.h"

namespace Ombrix {

/// A tab of a settings panel. Its own value is never saved.
class KnobPage : public KnobContainer {
public:
    KnobPage(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }

    /// The page is a toolbar of the viewer instead.
    void setAsToolBar(bool toolBar) { _toolBar = toolBar; }
    bool getIsToolBar() const { return _toolBar; }

private:
    bool _toolBar = false;
};

}  // namespace Ombrix
