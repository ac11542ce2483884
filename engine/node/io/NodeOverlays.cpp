/*
 * Connects a node to the overlays drawn over the viewer, both those the host makes from parameters
 * and the effect's own. The add...Interact methods pack their parameters into an overlay object
 * and queue it on the node; initializeHostOverlays() hands the queue to the GUI object once there
 * is one. Drawing, pen, key and focus events are passed on to that GUI object, and without it they
 * do nothing or answer false. The remaining queries combine the state of the GUI, the effect and
 * the node.
 */
#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/HostOverlayKnobs.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

/// False without a GUI object.
template <typename Question, typename... Args>
bool askGui(const Node& node, Question question, const Args&... args) {
    // The local pointer keeps the GUI object alive during the call. `Question` is deduced, so an
    // overloaded method cannot be passed without a cast. Arguments arrive as const references; a
    // result to be written has to go through a pointer, as in getOverlayColor().
    const NodeGuiIPtr gui = node.getNodeGui();
    return gui && ((*gui).*question)(args...);
}

/// `knobs` follows the order of the overlay's roles.
template <typename Overlay>
void addOverlay(Node& node, const KnobsVec& knobs) {
    // In background mode no overlay is made or queued.
    if (appPTR->isBackground()) return;
    const auto overlay = std::make_shared<Overlay>();
    for (std::size_t role = 0; role < knobs.size(); ++role) {
        // A null parameter is skipped but still uses up its role: {a, null, b} gives a role 0 and
        // b role 2.
        if (knobs[role]) overlay->addKnob(knobs[role], static_cast<int>(role));
    }
    stateOf(node).pendingOverlays.push_back(overlay);
    // Shows the overlay at once if the node has its GUI object; otherwise it stays queued until a
    // later call finds one.
    node.initializeHostOverlays();
}

}  // namespace

void Node::addPositionInteract(const KnobDoublePtr& position, const KnobBoolPtr& interactive) {
    addOverlay<HostOverlayKnobsPosition>(*this, {position, interactive});
}

void Node::addTransformInteract(const KnobDoublePtr& translate, const KnobDoublePtr& scale,
                                const KnobBoolPtr& scaleUniform, const KnobDoublePtr& rotate,
                                const KnobDoublePtr& skewX, const KnobDoublePtr& skewY, const KnobChoicePtr& skewOrder,
                                const KnobDoublePtr& center, const KnobBoolPtr& invert,
                                const KnobBoolPtr& interactive) {
    // The list is in role order, which differs from the order of the arguments: center is role 6
    // and skewOrder role 7. Swapping two entries would still compile but give the parameters each
    // other's roles.
    addOverlay<HostOverlayKnobsTransform>(
        *this, {translate, scale, scaleUniform, rotate, skewX, skewY, center, skewOrder, invert, interactive});
}

void Node::addCornerPinInteract(const KnobDoublePtr& from1, const KnobDoublePtr& from2, const KnobDoublePtr& from3,
                                const KnobDoublePtr& from4, const KnobDoublePtr& to1, const KnobDoublePtr& to2,
                                const KnobDoublePtr& to3, const KnobDoublePtr& to4, const KnobBoolPtr& enable1,
                                const KnobBoolPtr& enable2, const KnobBoolPtr& enable3, const KnobBoolPtr& enable4,
                                const KnobChoicePtr& overlayPoints, const KnobBoolPtr& invert,
                                const KnobBoolPtr& interactive) {
    // Roles 0 to 3 are the from points, 4 to 7 the to points, 8 to 11 the enable switches, then
    // overlayPoints 12, invert 13 and interactive 14.
    addOverlay<HostOverlayKnobsCornerPin>(*this, {from1, from2, from3, from4, to1, to2, to3, to4, enable1, enable2,
                                                  enable3, enable4, overlayPoints, invert, interactive});
}

void Node::initializeHostOverlays() {
    const NodeGuiIPtr gui = getNodeGui();
    // Leaves before the queue is touched, so overlays added ahead of the GUI object are not lost.
    if (!gui) return;
    // The queue is emptied before the loop starts. No overlay is handed over twice, and one queued
    // while the loop runs waits for the next call.
    for (const HostOverlayKnobsPtr& overlay : std::exchange(_imp->pendingOverlays, {}))
        gui->addDefaultInteract(overlay);
}

void Node::removePositionHostOverlay(KnobI* knob) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->removePositionHostOverlay(knob);
}

bool Node::hasHostOverlay() const {
    return askGui(*this, &NodeGuiI::hasHostOverlay);
}

bool Node::hasHostOverlayForParam(const KnobI* knob) const {
    return askGui(*this, &NodeGuiI::hasHostOverlayForParam, knob);
}

bool Node::hasOverlay() const {
    const EffectInstancePtr effect = getEffectInstance();
    // The effect is required even for a host overlay: a node without an effect reports none.
    return effect && (hasHostOverlay() || effect->hasOverlay());
}

bool Node::shouldDrawOverlay() const {
    // A roto context counts as something to draw even if hasOverlay() is false. The other
    // conditions must all hold as well: a node that is disabled, belongs to a multi-instance
    // parent, or has its panel closed or minimized draws nothing.
    return (hasOverlay() || _imp->rotoContext) && isPartOfProject() && isActivated() && !isNodeDisabled() &&
           !getParentMultiInstance() && isSettingsPanelVisible() && !isSettingsPanelMinimized();
}

bool Node::canHandleRenderScaleForOverlays() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->canHandleRenderScaleForOverlays();
}

bool Node::getOverlayColor(double* r, double* g, double* b) const {
    // Unlike getColor(), this does not clear the values first: without a GUI object r, g and b
    // keep what the caller had in them.
    return askGui(*this, &NodeGuiI::getOverlayColor, r, g, b);
}

void Node::setCurrentViewportForHostOverlays(OverlaySupport* viewport) {
    const NodeGuiIPtr gui = getNodeGui();
    // The viewport is passed on only if there is a host overlay to use it.
    if (gui && gui->hasHostOverlay()) gui->setCurrentViewportForHostOverlays(viewport);
}

void Node::setCurrentCursor(CursorEnum cursor) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->setCurrentCursor(cursor);
}

bool Node::setCurrentCursor(const QString& customCursorFile) {
    const NodeGuiIPtr gui = getNodeGui();
    // False means either that there is no GUI object or that it answered false; the caller cannot
    // tell which.
    return gui && gui->setCurrentCursor(customCursorFile);
}

void Node::drawHostOverlay(double time, const RenderScale& scale, ViewIdx view) {
    if (const NodeGuiIPtr gui = getNodeGui()) gui->drawHostOverlay(time, scale, view);
}

bool Node::onOverlayPenDownDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                   const QPointF& pos, double pressure) {
    // This and the handlers below return the GUI object's answer as it is. A false can also mean
    // that there is no GUI object.
    return askGui(*this, &NodeGuiI::onOverlayPenDownDefault, time, scale, view, viewportPos, pos, pressure);
}

bool Node::onOverlayPenDoubleClickedDefault(double time, const RenderScale& scale, ViewIdx view,
                                            const QPointF& viewportPos, const QPointF& pos) {
    return askGui(*this, &NodeGuiI::onOverlayPenDoubleClickedDefault, time, scale, view, viewportPos, pos);
}

bool Node::onOverlayPenMotionDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                     const QPointF& pos, double pressure) {
    return askGui(*this, &NodeGuiI::onOverlayPenMotionDefault, time, scale, view, viewportPos, pos, pressure);
}

bool Node::onOverlayPenUpDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                 const QPointF& pos, double pressure) {
    return askGui(*this, &NodeGuiI::onOverlayPenUpDefault, time, scale, view, viewportPos, pos, pressure);
}

bool Node::onOverlayKeyDownDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                   KeyboardModifiers modifiers) {
    // Key and modifiers are passed on unchanged, with no test here of whether the overlay should
    // be drawn.
    return askGui(*this, &NodeGuiI::onOverlayKeyDownDefault, time, scale, view, key, modifiers);
}

bool Node::onOverlayKeyUpDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                 KeyboardModifiers modifiers) {
    return askGui(*this, &NodeGuiI::onOverlayKeyUpDefault, time, scale, view, key, modifiers);
}

bool Node::onOverlayKeyRepeatDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                     KeyboardModifiers modifiers) {
    return askGui(*this, &NodeGuiI::onOverlayKeyRepeatDefault, time, scale, view, key, modifiers);
}

bool Node::onOverlayFocusGainedDefault(double time, const RenderScale& scale, ViewIdx view) {
    return askGui(*this, &NodeGuiI::onOverlayFocusGainedDefault, time, scale, view);
}

bool Node::onOverlayFocusLostDefault(double time, const RenderScale& scale, ViewIdx view) {
    return askGui(*this, &NodeGuiI::onOverlayFocusLostDefault, time, scale, view);
}

}  // namespace Ombrix
