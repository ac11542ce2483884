#include "engine/base/gl/OpenGL.h"

#include "gui/viewer/OverlayDispatch.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/viewer/OverlayTransforms.h"
#include "gui/widgets/QtEnumConvert.h"
#include "gui/window/Gui.h"

namespace Ombrix {

std::list<NodePtr> nodesEntitledForOverlays(Gui* gui) {
    std::list<NodePtr> nodes;
    if (gui) gui->getNodesEntitledForOverlays(nodes);
    return nodes;
}

namespace {

bool isModifierKey(int key) { return key >= Qt::Key_Shift && key <= Qt::Key_Alt; }

/// How a point of the viewer lands in a node's coordinates.
enum class Landing {
    eLanded,
    /// Behind the projection (w < 0).
    eBehind,
    /// Nowhere: a transform that flattens the image (a scale of 0) has no inverse, and a point of no number would place
    /// a shape's point or a handle there.
    eNowhere,
};

/// Where `pos` lands in the node's coordinates; with `absoluteW` the sign of w is dropped and nothing lands behind.
Landing toNodePosition(const Transform::Matrix3x3& transform, const QPointF& pos, bool absoluteW, QPointF* out) {
    const Transform::Point3D p =
        Transform::matApply(Transform::matInverse(transform), Transform::Point3D(pos.x(), pos.y(), 1.));
    double w = p.z;
    if (w < 0) {
        if (!absoluteW) return Landing::eBehind;
        w = -w;
    }
    const QPointF landed(p.x / w, p.y / w);
    if (!std::isfinite(landed.x()) || !std::isfinite(landed.y())) return Landing::eNowhere;
    *out = landed;
    return Landing::eLanded;
}

}  // namespace

struct OverlayDispatch::Implementation {
    OverlayDispatchHost* host;
    std::weak_ptr<Node> lastOverlayNode;
    bool hasPenDown = false;
    bool hasCaughtPenMotionWhileDragging = false;
    /// The nodes whose overlays took the press or a motion of it: each hears its release.
    std::vector<std::weak_ptr<Node>> pressedBy;
    /// The key and modifiers of an automatic release that waits for the repeated press that comes with it.
    std::optional<std::pair<int, Qt::KeyboardModifiers>> heldRelease;

    double currentFrame(const AppInstancePtr& app) const {
        const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr;
        return timeline ? timeline->currentFrame() : 0.;
    }

    /// The node's time for the viewer's `time`; `shown` tells whether it is shown at that very time.
    double nodeTime(double time, ViewIdx view, const NodePtr& node, bool* related = nullptr) const {
        double t = time;
        const bool found = getTimeTransform(time, view, node, host->overlayViewerNode(), &t);
        if (related) *related = found;
        return found ? t : time;
    }

    /// False when the node is related to the viewer and is seen at another frame than `time`.
    bool shownAt(double time, ViewIdx view, const NodePtr& node, double* t) const {
        bool related = false;
        *t = nodeTime(time, view, node, &related);
        return !related || *t == time;
    }

    /// The node's position for `pos`, through the transforms between it and the viewer at the viewer's `frame`.
    Landing nodeLanding(double frame, ViewIdx view, const NodePtr& node, const QPointF& pos, bool absoluteW,
                        QPointF* out) const {
        Transform::Matrix3x3 m;
        if (getOverlayTransform(frame, view, node, host->overlayViewerNode(), &m))
            return toNodePosition(m, pos, absoluteW, out);
        *out = pos;
        return Landing::eLanded;
    }
    /// The same, false when the node must not get it.
    bool nodePosition(double frame, ViewIdx view, const NodePtr& node, const QPointF& pos, bool absoluteW,
                      QPointF* out) const {
        return nodeLanding(frame, view, node, pos, absoluteW, out) == Landing::eLanded;
    }

    EffectInstancePtr liveEffect(const NodePtr& node) const {
        if (!node || host->hasInactiveNodeViewerContext(node)) return nullptr;
        EffectInstancePtr effect = node->getEffectInstance();
        if (effect) effect->setCurrentViewportForOverlays_public(host->overlayViewport());
        return effect;
    }

    void flush(const AppInstancePtr& app) const {
        if (app && host->overlayRedrawRequests() > 0) app->redrawAllViewers();
    }
    void clear() const { host->clearOverlayRedrawRequests(); }

    /// Takes the last overlay node out of `nodes` and returns it when it is still there.
    NodePtr takeLast(std::list<NodePtr>* nodes) const {
        const NodePtr last = lastOverlayNode.lock();
        if (!last) return nullptr;
        const auto it = std::find(nodes->begin(), nodes->end(), last);
        if (it == nodes->end()) return nullptr;
        nodes->erase(it);
        return last;
    }

    bool penDown(const NodePtr& node, const RenderScale& scale, PenType pen, const QPointF& viewportPos,
                 const QPointF& pos, double pressure, double timestamp, bool motion) {
        const AppInstancePtr app = host->overlayApp();
        const ViewIdx view = host->overlayCurrentView();
        const double frame = currentFrame(app);
        double t = 0;
        if (!shownAt(frame, view, node, &t)) return false;
        QPointF p;
        if (!nodePosition(frame, view, node, pos, false, &p)) return false;
        if (!node || host->hasInactiveNodeViewerContext(node)) return false;
        if (motion && hasPenDown && app && !app->isDraftRenderEnabled()) app->setDraftRenderEnabled(true);
        const EffectInstancePtr effect = liveEffect(node);
        if (!effect) return false;
        const bool taken = motion ? effect->onOverlayPenMotion_public(t, scale, view, viewportPos, p, pressure, timestamp)
                                  : effect->onOverlayPenDown_public(t, scale, view, viewportPos, p, pressure, timestamp,
                                                                    pen);
        if (!taken) return false;
        lastOverlayNode = node;
        if (motion && hasPenDown) hasCaughtPenMotionWhileDragging = true;
        if (hasPenDown && std::none_of(pressedBy.begin(), pressedBy.end(),
                                       [&](const std::weak_ptr<Node>& n) { return n.lock() == node; }))
            pressedBy.push_back(node);
        return true;
    }

    bool keyDown(const NodePtr& node, const RenderScale& scale, QKeyEvent* event, bool repeat) {
        const AppInstancePtr app = host->overlayApp();
        double t = 0;
        if (!shownAt(currentFrame(app), ViewIdx(0), node, &t)) return false;
        const EffectInstancePtr effect = liveEffect(node);
        if (!effect) return false;
        bool taken = host->checkNodeViewerContextShortcuts(node, static_cast<Qt::Key>(event->key()),
                                                           event->modifiers());
        if (!taken) {
            const Key key = QtEnumConvert::fromQtKey(event->key());
            const KeyboardModifiers mods = QtEnumConvert::fromQtModifiers(event->modifiers());
            const ViewIdx view = host->overlayCurrentView();
            taken = repeat ? effect->onOverlayKeyRepeat_public(t, scale, view, key, mods)
                           : effect->onOverlayKeyDown_public(t, scale, view, key, mods);
        }
        if (taken) lastOverlayNode = node;
        return taken;
    }

    /// Pointer gates: a window, an application, and no dialog on show.
    AppInstancePtr pointerApp() const {
        AppInstancePtr app = host->overlayApp();
        if (!app || app->isShowingDialog()) return nullptr;
        return app;
    }
};

OverlayDispatch::OverlayDispatch(OverlayDispatchHost* host) : _imp(std::make_unique<Implementation>()) {
    _imp->host = host;
}

OverlayDispatch::~OverlayDispatch() = default;

NodePtr OverlayDispatch::lastOverlayNode() const { return _imp->lastOverlayNode.lock(); }
bool OverlayDispatch::hasPenDown() const { return _imp->hasPenDown; }
bool OverlayDispatch::hasCaughtPenMotionWhileDragging() const { return _imp->hasCaughtPenMotionWhileDragging; }

void OverlayDispatch::drawOverlays(double time, const RenderScale& scale) const {
    OverlayDispatchHost* host = _imp->host;
    const AppInstancePtr app = host->overlayApp();
    if (!app || !host->overlayViewport() || host->overlaysHidden() || app->isShowingDialog()) return;
    const ViewIdx view = host->overlayCurrentView();
    const std::list<NodePtr> nodes = host->nodesEntitledForOverlays();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const NodePtr& node = *it;
        auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        if (!item) continue;
        // Every node's frame is measured from the viewer's own frame.
        bool related = false;
        const double t = _imp->nodeTime(time, view, node, &related);
        item->setOverlayLocked(related && t != time);
        // The transforms between the node and the image are those of the frames the nodes on the way are seen at,
        // starting from the viewer's.
        Transform::Matrix3x3 m;
        const bool transformed = getOverlayTransform(time, view, node, host->overlayViewerNode(), &m);
        GLfloat saved[16];
        if (transformed) {
            const auto& a = m.m;
            // Row-major 3 × 3 into a column-major 4 × 4 that leaves z alone.
            const GLdouble m4[16] = {a[0], a[3], 0, a[6], a[1], a[4], 0, a[7], 0, 0, 1, 0, a[2], a[5], 0, a[8]};
            glMatrixMode(GL_MODELVIEW);
            glGetFloatv(GL_MODELVIEW_MATRIX, saved);
            glMultMatrixd(m4);
        }
        if (const EffectInstancePtr effect = _imp->liveEffect(node)) effect->drawOverlay_public(t, scale, view);
        if (transformed) {
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(saved);
        }
    }
}

bool OverlayDispatch::notifyOverlaysPenDown(const RenderScale& scale, PenType pen, const QPointF& viewportPos,
                                            const QPointF& pos, double pressure, double timestamp) {
    const AppInstancePtr app = _imp->pointerApp();
    if (!app) return false;
    // A press of another button during a press adds to it.
    if (!_imp->hasPenDown) _imp->pressedBy.clear();
    _imp->hasPenDown = true;
    _imp->hasCaughtPenMotionWhileDragging = false;
    std::list<NodePtr> nodes = _imp->host->nodesEntitledForOverlays();
    if (const NodePtr last = _imp->takeLast(&nodes)) {
        if (_imp->penDown(last, scale, pen, viewportPos, pos, pressure, timestamp, false)) return true;
    }
    // The pointer goes to the overlays in the order they lie on the image: the panel shown last is drawn last, over
    // the others, so of two handles in one place the press takes the one the user sees, not one of another node
    // hidden under it.
    for (const NodePtr& node : nodes) {
        if (_imp->penDown(node, scale, pen, viewportPos, pos, pressure, timestamp, false)) return true;
    }
    _imp->flush(app);
    _imp->clear();
    return false;
}

bool OverlayDispatch::notifyOverlaysPenMotion(const RenderScale& scale, const QPointF& viewportPos,
                                              const QPointF& pos, double pressure, double timestamp) {
    const AppInstancePtr app = _imp->pointerApp();
    if (!app) return false;
    std::list<NodePtr> nodes = _imp->host->nodesEntitledForOverlays();
    if (const NodePtr last = _imp->takeLast(&nodes)) {
        if (_imp->penDown(last, scale, ePenTypeCursor, viewportPos, pos, pressure, timestamp, true)) return true;
    }
    for (const NodePtr& node : nodes) {
        if (_imp->penDown(node, scale, ePenTypeCursor, viewportPos, pos, pressure, timestamp, true)) return true;
    }
    _imp->flush(app);
    _imp->clear();
    return false;
}

bool OverlayDispatch::notifyOverlaysPenDoubleClick(const RenderScale& scale, const QPointF& viewportPos,
                                                   const QPointF& pos) {
    const AppInstancePtr app = _imp->host->overlayApp();
    if (!app) return false;
    const ViewIdx view = _imp->host->overlayCurrentView();
    const double frame = _imp->currentFrame(app);
    const std::list<NodePtr> nodes = _imp->host->nodesEntitledForOverlays();
    for (const NodePtr& node : nodes) {
        const double t = _imp->nodeTime(frame, view, node);
        QPointF p;
        // A point behind the projection ends the click; a node that the image is flattened on the way to only misses
        // it, and the others still hear it.
        const Landing landing = _imp->nodeLanding(frame, view, node, pos, false, &p);
        if (landing == Landing::eBehind) return false;
        if (landing == Landing::eNowhere) continue;
        const EffectInstancePtr effect = _imp->liveEffect(node);
        if (!effect) continue;
        if (effect->onOverlayPenDoubleClicked_public(t, scale, view, viewportPos, p)) {
            _imp->lastOverlayNode = node;
            return true;
        }
    }
    return false;
}

bool OverlayDispatch::notifyOverlaysPenUp(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos,
                                          double pressure, double timestamp) {
    const AppInstancePtr shownApp = _imp->host->overlayApp();
    if (!shownApp) return false;
    // The drag ends even when a dialog came up meanwhile: its draft renders would stay on after the dialog, the next
    // motion would count as a drag, and the handle the overlays took the press on would follow the pointer with no
    // button down. The overlays that heard the press hear its release, dialog or not.
    const bool pressed = _imp->hasPenDown;
    bool renderNeeded = false;
    if (shownApp->isDraftRenderEnabled()) {
        shownApp->setDraftRenderEnabled(false);
        renderNeeded = _imp->hasCaughtPenMotionWhileDragging;
    }
    _imp->hasPenDown = false;
    _imp->hasCaughtPenMotionWhileDragging = false;
    _imp->lastOverlayNode.reset();
    const std::vector<std::weak_ptr<Node>> pressedBy = std::exchange(_imp->pressedBy, {});
    const AppInstancePtr app = pressed ? shownApp : _imp->pointerApp();
    if (!app) return false;
    const ViewIdx view = _imp->host->overlayCurrentView();
    const double frame = _imp->currentFrame(app);
    bool taken = false;
    std::vector<NodePtr> released;
    const auto release = [&](const NodePtr& node, const EffectInstancePtr& effect, double t) {
        // A release that lands nowhere in the node still ends what its press began, at the viewer's point.
        QPointF p;
        if (!_imp->nodePosition(frame, view, node, pos, true, &p)) p = pos;
        released.push_back(node);
        taken = effect->onOverlayPenUp_public(t, scale, view, viewportPos, p, pressure, timestamp) || taken;
    };
    // Every live overlay gets the release; one shown at another frame is only skipped.
    for (const NodePtr& node : _imp->host->nodesEntitledForOverlays()) {
        double t = 0;
        if (!_imp->shownAt(frame, view, node, &t)) continue;
        if (const EffectInstancePtr effect = _imp->liveEffect(node)) release(node, effect, t);
    }
    // An overlay that took the press hears its release even when it is shown no more, or now at another frame: its
    // drag would go on at the next motion, with no button down.
    for (const std::weak_ptr<Node>& weak : pressedBy) {
        const NodePtr node = weak.lock();
        // A node deleted meanwhile takes no more edits.
        if (!node || !node->isActivated() || std::find(released.begin(), released.end(), node) != released.end())
            continue;
        const EffectInstancePtr effect = node->getEffectInstance();
        if (!effect) continue;
        effect->setCurrentViewportForOverlays_public(_imp->host->overlayViewport());
        release(node, effect, _imp->nodeTime(frame, view, node));
    }
    if (!taken && !renderNeeded) _imp->flush(app);
    _imp->clear();
    if (renderNeeded) app->renderAllViewers(true);
    return taken;
}

bool OverlayDispatch::notifyOverlaysKeyDown(const RenderScale& scale, QKeyEvent* event) {
    releaseHeldKey(scale);
    const AppInstancePtr app = _imp->host->overlayApp();
    if (!app) return false;
    const bool modifier = isModifierKey(event->key());
    std::list<NodePtr> nodes = _imp->host->nodesEntitledForOverlays();
    if (const NodePtr last = _imp->takeLast(&nodes)) {
        if (_imp->keyDown(last, scale, event, false) && !modifier) return true;
    }
    if (modifier) {
        // A modifier is offered to every overlay and still runs the shortcuts.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) _imp->keyDown(*it, scale, event, false);
        app->queueRedrawForAllViewers();
    } else {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (_imp->keyDown(*it, scale, event, false)) return true;
        }
    }
    _imp->flush(app);
    _imp->clear();
    return false;
}

bool OverlayDispatch::notifyOverlaysKeyRepeat(const RenderScale& scale, QKeyEvent* event) {
    // The automatic release before this press is no release for an overlay that takes the repeat: the key stays
    // down for it. For the others the key goes up here, to come down again as a press.
    const auto held = std::exchange(_imp->heldRelease, std::nullopt);
    const AppInstancePtr app = _imp->host->overlayApp();
    if (!app) return false;
    std::list<NodePtr> nodes = _imp->host->nodesEntitledForOverlays();
    if (const NodePtr last = _imp->takeLast(&nodes)) {
        if (_imp->keyDown(last, scale, event, true)) return true;
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (_imp->keyDown(*it, scale, event, true)) return true;
    }
    _imp->flush(app);
    _imp->clear();
    _imp->heldRelease = held;
    releaseHeldKey(scale);
    return false;
}

void OverlayDispatch::releaseHeldKey(const RenderScale& scale) {
    const auto held = std::exchange(_imp->heldRelease, std::nullopt);
    if (!held) return;
    QKeyEvent release(QEvent::KeyRelease, held->first, held->second);
    notifyOverlaysKeyUp(scale, &release);
}

bool OverlayDispatch::notifyOverlaysKeyUp(const RenderScale& scale, QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        // A held key repeats as a release and a press at once; the press decides what the release was.
        releaseHeldKey(scale);
        _imp->heldRelease = std::pair(event->key(), event->modifiers());
        return false;
    }
    _imp->heldRelease.reset();
    const AppInstancePtr app = _imp->host->overlayApp();
    if (!app) return false;
    _imp->lastOverlayNode.reset();
    const double frame = _imp->currentFrame(app);
    const ViewIdx view = _imp->host->overlayCurrentView();
    const Key key = QtEnumConvert::fromQtKey(event->key());
    const KeyboardModifiers mods = QtEnumConvert::fromQtModifiers(event->modifiers());
    bool taken = false;
    for (const NodePtr& node : _imp->host->nodesEntitledForOverlays()) {
        double t = 0;
        if (!_imp->shownAt(frame, ViewIdx(0), node, &t)) continue;
        const EffectInstancePtr effect = _imp->liveEffect(node);
        if (!effect) continue;
        taken = effect->onOverlayKeyUp_public(t, scale, view, key, mods) || taken;
    }
    if (isModifierKey(event->key())) app->queueRedrawForAllViewers();
    _imp->flush(app);
    _imp->clear();
    return taken;
}

namespace {

template <typename Call>
bool focusChange(OverlayDispatchHost* host, const AppInstancePtr& app, double frame, Call call) {
    bool taken = false;
    const ViewIdx view = host->overlayCurrentView();
    for (const NodePtr& node : host->nodesEntitledForOverlays()) {
        double t = frame;
        getTimeTransform(frame, ViewIdx(0), node, host->overlayViewerNode(), &t);
        if (!node || host->hasInactiveNodeViewerContext(node)) continue;
        const EffectInstancePtr effect = node->getEffectInstance();
        if (!effect) continue;
        effect->setCurrentViewportForOverlays_public(host->overlayViewport());
        taken = call(effect, t, view) || taken;
    }
    if (!taken && host->overlayRedrawRequests() > 0) app->redrawAllViewers();
    host->clearOverlayRedrawRequests();
    return taken;
}

}  // namespace

bool OverlayDispatch::notifyOverlaysFocusGained(const RenderScale& scale) {
    const AppInstancePtr app = _imp->pointerApp();
    if (!app) return false;
    return focusChange(_imp->host, app, _imp->currentFrame(app),
                       [&](const EffectInstancePtr& e, double t, ViewIdx v) {
                           return e->onOverlayFocusGained_public(t, scale, v);
                       });
}

bool OverlayDispatch::notifyOverlaysFocusLost(const RenderScale& scale) {
    _imp->heldRelease.reset();
    const AppInstancePtr app = _imp->pointerApp();
    if (!app) return false;
    return focusChange(_imp->host, app, _imp->currentFrame(app),
                       [&](const EffectInstancePtr& e, double t, ViewIdx v) {
                           return e->onOverlayFocusLost_public(t, scale, v);
                       });
}

}  // namespace Ombrix
