#include "gui/nodegraph/ViewerSides.h"

#include "engine/group/NodeCollection.h"
#include "engine/node/InspectorNode.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

void ViewerSides::record(const NodeCollectionPtr& collection) {
    if (!collection) return;
    for (const NodePtr& node : collection->getNodes()) record(node);
}

void ViewerSides::record(const NodePtr& node) {
    const auto* viewer = dynamic_cast<const InspectorNode*>(node.get());
    if (!viewer) return;
    Sides sides{node};
    viewer->getActiveInputs(sides.a, sides.b);
    _sides.push_back(sides);
}

void ViewerSides::restore(bool render) const {
    for (const Sides& recorded : _sides) {
        const NodePtr node = recorded.viewer.lock();
        auto* viewer = dynamic_cast<InspectorNode*>(node.get());
        if (!viewer) continue;
        const auto available = [&](int side) { return side < 0 || viewer->getInput(side) != nullptr; };
        int a = -1, b = -1;
        viewer->getActiveInputs(a, b);
        // Through the viewer's effect where there is one, so that its pane offers the layers of the side's input
        // again: a pane that kept the layers of no input would show nothing.
        ViewerInstance* effect = viewer->isEffectViewer();
        bool changed = false;
        if (a != recorded.a && available(recorded.a)) {
            if (effect) effect->setInputA(recorded.a);
            else viewer->setInputA(recorded.a);
            changed = true;
        }
        if (b != recorded.b && available(recorded.b)) {
            if (effect) effect->setInputB(recorded.b);
            else viewer->setInputB(recorded.b);
            changed = true;
        }
        if (!changed) continue;
        Q_EMIT viewer->activeInputsChanged();
        const auto output = std::dynamic_pointer_cast<OutputEffectInstance>(viewer->getEffectInstance());
        if (render && output && output->isOutput()) output->renderCurrentFrame(true);
    }
}

}  // namespace Ombrix
