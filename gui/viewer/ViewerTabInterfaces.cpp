#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"

// The viewer interfaces (tool bars and parameter rows) of the nodes shown in this pane.

namespace Ombrix {

void ViewerTab::createNodeViewerInterface(const NodeGuiPtr&) {}

void ViewerTab::setPluginViewerInterface(const NodeGuiPtr&) {}

void ViewerTab::removeNodeViewerInterface(const NodeGuiPtr&, bool, bool) {}

void ViewerTab::removeViewerInterface(const NodeGuiPtr&, bool) {}

void ViewerTab::notifyGuiClosing() {
    _imp->nodeViewerContexts.clear();
    _imp->activeNodeContexts.clear();
}

}  // namespace Ombrix
