/*
 * Declares a boolean parameter that can animate and be shown in a viewer, with its constructors
 * and value handling inherited from KnobBoolBase.
 */
#pragma once

#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A check box.
class KnobBool : public KnobBoolBase {
public:
    using KnobBoolBase::KnobBoolBase;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool canAnimate() const override { return true; }
    bool supportsInViewerContext() const override { return true; }
};

}  // namespace Ombrix
