/*
 * Remembers which inputs viewers show on their A and B sides and puts them back after an undo.
 * record() adds an entry per viewer, recordLeft() notes what a step made of the sides, and
 * judgeLeft(), called before the undo touches the connections, compares the current sides with
 * that note. restore() then picks the recorded side or the later choice. Entries hold viewers
 * weakly, so one deleted meanwhile is skipped.
 */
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

void ViewerSides::recordLeft() {
    for (Sides& recorded : _sides) {
        const NodePtr node = recorded.viewer.lock();
        const auto* viewer = dynamic_cast<const InspectorNode*>(node.get());
        if (!viewer) continue;
        viewer->getActiveInputs(recorded.leftA, recorded.leftB);
        recorded.hasLeft = true;
    }
}

void ViewerSides::judgeLeft() {
    for (Sides& recorded : _sides) {
        const NodePtr node = recorded.viewer.lock();
        const auto* viewer = dynamic_cast<const InspectorNode*>(node.get());
        // Without a note from recordLeft() there is nothing to compare; keptA and keptB stay true,
        // so restore() goes back to the recorded sides.
        if (!viewer || !recorded.hasLeft) continue;
        viewer->getActiveInputs(recorded.chosenA, recorded.chosenB);
        // The sides are judged separately: left at A=0, B=1 and now at A=0, B=2, A goes back to
        // its recorded input while B stays at 2.
        recorded.keptA = recorded.chosenA == recorded.leftA;
        recorded.keptB = recorded.chosenB == recorded.leftB;
    }
}

void ViewerSides::restore(bool render) const {
    for (const Sides& recorded : _sides) {
        const NodePtr node = recorded.viewer.lock();
        auto* viewer = dynamic_cast<InspectorNode*>(node.get());
        if (!viewer) continue;
        // A negative side means no input and can be set without a connection; others need their
        // input connected, else the side stays as it is.
        const auto available = [&](int side) { return side < 0 || viewer->getInput(side) != nullptr; };
        int a = -1, b = -1;
        viewer->getActiveInputs(a, b);
        // A side chosen since the step keeps that choice, whatever the undo's reconnections made of it meanwhile.
        const int toA = recorded.keptA ? recorded.a : recorded.chosenA;
        const int toB = recorded.keptB ? recorded.b : recorded.chosenB;
        // Through the viewer's effect where there is one, so that its pane offers the layers of the side's input
        // again: a pane that kept the layers of no input would show nothing.
        ViewerInstance* effect = viewer->isEffectViewer();
        bool changed = false;
        if (a != toA && available(toA)) {
            if (effect) effect->setInputA(toA);
            else viewer->setInputA(toA);
            changed = true;
        }
        if (b != toB && available(toB)) {
            if (effect) effect->setInputB(toB);
            else viewer->setInputB(toB);
            changed = true;
        }
        if (!changed) continue;
        Q_EMIT viewer->activeInputsChanged();
        const auto output = std::dynamic_pointer_cast<OutputEffectInstance>(viewer->getEffectInstance());
        if (render && output && output->isOutput()) output->renderCurrentFrame(true);
    }
}

}  // namespace Ombrix
