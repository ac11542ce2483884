/*
 * Connects a viewer pane to an OverlayDispatch: the pane's draw and notify methods forward their
 * arguments to it and return its answer. The dispatch is built on ViewerTabOverlayHost, an adapter
 * that looks up the pane's window, application and viewer node afresh on each call instead of
 * keeping them. Host and dispatch are made on first use and held in the pane's private state. Node
 * shortcuts come back through the host to the pane, which finds the node's active context and
 * walks the node's parameters for the first usable one bound to the key.
 */
#include "gui/viewer/ViewerTab.h"

#include <QKeyEvent>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/node/Node.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/NodeViewerContext.h"
#include "gui/viewer/OverlayDispatch.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/window/Gui.h"

// The overlays of the nodes shown in this pane: drawing and the pen, key and focus events handed to them, and the
// viewer tool bar shortcuts of those nodes.

namespace Ombrix {

/// The pane as the overlay dispatch sees it.
class ViewerTabOverlayHost : public OverlayDispatchHost {
public:
    explicit ViewerTabOverlayHost(ViewerTab* pane) : _pane(pane) {}

    // Null also stands for a pane without a window or a window without an application, so a caller
    // has one test for all these cases.
    AppInstancePtr overlayApp() const override {
        Gui* gui = _pane->getGui();
        const GuiAppInstancePtr app = gui ? gui->getApp() : nullptr;
        // An application that is closing takes no more overlay events and draws no more overlays.
        if (!app || app->isClosing()) return nullptr;
        return app;
    }
    ViewerInstance* overlayViewerNode() const override { return _pane->getInternalNode(); }
    OverlaySupport* overlayViewport() const override { return _pane->getViewer(); }
    ViewIdx overlayCurrentView() const override { return _pane->getCurrentView(); }
    std::list<NodePtr> nodesEntitledForOverlays() const override {
        // A file dialog's preview draws no node's handles, and none takes a press, a key or the focus there.
        if (_pane->isFileDialogViewer()) return {};
        // The namespace must be spelled out: inside this class the bare name finds the method
        // itself, which takes no argument and hides the free function.
        return Ombrix::nodesEntitledForOverlays(_pane->getGui());
    }
    bool hasInactiveNodeViewerContext(const NodePtr& node) const override {
        return _pane->priv().hasInactiveNodeViewerContext(node);
    }
    bool checkNodeViewerContextShortcuts(const NodePtr& node, Qt::Key key, Qt::KeyboardModifiers modifiers) override {
        return _pane->checkNodeViewerContextShortcuts(node, key, modifiers);
    }
    bool overlaysHidden() const override {
        Gui* gui = _pane->getGui();
        if (_pane->isFileDialogViewer() || !gui) return true;
        const GuiAppInstancePtr app = gui->getApp();
        if (!app) return true;
        // A frozen window draws them only while a paint stroke is being drawn, not for a stroke lifted earlier.
        if (app->isGuiFrozen()) {
            // The call fills three results, but only the painting flag decides here; node and
            // stroke are there to receive the other two.
            NodePtr node;
            RotoStrokeItemPtr stroke;
            bool painting = false;
            app->getActiveRotoDrawingStroke(&node, &stroke, &painting);
            return !painting;
        }
        return false;
    }
    int overlayRedrawRequests() const override {
        Gui* gui = _pane->getGui();
        const GuiAppInstancePtr app = gui ? gui->getApp() : nullptr;
        // Without an application the count is zero, which reads as no redraw asked for.
        return app ? app->getOverlayRedrawRequestsCount() : 0;
    }
    void clearOverlayRedrawRequests() override {
        Gui* gui = _pane->getGui();
        if (const GuiAppInstancePtr app = gui ? gui->getApp() : nullptr) app->clearOverlayRedrawRequests();
    }

private:
    // Borrowed, not owned: the host sits in the private state of this same pane.
    ViewerTab* _pane;
};

// Members go in reverse order of declaration, so overlayDispatch is destroyed before overlayHost,
// whose raw pointer it was given. Keep the two in that order in the class.
ViewerTabPrivate::~ViewerTabPrivate() = default;

// Tests the dispatch alone, since both objects are made together. The host has to come first
// because the dispatch's constructor takes its address.
OverlayDispatch& ViewerTabPrivate::overlays() {
    if (!overlayDispatch) {
        overlayHost = std::make_unique<ViewerTabOverlayHost>(pane);
        overlayDispatch = std::make_unique<OverlayDispatch>(overlayHost.get());
    }
    return *overlayDispatch;
}

// Const even though the first call may create the dispatch: the constness of the pane does not
// extend to what _imp points to.
void ViewerTab::drawOverlays(double time, const RenderScale& renderScale) const {
    _imp->overlays().drawOverlays(time, renderScale);
}

// Neither this method nor the notify methods below test the pane's state; conditions such as a
// closing application or a file dialog's preview are answered by the host.
bool ViewerTab::notifyOverlaysPenDown(const RenderScale& scale, PenType pen, const QPointF& viewportPos,
                                      const QPointF& pos, double pressure, double timestamp) {
    return _imp->overlays().notifyOverlaysPenDown(scale, pen, viewportPos, pos, pressure, timestamp);
}

bool ViewerTab::notifyOverlaysPenDoubleClick(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos) {
    return _imp->overlays().notifyOverlaysPenDoubleClick(scale, viewportPos, pos);
}

bool ViewerTab::notifyOverlaysPenMotion(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos,
                                        double pressure, double timestamp) {
    return _imp->overlays().notifyOverlaysPenMotion(scale, viewportPos, pos, pressure, timestamp);
}

bool ViewerTab::notifyOverlaysPenUp(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos,
                                    double pressure, double timestamp) {
    return _imp->overlays().notifyOverlaysPenUp(scale, viewportPos, pos, pressure, timestamp);
}

bool ViewerTab::notifyOverlaysKeyDown(const RenderScale& scale, QKeyEvent* e) {
    return _imp->overlays().notifyOverlaysKeyDown(scale, e);
}

bool ViewerTab::notifyOverlaysKeyUp(const RenderScale& scale, QKeyEvent* e) {
    return _imp->overlays().notifyOverlaysKeyUp(scale, e);
}

bool ViewerTab::notifyOverlaysKeyRepeat(const RenderScale& scale, QKeyEvent* e) {
    return _imp->overlays().notifyOverlaysKeyRepeat(scale, e);
}

bool ViewerTab::notifyOverlaysFocusGained(const RenderScale& scale) {
    return _imp->overlays().notifyOverlaysFocusGained(scale);
}

bool ViewerTab::notifyOverlaysFocusLost(const RenderScale& scale) {
    return _imp->overlays().notifyOverlaysFocusLost(scale);
}

// The first usable parameter bound to the key settles the result, and later ones with the same
// binding are not tried. If two share a key and the first is disabled, the loop skips it and the
// second gets the key.
bool ViewerTab::checkNodeViewerContextShortcuts(const NodePtr& node, Qt::Key key,
                                                const Qt::KeyboardModifiers& modifiers) {
    if (_imp->activeNodeContexts.empty() || !node) return false;
    std::shared_ptr<NodeViewerContext> context;
    for (const auto& active : _imp->activeNodeContexts) {
        // The entry holds its node item weakly, so one whose item is gone locks to null and is
        // passed over.
        const NodeGuiPtr item = active.node.lock();
        if (item && item->getNode() == node) {
            // A shared copy keeps the context alive for the rest of the call, whatever happens to
            // the list entry meanwhile.
            context = active.context;
            break;
        }
    }
    if (!context) return false;
    const EffectInstancePtr effect = node->getEffectInstance();
    if (!effect) return false;
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    if (!registry) return false;
    std::string group;
    bool haveGroup = false;
    for (const KnobIPtr& knob : effect->getKnobs()) {
        if (!knob->getInViewerContextHasShortcut() || knob->getInViewerContextSecret()) continue;
        // A parameter that takes no click takes no key either: a disabled one, or a switch whose value an
        // expression gives, where a value set by the key would lie under the expression unseen.
        if (!knob->isEnabled(0)) continue;
        // Only checkable buttons are held back by an expression; a plain push button that has one
        // can still be triggered below.
        if (auto button = std::dynamic_pointer_cast<KnobButton>(knob);
            button && button->getIsCheckable() && button->hasExpression(0))
            continue;
        // The group is looked up once, at the first candidate that needs it. A flag records this
        // because the group may itself be empty, as it is for a node without a plug-in.
        if (!haveGroup) {
            Plugin* plugin = node->getPlugin();
            group = plugin ? plugin->getPluginShortcutGroup().toStdString() : std::string();
            haveGroup = true;
        }
        if (!registry->matchesKeybind(group, knob->getName(), modifiers, key)) continue;
        if (auto button = std::dynamic_pointer_cast<KnobButton>(knob)) {
            if (button->getIsCheckable()) {
                const bool value = !button->getValue(0, ViewSpec::current(), true);
                // As a click on the switch of the tool bar: one step on the node's undo stack.
                if (const KnobGuiPtr knobGui = context->getKnobGui(knob)) {
                    // The command takes the old value, then the new one. For a switch that is on,
                    // value is false, so it receives true and then false.
                    context->pushUndoCommand(new KnobUndoCommand<bool>(knobGui, !value, value, 0, false));
                    return true;
                }
                // Reached when the context has no interface object for this parameter: the value
                // is set directly, without an undo step here, and the change is signalled by hand.
                button->setValue(value, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
                if (const KnobSignalSlotHandlerPtr handler = button->getSignalSlotHandler())
                    Q_EMIT handler->valueChanged(ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited);
                return true;
            }
            // A push button has no state to flip, so whether the key counts as used is whatever
            // trigger() reports.
            return button->trigger();
        }
        // A group stands for a tool button, which the context is told about by the parameter's
        // name; the key then counts as used.
        if (std::dynamic_pointer_cast<KnobGroup>(knob)) {
            context->onToolButtonShortcutPressed(QString::fromStdString(knob->getName()));
            return true;
        }
        // A bound parameter of another kind ends the search with the key unused.
        return false;
    }
    return false;
}

}  // namespace Ombrix
