/*
 * Builds the dividing line on the boolean knob, inheriting its behaviour and adding a type name,
 * viewer support and a populate() step.
 */
#pragma once

#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A line between two parameters.
class KnobSeparator : public KnobBoolBase {
public:
    using KnobBoolBase::KnobBoolBase;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool supportsInViewerContext() const override { return true; }
    void populate() override;
};

}  // namespace Ombrix
