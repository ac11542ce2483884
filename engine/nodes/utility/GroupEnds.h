#pragma once

#include "engine/nodes/utility/NoOpBase.h"

namespace Ombrix {

/// Stands, inside a group, for one input of the group's node.
class GroupInput : public NoOpBase {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<GroupInput>(node); }

    explicit GroupInput(const NodePtr& node);

    /// What the group's input is. Any thread.
    bool isOptional() const;
    bool isMask() const;

    int getNInputs() const override { return 0; }
    bool isGenerator() const override { return true; }
    void initializeKnobs() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;

private:
    KnobBoolPtr _optional;
    KnobBoolPtr _mask;
};

/// Marks what a group renders.
class GroupOutput : public NoOpBase {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<GroupOutput>(node); }

    explicit GroupOutput(const NodePtr& node);

    bool isOutput() const override { return true; }
    std::string getInputLabel(int /*inputNb*/) const override { return "Source"; }
};

}  // namespace Ombrix
