// The viewer's way into an effect's overlay and into the handles that the host draws for it.

#include <QScopeGuard>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

// Carries viewer events to an effect's own overlay and to the host's handles on its node. Each
// entry point packs the two calls as callbacks for dispatch, which settles the scale, opens the
// action and raises the interact flag, while offerEvent decides from the event kind who is asked
// first and whether the other is asked at all. The services at the end rest on the same flag:
// cursors can be set only while it is up, and redraws are then queued. The viewport has to be set
// beforehand for the overlay scale to follow the viewer.
enum OverlayEventEnum {
    eOverlayEventDraw,
    eOverlayEventPen,
    eOverlayEventPenMotion,
    eOverlayEventKey,
    eOverlayEventFocus,
};

// Returns whether either side used the event. With default preferences, a pen-down taken by a host
// handle never reaches the plug-in, whereas a key goes to the plug-in first and to the host only
// if it was not used.
template <typename ToPlugin, typename ToHost>
bool offerEvent(const EffectInstance& effect, OverlayEventEnum event, ToPlugin toPlugin, ToHost toHost) {
    if (!effect.shouldDrawHostOverlay()) return toPlugin();
    if (event == eOverlayEventDraw || event == eOverlayEventFocus) {
        // Both sides must get a draw or a focus change, so the plug-in's answer is kept in a
        // variable and the host is called on the left of the ||, where it cannot be skipped. The
        // plug-in therefore draws first.
        const bool usedByPlugin = toPlugin();
        return toHost() || usedByPlugin;
    }
    if (event == eOverlayEventKey || effect.shouldPreferPluginOverlayOverHostOverlay()) return toPlugin() || toHost();
    return toHost() || toPlugin();
}

/// Calls `toPlugin(scale)` and `toHost(node, scale)` as the kind of event demands, as one interact action.
template <typename ToPlugin, typename ToHost>
bool dispatch(EffectInstance& effect, OverlayEventEnum event, const RenderScale& viewerScale, ToPlugin toPlugin,
              ToHost toHost) {
    const NodePtr node = effect.getNode();
    if (!effect.hasOverlay() && !node->hasHostOverlay()) return false;
    // An effect that cannot handle a scale gets the default one, and so do the host handles, which
    // keeps both overlays in agreement.
    const RenderScale scale = effect.canHandleRenderScaleForOverlays() ? viewerScale : RenderScale();

    // The block ends the action and restores the flag before checkIfRenderNeeded runs below.
    bool used = false;
    {
        const ActionScope action(effect,
                                 event == eOverlayEventDraw ? ActionScope::eMayNest : ActionScope::eMustNotNest);
        // The earlier value is restored rather than false: a draw nested in a pen event would
        // otherwise clear the flag while that event is still being handled.
        const bool wasInteracting = effect.isDoingInteractAction();
        effect.setDoingInteractAction(true);
        const auto restore = qScopeGuard([&] { effect.setDoingInteractAction(wasInteracting); });
        used = offerEvent(
            effect, event, [&] { return toPlugin(scale); }, [&] { return toHost(*node, scale); });
    }
    // The changes of a drag are flushed by the pen-up that ends it.
    if (event != eOverlayEventDraw && event != eOverlayEventPenMotion) effect.checkIfRenderNeeded();
    return used;
}

/// For the events that reach the plug-in and the host with the same arguments.
template <typename ToPlugin, typename ToHost, typename... Details>
bool dispatchAlike(EffectInstance& effect, OverlayEventEnum event, ToPlugin toPlugin, ToHost toHost, double time,
                   const RenderScale& scale, ViewIdx view, const Details&... details) {
    // Both lambdas pass on s, the scale chosen by dispatch, and not the viewer's scale, which may
    // differ from it.
    return dispatch(
        effect, event, scale, [&](const RenderScale& s) { return (effect.*toPlugin)(time, s, view, details...); },
        [&](Node& node, const RenderScale& s) { return (node.*toHost)(time, s, view, details...); });
}

}  // namespace

// ---- Entry points

void EffectInstance::drawOverlay_public(double time, const RenderScale& scale, ViewIdx view) {
    // Drawing uses up nothing, so both callbacks answer false and the result is dropped.
    dispatch(
        *this, eOverlayEventDraw, scale,
        [&](const RenderScale& s) {
            drawOverlay(time, s, view);
            return false;
        },
        [&](Node& node, const RenderScale& s) {
            node.drawHostOverlay(time, s, view);
            return false;
        });
}

// The timestamp and the pen type go to the plug-in only. The two argument lists differ, which is
// why dispatchAlike does not fit here.
bool EffectInstance::onOverlayPenDown_public(double time, const RenderScale& scale, ViewIdx view,
                                             const QPointF& viewportPos, const QPointF& pos, double pressure,
                                             double timestamp, PenType pen) {
    return dispatch(
        *this, eOverlayEventPen, scale,
        [&](const RenderScale& s) {
            return onOverlayPenDown(time, s, view, viewportPos, pos, pressure, timestamp, pen);
        },
        [&](Node& node, const RenderScale& s) {
            return node.onOverlayPenDownDefault(time, s, view, viewportPos, pos, pressure);
        });
}

bool EffectInstance::onOverlayPenMotion_public(double time, const RenderScale& scale, ViewIdx view,
                                               const QPointF& viewportPos, const QPointF& pos, double pressure,
                                               double timestamp) {
    // Motion has a kind of its own only to skip the render check; the order in which the two sides
    // are asked is that of the other pen events.
    return dispatch(
        *this, eOverlayEventPenMotion, scale,
        [&](const RenderScale& s) { return onOverlayPenMotion(time, s, view, viewportPos, pos, pressure, timestamp); },
        [&](Node& node, const RenderScale& s) {
            return node.onOverlayPenMotionDefault(time, s, view, viewportPos, pos, pressure);
        });
}

bool EffectInstance::onOverlayPenUp_public(double time, const RenderScale& scale, ViewIdx view,
                                           const QPointF& viewportPos, const QPointF& pos, double pressure,
                                           double timestamp) {
    // Sent as a plain pen event, so the render check follows and picks up what the motions before
    // it have changed.
    return dispatch(
        *this, eOverlayEventPen, scale,
        [&](const RenderScale& s) { return onOverlayPenUp(time, s, view, viewportPos, pos, pressure, timestamp); },
        [&](Node& node, const RenderScale& s) {
            return node.onOverlayPenUpDefault(time, s, view, viewportPos, pos, pressure);
        });
}

bool EffectInstance::onOverlayPenDoubleClicked_public(double time, const RenderScale& scale, ViewIdx view,
                                                      const QPointF& viewportPos, const QPointF& pos) {
    // Treated like a pen-down: the host is asked first unless the effect prefers its own overlay,
    // and a render check follows.
    return dispatchAlike(*this, eOverlayEventPen, &EffectInstance::onOverlayPenDoubleClicked,
                         &Node::onOverlayPenDoubleClickedDefault, time, scale, view, viewportPos, pos);
}

bool EffectInstance::onOverlayKeyDown_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                                             KeyboardModifiers modifiers) {
    // For keys the plug-in comes first whatever its preference between the two overlays.
    return dispatchAlike(*this, eOverlayEventKey, &EffectInstance::onOverlayKeyDown, &Node::onOverlayKeyDownDefault,
                         time, scale, view, key, modifiers);
}

bool EffectInstance::onOverlayKeyUp_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                                           KeyboardModifiers modifiers) {
    return dispatchAlike(*this, eOverlayEventKey, &EffectInstance::onOverlayKeyUp, &Node::onOverlayKeyUpDefault, time,
                         scale, view, key, modifiers);
}

bool EffectInstance::onOverlayKeyRepeat_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                                               KeyboardModifiers modifiers) {
    // Each repeat is a full key event with its own render check, so a key held down can ask for a
    // render many times.
    return dispatchAlike(*this, eOverlayEventKey, &EffectInstance::onOverlayKeyRepeat, &Node::onOverlayKeyRepeatDefault,
                         time, scale, view, key, modifiers);
}

bool EffectInstance::onOverlayFocusGained_public(double time, const RenderScale& scale, ViewIdx view) {
    // True if either side used it, but both are told in any case.
    return dispatchAlike(*this, eOverlayEventFocus, &EffectInstance::onOverlayFocusGained,
                         &Node::onOverlayFocusGainedDefault, time, scale, view);
}

bool EffectInstance::onOverlayFocusLost_public(double time, const RenderScale& scale, ViewIdx view) {
    return dispatchAlike(*this, eOverlayEventFocus, &EffectInstance::onOverlayFocusLost,
                         &Node::onOverlayFocusLostDefault, time, scale, view);
}

// The viewport is stored before the effect's own hook is called, so the hook can already read it
// through getCurrentViewportForOverlays. The pointer is not owned.
void EffectInstance::setCurrentViewportForOverlays_public(OverlaySupport* viewport) {
    getNode()->setCurrentViewportForHostOverlays(viewport);
    _imp->overlaysViewport = viewport;
    setCurrentViewportForOverlays(viewport);
}

// Parameters with a custom interact are offered the colour first, and only those that accept it
// are redrawn. The effect's own overlay is told afterwards, whether or not a parameter accepted.
void EffectInstance::setInteractColourPicker_public(const PickedColour& colour, bool setColour, bool hasColour) {
    for (const KnobIPtr& knob : getKnobs()) {
        if (knob->getCustomInteract() && setKnobInteractColourPicker(*knob, colour, setColour, hasColour)) {
            knob->redraw();
        }
    }
    setInteractColourPicker(colour, setColour, hasColour);
}

// ---- An effect without an overlay uses no event

bool EffectInstance::onOverlayPenDown(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double,
                                      double, PenType) {
    // False lets offerEvent go on to the host handles when the plug-in was asked first.
    return false;
}

bool EffectInstance::onOverlayPenDoubleClicked(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&) {
    return false;
}

bool EffectInstance::onOverlayPenMotion(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double,
                                        double) {
    return false;
}

bool EffectInstance::onOverlayPenUp(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double,
                                    double) {
    return false;
}

bool EffectInstance::onOverlayKeyDown(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) {
    // As the plug-in is first in line for keys, this is what lets a host handle receive them.
    return false;
}

bool EffectInstance::onOverlayKeyUp(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) {
    return false;
}

bool EffectInstance::onOverlayKeyRepeat(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) {
    return false;
}

bool EffectInstance::onOverlayFocusGained(double, const RenderScale&, ViewIdx) {
    // The answer affects only the result here, since focus changes reach the host regardless.
    return false;
}

bool EffectInstance::onOverlayFocusLost(double, const RenderScale&, ViewIdx) {
    return false;
}

// ---- Services for overlay code

void EffectInstance::redrawOverlayInteract() {
    // Overlay code may ask for a redraw from within its own event. Queuing it avoids drawing the
    // overlay again before that event has been dealt with.
    if (isDoingInteractAction()) {
        getApp()->queueRedrawForAllViewers();
    } else {
        getApp()->redrawAllViewers();
    }
}

OverlaySupport* EffectInstance::getCurrentViewportForOverlays() const {
    return _imp->overlaysViewport;
}

// Outside an event, or without a viewport, the answer is the default scale.
RenderScale EffectInstance::getOverlayInteractRenderScale() const {
    if (!isDoingInteractAction() || !_imp->overlaysViewport) return {};
    // Despite the name of the getter its value is used as a mipmap level, not as a factor: level 1
    // stands for half size.
    return RenderScale::fromMipMapLevel(_imp->overlaysViewport->getCurrentRenderScale());
}

bool EffectInstance::isDoingInteractAction() const {
    return _imp->duringInteractAction;
}

// Whoever raises the flag has to put back the value found before, as dispatch does.
void EffectInstance::setDoingInteractAction(bool doing) {
    _imp->duringInteractAction = doing;
}

bool EffectInstance::setCurrentCursor(CursorEnum cursor) {
    // A viewer may still hand an interaction to the effect of a node that was deleted.
    const NodePtr node = isDoingInteractAction() ? getNode() : nullptr;
    // False means that no interaction is running or that the node is gone; the cursor is then
    // unchanged.
    if (!node) return false;
    node->setCurrentCursor(cursor);
    return true;
}

bool EffectInstance::setCurrentCursor(const QString& customCursorFilePath) {
    const NodePtr node = isDoingInteractAction() ? getNode() : nullptr;
    // Unlike the overload above, this one also fails when the node does not accept the file.
    return node && node->setCurrentCursor(customCursorFilePath);
}

// Takes ownership: the command is deleted with its last shared pointer, even if the node no longer
// exists. The caller must not delete it or push the same raw pointer twice.
void EffectInstance::pushUndoCommand(UndoCommand* command) {
    pushUndoCommand(std::shared_ptr<UndoCommand>(command));
}

void EffectInstance::pushUndoCommand(const std::shared_ptr<UndoCommand>& command) {
    // An interaction may end after its node was deleted; the edit then has nothing left to change.
    if (const NodePtr node = getNode()) node->pushUndoCommand(command);
}

// Kept as a weak reference, so being listed here does not keep a parameter alive.
void EffectInstance::addOverlaySlaveParam(const KnobIPtr& knob) {
    _imp->overlaySlaveParams.push_back(knob);
}

bool EffectInstance::isOverlaySlaveParam(const KnobI* knob) const {
    // An entry whose parameter has been destroyed locks to null and so matches no living one.
    return std::any_of(_imp->overlaySlaveParams.begin(), _imp->overlaySlaveParams.end(),
                       [knob](const KnobIWPtr& slave) { return slave.lock().get() == knob; });
}

}  // namespace Ombrix
