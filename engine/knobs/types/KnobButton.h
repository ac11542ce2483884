#pragma once

#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A push button, or a toggle whose value is its state.
class KnobButton : public KnobBoolBase {
public:
    using KnobBoolBase::KnobBoolBase;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool isButton() const override { return true; }
    bool supportsInViewerContext() const override { return true; }

    /// Presses the button: the holder hears of a user edit. True if it handled it.
    bool trigger();

    /// The button starts a render.
    void setAsRenderButton() { _renderButton = true; }
    bool isRenderButton() const { return _renderButton; }

    void setCheckable(bool checkable) { _checkable = checkable; }
    bool getIsCheckable() const { return _checkable; }

private:
    bool _renderButton = false;
    bool _checkable = false;
};

}  // namespace Ombrix
