// What a node asks of its GUI object, and tells it.

#include <climits>

#include "engine/base/geometry/RectI.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/UndoCommand.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

/// The input that the effect passes through unchanged in every view, or -1.
int identityInputOf(const Node& node, EffectInstance& effect, const Project& project) {
    if (stateOf(node).kind == NodeKind::OneView) return -1;
    const RectI everywhere(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // An effect that is not view-aware is asked once, for view 0, and that answer stands for the
    // other views.
    const int viewCount = effect.isViewAware() ? project.getProjectViewsCount() : 1;
    int firstViewInput = -1;
    for (int view = 0; view < viewCount; ++view) {
        double inputTime = 0.;
        ViewIdx inputView(view);
        int inputNb = -1;
        if (!effect.isIdentity_public(true, node.getHashValue(), project.currentFrame(), RenderScale(1.), everywhere,
                                      ViewIdx(view), &inputTime, &inputView, &inputNb)) {
            return -1;
        }
        // Later views must name the same input as the view before and read it at their own view.
        // Input 0 for view 0 and input 1 for view 1 gives -1.
        if (view > 0 && (inputNb != firstViewInput || inputView != view)) return -1;
        firstViewInput = inputNb;
    }
    return firstViewInput;
}

}  // namespace

// A null `gui` detaches the node and marks its settings panel as hidden.
void Node::setNodeGuiPointer(const NodeGuiIPtr& gui) {
    _imp->gui.exchange(gui);
    setSettingsPanelVisible(gui && gui->isSettingsPanelVisible());
}

NodeGuiIPtr Node::getNodeGui() const {
    // The node holds the GUI object weakly. Callers keep the returned pointer for the length of
    // their call and must expect null, as the object may be gone.
    return _imp->gui.get().lock();
}

void Node::setPosition(double x, double y) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->setPosition(x, y);
}

void Node::getPosition(double* x, double* y) const {
    *x = *y = 0.;
    if (const NodeGuiIPtr gui = getNodeGui()) gui->getPosition(x, y);
}

void Node::setSize(double width, double height) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->setSize(width, height);
}

void Node::getSize(double* width, double* height) const {
    *width = *height = 0.;
    if (const NodeGuiIPtr gui = getNodeGui()) gui->getSize(width, height);
}

void Node::setColor(double r, double g, double b) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->setColor(r, g, b);
}

// Without a GUI object the colour is black and the result false, which tells it from a node that
// is really black.
bool Node::getColor(double* r, double* g, double* b) const {
    *r = *g = *b = 0.;
    const NodeGuiIPtr gui = getNodeGui();
    if (gui) gui->getColor(r, g, b);
    return gui != nullptr;
}

bool Node::isUserSelected() const {
    const NodeGuiIPtr gui = getNodeGui();
    return gui && gui->getIsSelected();
}

bool Node::isSettingsPanelMinimized() const {
    const NodeGuiIPtr gui = getNodeGui();
    return gui && gui->isSettingsPanelMinimized();
}

void Node::notifySettingsPanelClosed(bool closed) {
    // The state changes before the signal, so a directly connected slot that asks for the panel's
    // visibility gets the new answer.
    setSettingsPanelVisible(!closed);
    Q_EMIT settingsPanelClosed(closed);
}

void Node::doRefreshEdgesGUI() {
    Q_EMIT refreshEdgesGUI();
}

void Node::pushUndoCommand(const std::shared_ptr<UndoCommand>& command) {
    if (const NodeGuiIPtr gui = getNodeGui()) {
        gui->pushUndoCommand(command);
    } else {
        // With no GUI to take the command, it is carried out at once and not kept for undo.
        command->redo();
    }
}

void Node::refreshIdentityState() {
    // Several requests before the slot runs share one signal: only the call that turns the flag
    // from false to true emits. The GUI is tested first, so a node without one never leaves the
    // flag set.
    if (getNodeGui() && !_imp->identityRefreshPending.exchange(true)) Q_EMIT refreshIdentityStateRequested();
}

void Node::onRefreshIdentityStateRequestReceived() {
    // Cleared before the work, so that a request made during it emits a new signal instead of
    // being lost.
    _imp->identityRefreshPending = false;
    const EffectInstancePtr effect = getEffectInstance();
    const ProjectPtr project = _imp->project();
    const NodeGuiIPtr gui = getNodeGui();
    if (effect && project && gui) gui->onIdentityStateChanged(identityInputOf(*this, *effect, *project));
}

}  // namespace Ombrix
