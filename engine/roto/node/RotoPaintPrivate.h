#pragma once

// The state of a RotoPaint effect: private to the sources of engine/roto/node.

#include <atomic>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/roto/node/RotoPaint.h"

namespace Ombrix {

struct RotoPaint::Implementation {
    explicit Implementation(bool paintByDefault) : isPaintByDefault(paintByDefault) {}

    const bool isPaintByDefault;
    /// The output switches, R, G, B, A, and premultiply.
    std::weak_ptr<KnobBool> processChannels[4];
    std::weak_ptr<KnobBool> premultiply;
    /// The viewer interaction, made with the node's parameters.
    std::shared_ptr<RotoPaintInteractI> interact;
    std::atomic<int> multiStrokeBreaks{0};
};

/// The node's roto context; null before it is made.
RotoContextPtr rotoContextOf(const EffectInstance& effect);

/// Registers the rows of the viewer above the image, in order, with their spacings.
void addRotoPaintViewerRows(EffectInstance& node, const std::vector<KnobIPtr>& rows);
/// The page "Toolbar", its roles and their tools; the roto node lacks the clone, effect and merge roles.
void createRotoPaintToolbar(EffectInstance& node, bool paintByDefault);

}  // namespace Ombrix
