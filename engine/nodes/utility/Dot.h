#pragma once

#include "engine/nodes/utility/NoOpBase.h"

namespace Ombrix {

/// A bend in a link of the node graph. It has no parameters at all.
class Dot : public NoOpBase {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<Dot>(node); }

    explicit Dot(const NodePtr& node)
        : NoOpBase(node, {kPluginIdDot, "Dot",
                          "Does not do anything to the input image, this is used in the node graph to make bends in "
                          "the links."}) {}

    bool wantsDefaultKnobs() const override { return false; }
    bool makesSettingsPanel() const override { return false; }
};

}  // namespace Ombrix
