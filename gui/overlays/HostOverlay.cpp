// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/HostOverlay.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/animation/Curve.h"
#include "engine/effect/HostOverlayKnobs.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/CornerPinInteract.h"
#include "gui/overlays/DefaultInteract.h"
#include "gui/overlays/PositionInteract.h"
#include "gui/overlays/TransformInteract.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/TextRenderer.h"

namespace Ombrix {

// ---- DefaultInteractI services

void shiftForShadowPass(int pass, const OfxPointD& shadow) {
    glMatrixMode(GL_PROJECTION);
    if (pass == 0) {
        glTranslated(shadow.x, -shadow.y, 0);
    } else {
        glTranslated(-shadow.x, shadow.y, 0);
    }
    glMatrixMode(GL_MODELVIEW);
}

double overlayDpiRatio() {
    return appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
}

void DefaultInteractI::renderText(float x, float y, float scaleX, float scaleY, const QString& text,
                                  const QColor& color, const QFont& font, int flags) const {
    _overlay->renderText(x, y, scaleX, scaleY, text, color, font, flags);
}

void DefaultInteractI::requestRedraw() const {
    _overlay->requestRedraw();
}

void DefaultInteractI::getPixelScale(double& x, double& y) const {
    _overlay->n_getPixelScale(x, y);
}

double DefaultInteractI::getScreenPixelRatio() const {
    return _overlay->n_getScreenPixelRatio();
}

double roundToPixelScaleDecade(double value, double pixelScale) {
    if (!(pixelScale > 0) || !std::isfinite(pixelScale)) return value;
    const double decade = std::pow(10., std::floor(std::log10(pixelScale)));
    return decade * std::floor(value / decade + 0.5);
}

// ---- The container

struct HostOverlay::Implementation {
    std::list<std::shared_ptr<DefaultInteractI>> interacts;
    NodeGuiWPtr node;
    QPointF lastPenPos;
    TextRenderer textRenderer;
};

HostOverlay::HostOverlay(const NodeGuiPtr& node) : _imp(std::make_unique<Implementation>()) {
    _imp->node = node;
}

HostOverlay::~HostOverlay() = default;

NodeGuiPtr HostOverlay::getNode() const {
    return _imp->node.lock();
}

namespace {

template <typename T>
std::shared_ptr<T> roleOf(const HostOverlayKnobs& knobs, int role) {
    return std::dynamic_pointer_cast<T>(knobs.getKnob(role));
}

std::shared_ptr<DefaultInteractI> makeInteract(HostOverlay* overlay, const HostOverlayKnobsPtr& knobs) {
    if (std::dynamic_pointer_cast<HostOverlayKnobsPosition>(knobs)) {
        return std::make_shared<PositionInteract>(
            overlay, roleOf<KnobDouble>(*knobs, HostOverlayKnobsPosition::ePositionKnobPosition),
            roleOf<KnobBool>(*knobs, HostOverlayKnobsPosition::ePositionKnobInteractive));
    }
    if (std::dynamic_pointer_cast<HostOverlayKnobsTransform>(knobs)) {
        using T = HostOverlayKnobsTransform;
        TransformInteract::Knobs k;
        k.translate = roleOf<KnobDouble>(*knobs, T::eTransformKnobTranslate);
        k.scale = roleOf<KnobDouble>(*knobs, T::eTransformKnobScale);
        k.scaleUniform = roleOf<KnobBool>(*knobs, T::eTransformKnobUniform);
        k.rotate = roleOf<KnobDouble>(*knobs, T::eTransformKnobRotate);
        k.center = roleOf<KnobDouble>(*knobs, T::eTransformKnobCenter);
        k.skewX = roleOf<KnobDouble>(*knobs, T::eTransformKnobSkewX);
        k.skewY = roleOf<KnobDouble>(*knobs, T::eTransformKnobSkewY);
        k.skewOrder = roleOf<KnobChoice>(*knobs, T::eTransformKnobSkewOrder);
        k.invert = roleOf<KnobBool>(*knobs, T::eTransformKnobInvert);
        k.interactive = roleOf<KnobBool>(*knobs, T::eTransformKnobInteractive);
        return std::make_shared<TransformInteract>(overlay, k);
    }
    if (std::dynamic_pointer_cast<HostOverlayKnobsCornerPin>(knobs)) {
        using C = HostOverlayKnobsCornerPin;
        CornerPinInteract::Knobs k;
        for (int i = 0; i < 4; ++i) {
            k.from[i] = roleOf<KnobDouble>(*knobs, C::eCornerPinKnobPointA1 + i);
            k.to[i] = roleOf<KnobDouble>(*knobs, C::eCornerPinKnobPointB1 + i);
            k.enable[i] = roleOf<KnobBool>(*knobs, C::eCornerPinKnobEnable1 + i);
        }
        k.overlayPoints = roleOf<KnobChoice>(*knobs, C::eCornerPinKnobOverlayPoints);
        k.extraBool = roleOf<KnobBool>(*knobs, C::eCornerPinKnobInvert);
        k.interactive = roleOf<KnobBool>(*knobs, C::eCornerPinKnobInteractive);
        return std::make_shared<CornerPinInteract>(overlay, k);
    }
    // No other kind of set exists; one would get no handles.
    return nullptr;
}

}  // namespace

bool HostOverlay::addInteract(const HostOverlayKnobsPtr& knobs) {
    if (!knobs) return false;
    const KnobIPtr first = knobs->getFirstKnob();
    if (!first) return false;
    for (const auto& interact : _imp->interacts) {
        if (interact->usesKnob(first.get())) return false;
    }
    if (!knobs->checkHostOverlayValid()) return false;
    std::shared_ptr<DefaultInteractI> interact = makeInteract(this, knobs);
    if (!interact) return false;
    _imp->interacts.push_back(std::move(interact));
    return true;
}

void HostOverlay::draw(double time, const RenderScale& renderScale, ViewIdx view) {
    OverlayColor color;
    if (const NodeGuiPtr node = getNode()) {
        double r, g, b;
        if (node->getOverlayColor(&r, &g, &b)) color = {r, g, b};
    }
    OfxPointD pixelScale{1., 1.};
    n_getPixelScale(pixelScale.x, pixelScale.y);
    double width = 0, height = 0;
    n_getViewportSize(width, height);

    // One screen pixel in canonical units, read from the projection so that it is exact at any zoom.
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    OfxPointD shadow{0., 0.};
    if (projection[0] != 0 && width > 0) shadow.x = 2. / (projection[0] * width);
    if (projection[5] != 0 && height > 0) shadow.y = 2. / (projection[5] * height);

    const QFont font(appPTR ? appPTR->getAppFont() : QString(), appPTR ? appPTR->getAppFontSize() : 11);
    const QFontMetrics metrics(font);
    for (auto it = _imp->interacts.rbegin(); it != _imp->interacts.rend(); ++it) {
        (*it)->draw(time, renderScale, view, pixelScale, _imp->lastPenPos, color, shadow, font, metrics);
    }
}

namespace {

/// Calls `event` on the interacts in order: up to the first that takes it, or on all of them.
template <typename Event>
bool visit(const std::list<std::shared_ptr<DefaultInteractI>>& interacts, bool stopAtFirst, Event event) {
    // A handler may remove interacts; walk a copy.
    const auto copy = interacts;
    bool used = false;
    for (const auto& interact : copy) {
        if (event(*interact)) {
            used = true;
            if (stopAtFirst) break;
        }
    }
    return used;
}

}  // namespace

template <typename Event>
bool HostOverlay::penEvent(const QPointF& penPos, bool stopAtFirst, bool remember, Event event) {
    OfxPointD pixelScale{1., 1.};
    n_getPixelScale(pixelScale.x, pixelScale.y);
    const QPointF last = _imp->lastPenPos;
    const bool used =
        visit(_imp->interacts, stopAtFirst, [&](DefaultInteractI& i) { return event(i, pixelScale, last); });
    if (remember) _imp->lastPenPos = penPos;
    return used;
}

bool HostOverlay::penMotion(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                            const QPoint& penPosViewport, double pressure) {
    return penEvent(penPos, true, true, [&](DefaultInteractI& i, const OfxPointD& ps, const QPointF& last) {
        return i.penMotion(time, renderScale, view, ps, last, penPos, penPosViewport, pressure);
    });
}

bool HostOverlay::penUp(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                        const QPoint& penPosViewport, double pressure) {
    return penEvent(penPos, false, false, [&](DefaultInteractI& i, const OfxPointD& ps, const QPointF& last) {
        return i.penUp(time, renderScale, view, ps, last, penPos, penPosViewport, pressure);
    });
}

bool HostOverlay::penDown(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                          const QPoint& penPosViewport, double pressure) {
    return penEvent(penPos, true, true, [&](DefaultInteractI& i, const OfxPointD& ps, const QPointF& last) {
        return i.penDown(time, renderScale, view, ps, last, penPos, penPosViewport, pressure);
    });
}

bool HostOverlay::penDoubleClicked(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                                   const QPoint& penPosViewport) {
    return penEvent(penPos, true, true, [&](DefaultInteractI& i, const OfxPointD& ps, const QPointF& last) {
        return i.penDoubleClicked(time, renderScale, view, ps, last, penPos, penPosViewport);
    });
}

bool HostOverlay::keyDown(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString) {
    return visit(_imp->interacts, true,
                 [&](DefaultInteractI& i) { return i.keyDown(time, renderScale, view, key, keyString); });
}

bool HostOverlay::keyUp(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString) {
    return visit(_imp->interacts, false,
                 [&](DefaultInteractI& i) { return i.keyUp(time, renderScale, view, key, keyString); });
}

bool HostOverlay::keyRepeat(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString) {
    return visit(_imp->interacts, false,
                 [&](DefaultInteractI& i) { return i.keyRepeat(time, renderScale, view, key, keyString); });
}

bool HostOverlay::gainFocus(double time, const RenderScale& renderScale, ViewIdx view) {
    return visit(_imp->interacts, false, [&](DefaultInteractI& i) { return i.gainFocus(time, renderScale, view); });
}

bool HostOverlay::loseFocus(double time, const RenderScale& renderScale, ViewIdx view) {
    return visit(_imp->interacts, false, [&](DefaultInteractI& i) { return i.loseFocus(time, renderScale, view); });
}

bool HostOverlay::hasHostOverlayForParam(const KnobI* knob) const {
    for (const auto& interact : _imp->interacts) {
        if (interact->usesKnob(knob)) return true;
    }
    return false;
}

void HostOverlay::removePositionHostOverlay(KnobI* knob) {
    // The transform or corner pin handles that use the same parameter stay.
    for (auto it = _imp->interacts.begin(); it != _imp->interacts.end(); ++it) {
        if (dynamic_cast<PositionInteract*>(it->get()) && (*it)->usesKnob(knob)) {
            // A drag of the point ends first: what it wrote so far stays one undo step.
            (*it)->loseFocus(0., RenderScale(1.), ViewIdx(0));
            _imp->interacts.erase(it);
            return;
        }
    }
}

bool HostOverlay::isEmpty() const {
    return _imp->interacts.empty();
}

void HostOverlay::renderText(float x, float y, float scaleX, float scaleY, const QString& text, const QColor& color,
                             const QFont& font, int flags) const {
    _imp->textRenderer.renderText(x, y, scaleX, scaleY, text, color, font, flags);
}

void HostOverlay::requestRedraw() {
    const NodeGuiPtr item = getNode();
    const NodePtr node = item ? item->getNode() : NodePtr();
    if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->queueRedrawForAllViewers();
}

// ---- The history of a drag

namespace {

struct KnobStates {
    KnobIWPtr knob;
    KnobIPtr before;
    KnobIPtr after;
    /// The frames at which the drag wrote the parameter: where the drag itself may have set a key.
    std::vector<double> writtenAt;
    /// The state that the last undo left.
    KnobIPtr undone;
};

/// The state that the drag left, as far as keys go: the keys of the press and those that the drag set at the frames
/// where it wrote, which `after` holds. Any other key of `after` was set since, by another edit.
KnobIPtr leftByDrag(const KnobStates& s) {
    KnobIPtr left = createDetachedCopyOfKnob(s.before);
    if (!left || !s.after) return left;
    for (int d = 0; d < s.after->getDimension() && d < left->getDimension(); ++d) {
        const CurvePtr curve = s.after->getCurve(ViewSpec(0), d);
        KeyFrame key;
        for (double t : s.writtenAt) {
            if (curve && curve->getKeyFrameWithTime(t, &key))
                left->setKeyFrame(key, ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited);
        }
    }
    return left;
}

/// Gives every parameter the state kept for it, the one of the press on undo and the one that undo found on redo, as
/// one change of its holder. A key set meanwhile by another edit (a script, the curve editor, the dope sheet) stays.
void restore(std::vector<KnobStates>& states, bool undo) {
    KnobHolder* holder = nullptr;
    for (const KnobStates& s : states) {
        const KnobIPtr knob = s.knob.lock();
        if (knob && knob->getHolder()) holder = knob->getHolder();
    }
    if (holder) holder->beginChanges();
    for (KnobStates& s : states) {
        const KnobIPtr knob = s.knob.lock();
        const KnobIPtr& state = undo ? s.before : s.after;
        if (!knob || !state) continue;
        auto* target = dynamic_cast<Knob<double>*>(knob.get());
        const auto* saved = dynamic_cast<const Knob<double>*>(state.get());
        if (target && saved && !knob->hasAnimation() && !state->hasAnimation()) {
            // Plain values go the way the drag's own sets went, so that a set that waits for a render keeps its
            // place before this one.
            for (int d = 0; d < knob->getDimension() && d < state->getDimension(); ++d) {
                target->setValue(saved->getRawValue(d), ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited,
                                 nullptr, false);
            }
        } else {
            giveBackKeepingKeysSince(knob, state, undo ? leftByDrag(s) : s.undone, -1);
        }
        if (undo) s.undone = createDetachedCopyOfKnob(knob);
    }
    if (holder) holder->endChanges();
}

class OverlayDragCommand : public QUndoCommand {
public:
    OverlayDragCommand(std::vector<KnobStates> states, const QString& text) : _states(std::move(states)) {
        setText(text);
    }
    void redo() override {
        // The drag itself made the change.
        if (std::exchange(_first, false)) return;
        // What waits for the end of a render, as the undo's own edits, lands before the drag's state comes back.
        for (KnobStates& s : _states) {
            if (const KnobIPtr knob = s.knob.lock()) knob->dequeueValuesSet(true);
        }
        restore(_states, false);
    }
    void undo() override {
        // The state to come back to is read now, with the drag's writes that still wait for the end of a render: they
        // are applied first, unheard, so that none of them lands after the state of the press is given back.
        for (KnobStates& s : _states) {
            if (const KnobIPtr knob = s.knob.lock()) {
                knob->dequeueValuesSet(true);
                s.after = createDetachedCopyOfKnob(knob);
            }
        }
        restore(_states, true);
    }

private:
    std::vector<KnobStates> _states;
    bool _first = true;
};

}  // namespace

struct OverlayDragHistory::Implementation {
    std::vector<KnobStates> states;
    /// The parameters that the drag wrote, of those kept at the press, with the frames at which it wrote them.
    std::vector<std::pair<KnobI*, double>> written;
    bool open = false;
};

OverlayDragHistory::OverlayDragHistory() : _imp(std::make_unique<Implementation>()) {}
OverlayDragHistory::~OverlayDragHistory() = default;

void OverlayDragHistory::begin(const std::vector<KnobIPtr>& knobs) {
    _imp->states.clear();
    for (const KnobIPtr& knob : knobs) {
        if (!knob) continue;
        // Edits made while the node rendered, still waiting for the render's end, are part of what was there.
        knob->dequeueValuesSet(true);
        _imp->states.push_back({knob, createDetachedCopyOfKnob(knob), nullptr, {}, nullptr});
    }
    _imp->open = true;
}

void OverlayDragHistory::markWritten(const KnobIPtr& knob) {
    if (!_imp->open || !knob) return;
    // A write keys an animated parameter at its holder's current frame.
    const std::pair<KnobI*, double> entry(knob.get(), knob->getCurrentTime());
    if (std::find(_imp->written.begin(), _imp->written.end(), entry) == _imp->written.end())
        _imp->written.push_back(entry);
}

void OverlayDragHistory::commit(HostOverlay& overlay, const QString& text) {
    if (!_imp->open) return;
    const std::vector<std::pair<KnobI*, double>> written = std::exchange(_imp->written, {});
    _imp->open = false;
    std::vector<KnobStates> states;
    // The parameters that the drag left alone are not the step's: a value set on them since, by a script or another
    // editor, is another edit's, which undoing the drag must not take back.
    for (KnobStates& s : std::exchange(_imp->states, {})) {
        const KnobIPtr knob = s.knob.lock();
        for (const auto& [k, time] : written) {
            if (knob && k == knob.get()) s.writtenAt.push_back(time);
        }
        if (!s.writtenAt.empty()) states.push_back(std::move(s));
    }
    if (states.empty()) return;
    const NodeGuiPtr item = overlay.getNode();
    DockablePanel* panel = item ? item->getSettingsPanel() : nullptr;
    // The panel's stack becomes the active one, so that the window's undo takes the drag back.
    if (panel) panel->pushUndoCommand(new OverlayDragCommand(std::move(states), text));
}

void OverlayDragHistory::discard() {
    _imp->states.clear();
    _imp->written.clear();
    _imp->open = false;
}

bool OverlayDragHistory::isOpen() const {
    return _imp->open;
}

}  // namespace Ombrix
