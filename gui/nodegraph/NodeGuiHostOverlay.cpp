// The node item's side of the handles that the host draws in the viewer: it owns their container and hands it the
// viewer's drawing and events.

#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/HostOverlay.h"

namespace Ombrix {

namespace {

// Halves go away from zero and negative values round rather than truncate: 2.5 gives 3, -2.5 gives
// -3 and -0.6 gives -1, where a bare cast would give 0. The pen handlers use it for the viewport
// position only.
QPoint rounded(const QPointF& p) {
    return {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
}

// A writable buffer shared by the three key handlers, which pass it as the last argument of the
// container's key calls. Each sets its one character back to zero first, so that nothing written
// there during an earlier event is carried into the next.
char emptyKeyString[1] = {0};

}  // namespace

// The container is made on the first call. It is built from shared_from_this(), so the item must
// already be held by a shared pointer: this cannot run from the constructor. The viewers are
// redrawn only when addInteract() accepts the knobs and the node and its application still exist.
void NodeGui::addDefaultInteract(const HostOverlayKnobsPtr& knobs) {
    if (!_hostOverlay) _hostOverlay = std::make_shared<HostOverlay>(shared_from_this());
    if (!_hostOverlay->addInteract(knobs)) return;
    const NodePtr node = getNode();
    if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->redrawAllViewers();
}

void NodeGui::removePositionHostOverlay(KnobI* knob) {
    if (!_hostOverlay) return;
    _hostOverlay->removePositionHostOverlay(knob);
    // An empty container is dropped, so the null tests elsewhere here skip a node with no handles
    // left. A later addDefaultInteract() builds a new one, which knows nothing of the viewport
    // given to the old.
    if (_hostOverlay->isEmpty()) _hostOverlay.reset();
}

bool NodeGui::hasHostOverlayForParam(const KnobI* knob) const {
    return _hostOverlay && _hostOverlay->hasHostOverlayForParam(knob);
}

// Without a container the viewport is not kept, so it has to be given again once handles exist,
// and before drawHostOverlay(), which reads it back.
void NodeGui::setCurrentViewportForHostOverlays(OverlaySupport* viewport) {
    if (_hostOverlay) _hostOverlay->setCallingViewport(viewport);
}

void NodeGui::drawHostOverlay(double time, const RenderScale& renderScale, ViewIdx view) {
    if (!_hostOverlay) return;
    // The saver is a named local so that it lives until draw() has returned; an unnamed temporary
    // would end before the drawing began.
    const OmbrixOverlayInteractSupport::OGLContextSaver saver(_hostOverlay->getLastCallingViewport());
    _hostOverlay->draw(time, renderScale, view);
}

// What an interact writes may call back a script that takes the node's last handle away, and the container with it,
// while the container still handles the event: each handler holds its own reference until the event is over.

bool NodeGui::onOverlayPenDownDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                      const QPointF& viewportPos, const QPointF& pos, double pressure) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    // The container takes the two positions in the opposite order to this method: first pos with
    // its fractions, then the viewport position in whole pixels. With no container the result is
    // false.
    return overlay && overlay->penDown(time, renderScale, view, pos, rounded(viewportPos), pressure);
}

bool NodeGui::onOverlayPenDoubleClickedDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                               const QPointF& viewportPos, const QPointF& pos) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->penDoubleClicked(time, renderScale, view, pos, rounded(viewportPos));
}

bool NodeGui::onOverlayPenMotionDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                        const QPointF& viewportPos, const QPointF& pos, double pressure) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->penMotion(time, renderScale, view, pos, rounded(viewportPos), pressure);
}

bool NodeGui::onOverlayPenUpDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                    const QPointF& viewportPos, const QPointF& pos, double pressure) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->penUp(time, renderScale, view, pos, rounded(viewportPos), pressure);
}

// The modifiers are left unnamed because they are not passed on: the container gets only the key,
// as an int, and the shared buffer.
bool NodeGui::onOverlayKeyDownDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                                      KeyboardModifiers) {
    emptyKeyString[0] = 0;
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->keyDown(time, renderScale, view, static_cast<int>(key), emptyKeyString);
}

bool NodeGui::onOverlayKeyUpDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                                    KeyboardModifiers) {
    emptyKeyString[0] = 0;
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->keyUp(time, renderScale, view, static_cast<int>(key), emptyKeyString);
}

bool NodeGui::onOverlayKeyRepeatDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                                        KeyboardModifiers) {
    emptyKeyString[0] = 0;
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->keyRepeat(time, renderScale, view, static_cast<int>(key), emptyKeyString);
}

bool NodeGui::onOverlayFocusGainedDefault(double time, const RenderScale& renderScale, ViewIdx view) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->gainFocus(time, renderScale, view);
}

// NodeGui::onDeactivated() does not come through here: it calls loseFocus() on the container
// itself, to end a drag when the node leaves the graph.
bool NodeGui::onOverlayFocusLostDefault(double time, const RenderScale& renderScale, ViewIdx view) {
    const std::shared_ptr<HostOverlay> overlay = getHostOverlay();
    return overlay && overlay->loseFocus(time, renderScale, view);
}

}  // namespace Ombrix
