/*
 * Gathers viewers as a command touches nodes, then redraws them from that one list at the end.
 */
#include "gui/nodegraph/GraphCommandRedraw.h"

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

void GraphCommandRedraw::add(const Node& node) {
    if (!_app) _app = node.getApp();
    addViewersOf(node, &_viewers);
}

void GraphCommandRedraw::forget(ViewerInstance* viewer) {
    // Does nothing for a viewer not listed yet, and a later add can list it again.
    _viewers.remove(viewer);
}

void GraphCommandRedraw::finish() const {
    // The list is kept, so a second call would render again.
    for (ViewerInstance* viewer : _viewers) viewer->renderCurrentFrame(true);
    if (_app) _app->triggerAutoSave();
}

}  // namespace Ombrix
