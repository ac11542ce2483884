#pragma once

#include "engine/nodes/utility/NoOpBase.h"

namespace Ombrix {

/// A frame with a text, drawn behind other nodes. Its size and colour belong to the node graph.
class Backdrop : public NoOpBase {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<Backdrop>(node); }

    explicit Backdrop(const NodePtr& node);

    int getNInputs() const override { return 0; }
    void initializeKnobs() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;

Q_SIGNALS:
    void labelChanged(QString text);

private:
    KnobStringPtr _label;
};

}  // namespace Ombrix
