// The viewer's overlay events of the roto and roto-paint nodes, passed on to their viewer interaction.
#include "engine/roto/node/RotoPaintPrivate.h"

namespace Ombrix {

// True once initializeKnobs has created the interaction. Every handler below checks for null
// itself and does not rely on this having been asked first.
bool RotoPaint::hasOverlay() const {
    return _imp->interact != nullptr;
}

// Holding Ctrl lets the host's overlay go first; without an interaction the answer is simply true.
bool RotoPaint::shouldPreferPluginOverlayOverHostOverlay() const {
    return !_imp->interact || !_imp->interact->isCtrlHeld();
}

void RotoPaint::drawOverlay(double time, const RenderScale& scale, ViewIdx view) {
    // The local copy of the shared pointer keeps the interaction alive until the call returns,
    // even if the node's own pointer is reset meanwhile. The other handlers do the same.
    if (const auto interact = _imp->interact) interact->drawOverlay(time, scale, view);
}

// Returns whether the event was used; without an interaction it is false, so the event stays
// unclaimed. Only the second of the two positions is passed on.
bool RotoPaint::onOverlayPenDown(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF& pos,
                                 double pressure, double timestamp, PenType pen) {
    const auto interact = _imp->interact;
    return interact && interact->onPenDown(time, pos, pressure, timestamp, pen);
}

bool RotoPaint::onOverlayPenDoubleClicked(double time, const RenderScale&, ViewIdx, const QPointF&,
                                          const QPointF& pos) {
    const auto interact = _imp->interact;
    return interact && interact->onPenDoubleClicked(time, pos);
}

bool RotoPaint::onOverlayPenMotion(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF& pos,
                                   double pressure, double timestamp) {
    const auto interact = _imp->interact;
    return interact && interact->onPenMotion(time, pos, pressure, timestamp);
}

// Pressure and timestamp are dropped here, unlike on pen down and motion.
bool RotoPaint::onOverlayPenUp(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF& pos, double,
                               double) {
    const auto interact = _imp->interact;
    return interact && interact->onPenUp(time, pos);
}

// The interaction receives the key alone, without the modifiers.
bool RotoPaint::onOverlayKeyDown(double, const RenderScale&, ViewIdx, Key key, KeyboardModifiers) {
    const auto interact = _imp->interact;
    return interact && interact->onKeyDown(key);
}

bool RotoPaint::onOverlayKeyUp(double, const RenderScale&, ViewIdx, Key key, KeyboardModifiers) {
    const auto interact = _imp->interact;
    return interact && interact->onKeyUp(key);
}

// Repeats are never claimed, so holding a key down does not repeat its action through the
// interaction.
bool RotoPaint::onOverlayKeyRepeat(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) {
    return false;
}

bool RotoPaint::onOverlayFocusGained(double, const RenderScale&, ViewIdx) {
    return false;
}

// Passed on, whereas gaining the focus is ignored.
bool RotoPaint::onOverlayFocusLost(double, const RenderScale&, ViewIdx) {
    const auto interact = _imp->interact;
    return interact && interact->onFocusLost();
}

// onRelease tells the interaction whether the rectangle is final or still being dragged.
void RotoPaint::onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) {
    if (const auto interact = _imp->interact) interact->onViewportSelectionUpdated(rectangle, onRelease);
}

void RotoPaint::onInteractViewportSelectionCleared() {
    if (const auto interact = _imp->interact) interact->onViewportSelectionCleared();
}

}  // namespace Ombrix
