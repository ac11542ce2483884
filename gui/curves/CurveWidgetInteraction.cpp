// The curve view's input: presses, drags, releases, double clicks, the wheel, the keys and the context menu.

#include "gui/curves/CurveWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QUndoStack>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/curves/EditKeyFrameDialog.h"
#include "gui/knobs/KnobGui.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Keeps Shift, Control and Alt and drops the rest, so that the keypad flag Qt adds for keypad
// keys, or a held Meta, does not spoil a comparison. Code that cares about Meta has to test it by
// itself, as mousePressEvent does.
Qt::KeyboardModifiers scaMods(Qt::KeyboardModifiers m) {
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// True when the held modifiers, reduced by scaMods, are just those wanted: Control+Shift does not
// pass for Control. Since Meta is removed from m and not from wanted, a wanted set that includes
// Meta can never match.
bool exactly(Qt::KeyboardModifiers m, Qt::KeyboardModifiers wanted) {
    return scaMods(m) == wanted;
}

// The curve editor's zoom, and each axis' share of it, stays within these.
constexpr double kMinZoom = 0.0001;
// Passed with kMinZoom to every zoom call here, from the wheel, the zoom keys and the zoom drag,
// so that all three stop at the same limits.
constexpr double kMaxZoom = 10000.;

// Asks the registry whether the key and modifiers are bound to an action. While there is no
// current registry nothing matches, and keyPressEvent then hands the key on.
bool matches(const char* group, const char* action, Qt::KeyboardModifiers modifiers, int key) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind(group, action, modifiers, key);
}

// Rounds to three decimals, then prints at most six significant digits: 0.12345 becomes
// floor(123.95) * 0.001, shown as 0.123, while 1234.5678 becomes 1234.568 and shows as 1234.57.
// The hit test of the tangent labels measures this text, so it has to agree with what is drawn or
// the clickable box drifts from the label.
QString derivativeText(double d) {
    return QString::number(std::floor(d * 1000 + 0.5) * 0.001, 'g', 6);
}

}  // namespace

// ---- Hit tests ---------------------------------------------------------------------------------------------------

namespace {

/// The value a curve shows at `time`: its expression while it has no key, its keys when the expression fails.
double shownValueAt(const CurveGui& curve, double time) {
    // The expression is asked for only when there is an internal curve and it has no key. A curve
    // without an internal one goes straight to evaluate(false). The second evaluate, in the
    // handler, is not guarded: what it throws reaches the caller.
    const CurvePtr internal = curve.getInternalCurve();
    const bool useExpression = internal && !internal->isAnimated();
    try {
        return curve.evaluate(useExpression, time);
    } catch (...) {
        return curve.evaluate(false, time);
    }
}

}  // namespace

// Finds the first visible, line-drawing curve that passes less than 5 pixels above or below pt.
// Where curves cross, the one earlier in the list wins, not the nearest. x and y may be null; they
// are written only on a hit, so callers must compare the result with curves.end() before they read
// them.
std::list<CurveGuiPtr>::const_iterator CurveWidgetPrivate::isNearbyCurve(const QPoint& pt, double* x,
                                                                         double* y) const {
    // The pointer's column fixes the time and only the vertical gap is measured. On a steep
    // stretch the pointer may therefore be close to the line sideways and still miss it: with a
    // slope of 10 pixels per pixel, 1 pixel to the side is already 10 pixels of height.
    const double time = zoomCtx.toPanel(pt.x(), pt.y()).x();
    for (auto it = curves.begin(); it != curves.end(); ++it) {
        if (!(*it)->isVisible() || !(*it)->drawsLine()) continue;
        const double value = shownValueAt(**it, time);
        const double yw = zoomCtx.toWidget(time, value).y();
        if (std::abs(yw - pt.y()) < 5) {
            if (x) *x = time;
            if (y) *y = value;
            return it;
        }
    }
    return curves.end();
}

// Adds a key where the pointer meets a curve and returns false, changing nothing, when no curve is
// near. Shared by the Control+Alt press and the double click. It leaves interactionState alone, so
// no drag starts from it.
bool CurveWidgetPrivate::addKeyOnCurveAt(const QPoint& pos) {
    double x, y;
    const auto near = isNearbyCurve(pos, &x, &y);
    if (near == curves.end()) return false;
    // On a curve of whole frames the key goes to the nearest frame, with the curve's value there.
    if ((*near)->areKeyFramesTimeClampedToIntegers() && x != std::floor(x + 0.5)) {
        // Rounds half up: 12.4 goes to 12 and 12.5 to 13. The value has to be read again at the
        // new time, since y still belongs to the pointer's time and the key would otherwise bend
        // the curve.
        x = std::floor(x + 0.5);
        y = shownValueAt(**near, x);
    }
    widget->addKey(*near, x, y);
    // The drag's reference points restart at the new key, so that no movement is measured from an
    // earlier press.
    lastDragMovement = QPointF();
    dragStartPosition = pos;
    lastMousePosition = pos;
    return true;
}

// Looks for a drawn key within a square of less than 5 pixels around pt, curve by curve, and takes
// the first found. The output pointers are all required and are filled only when it returns true;
// the neighbours are what a SelectedKey needs to be built.
bool CurveWidgetPrivate::isNearbyKeyFrame(const QPoint& pt, CurveGuiPtr* curve, KeyFrame* key, bool* hasPrevious,
                                          KeyFrame* previous, bool* hasFollowing, KeyFrame* following) const {
    for (const CurveGuiPtr& c : curves) {
        if (!c->isVisible()) continue;
        // The set is held in a local because the iterator given to findKeyNeighbours points into
        // it and must stay valid until that call is done.
        const KeyFrameTimeSet keys = c->getKeyFrames();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QPointF w = zoomCtx.toWidget(it->getTime(), it->getValue());
            // A key out of sight is not drawn, even a few pixels past an edge.
            if (std::abs(w.x() - pt.x()) < 5 && std::abs(w.y() - pt.y()) < 5 &&
                widget->isInView(it->getTime(), it->getValue())) {
                bool periodic;
                double xMin, xMax;
                c->getDomain(&periodic, &xMin, &xMax);
                *curve = c;
                *key = *it;
                // The domain's width is handed over as the period, which lets a periodic curve's
                // first and last keys have neighbours across the seam. For a domain of 0 to 360
                // the period is 360.
                findKeyNeighbours(keys, it, periodic, xMax - xMin, hasPrevious, previous, hasFollowing, following);
                return true;
            }
        }
    }
    return false;
}

// Used where only a yes or no matters, for the cursor and for the double click. The locals exist
// because isNearbyKeyFrame writes its findings through every pointer; they are thrown away here.
bool CurveWidgetPrivate::isNearbyKeyFrameOrTangent(const QPoint& pt) const {
    CurveGuiPtr curve;
    KeyFrame key, previous, following;
    bool hasPrevious, hasFollowing;
    return isNearbyKeyFrame(pt, &curve, &key, &hasPrevious, &previous, &hasFollowing, &following) ||
           isNearbyTangent(pt).second;
}

// Tests the tangent handles of the selected keys only, the left one before the right, so that the
// left wins where the two overlap. The handle positions stored in each SelectedKey are in curve
// coordinates and are projected here; after a zoom refreshDisplayedTangents has to renew them, or
// this test works with places that are out of date.
std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> CurveWidgetPrivate::isNearbyTangent(
    const QPoint& pt) const {
    for (const auto& entry : selectedKeyFrames) {
        // Curves of this type are passed over, so their keys can be taken and moved but offer no
        // handle to grab.
        if (dynamic_cast<BezierCPCurveGui*>(entry.first.get())) continue;
        for (const SelectedKeyPtr& k : entry.second) {
            // The handles of a key out of sight are not drawn.
            if (!widget->isInView(k->key.getTime(), k->key.getValue())) continue;
            const QPointF l = zoomCtx.toWidget(k->leftTangentX, k->leftTangentY);
            if (std::abs(l.x() - pt.x()) <= 5 && std::abs(l.y() - pt.y()) <= 5)
                return {MoveTangentCommand::eSelectedTangentLeft, k};
            const QPointF r = zoomCtx.toWidget(k->rightTangentX, k->rightTangentY);
            if (std::abs(r.x() - pt.x()) <= 5 && std::abs(r.y() - pt.y()) <= 5)
                return {MoveTangentCommand::eSelectedTangentRight, k};
        }
    }
    // The left side here is only a filler: a null key is what says that nothing was found. Callers
    // must test second before they use first.
    return {MoveTangentCommand::eSelectedTangentLeft, nullptr};
}

namespace {

/// The one selected key, whose texts the view draws while the key is in sight; null when there is none, or more
/// than one.
SelectedKeyPtr keyWithTexts(const KeySelection& selection, const CurveWidget& view) {
    // Both text hit tests go through this function, so the key label and the tangent labels become
    // clickable, and stop being so, under the same conditions.
    SelectedKeyPtr key = soleSelectedKey(selection);
    if (!key || dynamic_cast<BezierCPCurveGui*>(key->curve.get())) return nullptr;
    if (!view.isInView(key->key.getTime(), key->key.getValue())) return nullptr;
    return key;
}

}  // namespace

// Returns the sole selected key when pt is over its label, else null. The box is the text's width
// plus 5 pixels on either side, and runs from 1 pixel above the key's height to 9 pixels plus the
// font's height below it: for a key at y 100 and a font 14 high, from 99 to 123.
SelectedKeyPtr CurveWidgetPrivate::isNearbyKeyFrameText(const QPoint& pt) const {
    // Only the texts that are drawn react.
    const SelectedKeyPtr k = keyWithTexts(selectedKeyFrames, *widget);
    if (!k) return nullptr;
    // The text, font and place that the key's label is drawn with.
    const QFontMetrics metrics(widget->getFont());
    const QString text = keyFrameLabel(k->key.getTime(), k->key.getValue());
    const QPointF w = zoomCtx.toWidget(k->key.getTime(), k->key.getValue());
    const double left = widget->keyLabelLeft(w.x(), metrics.horizontalAdvance(text));
    if (left - 5 <= pt.x() && pt.x() <= left + 5 + metrics.horizontalAdvance(text) && w.y() - 1 <= pt.y() &&
        pt.y() <= w.y() + 9 + metrics.height())
        return k;
    return nullptr;
}

// Like isNearbyKeyFrameText, for the two derivative labels of the sole selected key. The side
// returned tells mouseDoubleClickEvent which derivative to edit, and it means something only when
// the key is not null.
std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> CurveWidgetPrivate::isNearbySelectedTangentText(
    const QPoint& pt) const {
    const std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> none{
        MoveTangentCommand::eSelectedTangentLeft, nullptr};
    const SelectedKeyPtr k = keyWithTexts(selectedKeyFrames, *widget);
    if (!k) return none;
    // The texts, font and places that the labels are drawn with.
    const QFontMetrics metrics(widget->getFont());
    const QString keyText = keyFrameLabel(k->key.getTime(), k->key.getValue());
    const QPointF keyPos = zoomCtx.toWidget(k->key.getTime(), k->key.getValue());
    auto inBox = [&](const QString& text, double x, double y) {
        const int width = metrics.horizontalAdvance(text);
        // A tangent label's place depends on the key's own label too, which is why the key's
        // position and text width go in. Leaving them out, or measuring with another font, would
        // move the box away from the drawn text.
        const QPointF w = widget->tangentLabelPlace(zoomCtx.toWidget(x, y), width, keyPos,
                                                    metrics.horizontalAdvance(keyText), metrics.height());
        return w.x() - 5 <= pt.x() && pt.x() <= w.x() + 5 + width && w.y() - 1 <= pt.y() &&
               pt.y() <= w.y() + 9 + metrics.height();
    };
    // The translation context and the source text are part of the measurement: a translated label
    // can have another width, so both must stay the same as in the drawing.
    const QString left =
        QCoreApplication::translate("CurveGui", "l: %1").arg(derivativeText(k->key.getLeftDerivative()));
    const QString right =
        QCoreApplication::translate("CurveGui", "r: %1").arg(derivativeText(k->key.getRightDerivative()));
    if (inBox(left, k->leftTangentX, k->leftTangentY)) return {MoveTangentCommand::eSelectedTangentLeft, k};
    if (inBox(right, k->rightTangentX, k->rightTangentY)) return {MoveTangentCommand::eSelectedTangentRight, k};
    return none;
}

// Tells whether pt is within 5 pixels of either line of the selection box's cross, the part that
// moves all the selected keys. The lines are stored in curve coordinates and projected at each
// call, so zooming does not change the tolerance. It does not check that the box is shown; callers
// test showSelectedKeysBox first.
bool CurveWidgetPrivate::isNearbySelectedKeyFramesCrossWidget(const QPoint& pt) const {
    const QPointF h1 = zoomCtx.toWidget(boxCrossHorizontal.x1(), boxCrossHorizontal.y1());
    const QPointF h2 = zoomCtx.toWidget(boxCrossHorizontal.x2(), boxCrossHorizontal.y2());
    if (h1.x() - 5 <= pt.x() && pt.x() <= h2.x() + 5 && std::abs(pt.y() - h1.y()) <= 5) return true;
    const QPointF v1 = zoomCtx.toWidget(boxCrossVertical.x1(), boxCrossVertical.y1());
    const QPointF v2 = zoomCtx.toWidget(boxCrossVertical.x2(), boxCrossVertical.y2());
    // The vertical line's ends are sorted after projection, because widget y grows downwards and
    // the end that comes first in curve coordinates may be the lower or the upper one on screen.
    const double lo = std::min(v1.y(), v2.y()) - 5, hi = std::max(v1.y(), v2.y()) + 5;
    return std::abs(pt.x() - v1.x()) <= 5 && lo <= pt.y() && pt.y() <= hi;
}

// Maps the eight corners and side middles of the selection box to the scaling state each one
// starts; idle means that no handle was hit.
InteractionStateEnum CurveWidgetPrivate::isNearbyBboxHandle(const QPoint& pt) const {
    const double x = selectedKeysBox.x(), y = selectedKeysBox.y();
    const double w = selectedKeysBox.width(), h = selectedKeysBox.height();
    const struct {
        double hx, hy;
        InteractionStateEnum state;
    } handles[] = {
        {x, y + h, eInteractionStateScalingBtmLeft},      {x, y + h / 2, eInteractionStateScalingMidLeft},
        {x, y, eInteractionStateScalingTopLeft},          {x + w / 2, y, eInteractionStateScalingMidTop},
        {x + w, y, eInteractionStateScalingTopRight},     {x + w, y + h / 2, eInteractionStateScalingMidRight},
        {x + w, y + h, eInteractionStateScalingBtmRight}, {x + w / 2, y + h, eInteractionStateScalingMidBtm},
    };
    // The first match wins, in the order of the table. When the box is so small on screen that
    // handles overlap within 5 pixels, the bottom left one is therefore preferred to all others.
    for (const auto& handle : handles) {
        const QPointF wp = zoomCtx.toWidget(handle.hx, handle.hy);
        if (std::abs(pt.x() - wp.x()) <= 5 && std::abs(pt.y() - wp.y()) <= 5) return handle.state;
    }
    return eInteractionStateIdle;
}

// The polygon is kept in curve coordinates, so the pointer is converted rather than the polygon.
bool CurveWidgetPrivate::isNearbyTimelineTopPoly(const QPoint& pt) const {
    return timelineTopPoly.containsPoint(zoomCtx.toPanel(pt.x(), pt.y()), Qt::OddEvenFill);
}

bool CurveWidgetPrivate::isNearbyTimelineBtmPoly(const QPoint& pt) const {
    return timelineBtmPoly.containsPoint(zoomCtx.toPanel(pt.x(), pt.y()), Qt::OddEvenFill);
}

// ---- Press, move, release ----------------------------------------------------------------------------------------

void CurveWidget::mousePressEvent(QMouseEvent* e) {
    // Turns a press into one of the interaction states, which mouseMoveEvent then acts on and
    // endDrag clears. The tests run from the most specific to the least: menu, key insertion,
    // panning, zooming, selection box, key, tangent, label, time marker, and at last the rubber
    // band. Each one returns, so moving a test changes which item wins where several overlap.
    CurveWidgetPrivate& d = *_imp;
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const QPoint pos = e->pos();
    e->accept();
    // A drag whose release went elsewhere (a dialog that popped up mid-drag took it) ends here as its release would:
    // the new press starts its own gesture rather than carrying on with the old one.
    if (d.interactionState != eInteractionStateIdle) d.endDrag();
    // Comes after endDrag, which still needs the number of the old gesture to judge its step, and
    // before anything below can edit.
    beginEditGesture();
    if (CurveEditor* editor = getCurveEditor()) editor->onInputEventCalled();
    setFocus(Qt::OtherFocusReason);

    const bool alt = mods & Qt::AltModifier, meta = mods & Qt::MetaModifier;
    // On macOS Qt reports the Control key as Meta, so the first half is the usual Control-click
    // there. The comparison is with ==, so a second button held down keeps the menu from opening.
    if ((buttons == Qt::LeftButton && meta && !alt) || (buttons == Qt::RightButton && !alt && !meta)) {
        // The menu is rebuilt at each opening, so that its entries and the tick in Options reflect
        // the present state.
        d.createMenu();
        // What runs while the menu is open (a script, an entry's edit) may close the pane and the view with it.
        const QPointer<CurveWidget> alive(this);
        d.rightClickMenu->exec(mapToGlobal(pos));
        // d refers to memory owned by the view, so it must not be touched, not even to store a
        // position, once the view is gone.
        if (!alive) return;
        d.dragStartPosition = pos;
        return;
    }
    // Tested before panning, as Alt with the left button would otherwise start a pan. The press
    // ends here even when no curve was near enough for a key.
    if (exactly(mods, Qt::ControlModifier | Qt::AltModifier)) {
        d.addKeyOnCurveAt(pos);
        return;
    }
    if ((buttons == Qt::MiddleButton && !alt && !meta) || (buttons == Qt::LeftButton && alt && !meta)) {
        d.interactionState = eInteractionStatePanning;
        d.lastMousePosition = pos;
        d.dragStartPosition = pos;
        return;
    }
    // Pressing left while middle is held arrives as a second press: the pan begun by the first has
    // been ended above, and since both buttons are down the == tests for panning fail and zooming
    // starts.
    if (((buttons & Qt::MiddleButton) && (buttons & Qt::LeftButton)) || ((buttons & Qt::MiddleButton) && alt && !meta) ||
        ((buttons & Qt::LeftButton) && !(buttons & Qt::MiddleButton) && alt && meta)) {
        d.interactionState = eInteractionStateZooming;
        d.lastMousePosition = pos;
        d.dragStartPosition = pos;
        return;
    }
    // The box comes before the keys. A press on the cross that also lies on a key must move the
    // whole selection; the key branch below would clear the selection and take that key alone.
    if (d.showSelectedKeysBox) {
        InteractionStateEnum state = eInteractionStateIdle;
        if (d.isNearbySelectedKeyFramesCrossWidget(pos)) {
            state = eInteractionStateMovingKeys;
        } else {
            state = d.isNearbyBboxHandle(pos);
        }
        if (state != eInteractionStateIdle) {
            d.interactionState = state;
            d.dragAxisPending = true;
            d.lastDragMovement = QPointF();
            d.dragStartPosition = pos;
            d.lastMousePosition = pos;
            return;
        }
    }
    CurveGuiPtr curve;
    KeyFrame key, previous, following;
    bool hasPrevious = false, hasFollowing = false;
    // Keys are tried before tangent handles, so a short handle that lies over its own key cannot
    // hide the key.
    if (d.isNearbyKeyFrame(pos, &curve, &key, &hasPrevious, &previous, &hasFollowing, &following)) {
        d.showSelectedKeysBox = false;
        d.dragAxisPending = true;
        d.interactionState = eInteractionStateMovingKeys;
        setCursor(Qt::CrossCursor);
        // With Control alone held the key joins the selection; with any other combination it
        // replaces it. A second key added in this way makes endDrag show the selection box.
        if (!exactly(mods, Qt::ControlModifier)) d.selectedKeyFrames.clear();
        // The curve of the key taken becomes the selected one, so that the editor's bar names what is dragged and an
        // expression typed there goes to that curve rather than to one picked before.
        d.selectCurve(curve);
        auto selected = std::make_shared<SelectedKey>(curve, key, hasPrevious, previous, hasFollowing, following);
        // The handle positions are worked out before the key enters the selection, since
        // isNearbyTangent reads them from there.
        d.refreshKeyTangents(selected);
        d.insertSelectedKeyFrameConditionnaly(selected);
        d.lastDragMovement = QPointF();
        d.dragStartPosition = pos;
        d.lastMousePosition = pos;
        update();
        return;
    }
    const auto tangent = d.isNearbyTangent(pos);
    // A key with constant interpolation does not start a tangent drag. The press then goes on to
    // the tests below, as though the handle were not there.
    if (tangent.second && tangent.second->key.getInterpolation() != eKeyframeTypeConstant) {
        d.dragAxisPending = true;
        d.interactionState = eInteractionStateMovingTangent;
        d.selectedTangent = tangent;
        d.lastMousePosition = pos;
        update();
        return;
    }
    // Leaves the state idle and the selection as it is. The labels exist only for a sole selected
    // key, so if the first press of a double click went on to the rubber band and cleared the
    // selection, the second would find no label to edit.
    if (d.isNearbyKeyFrameText(pos) || d.isNearbySelectedTangentText(pos).second) return;
    if (d.isNearbyTimelineBtmPoly(pos) || d.isNearbyTimelineTopPoly(pos)) {
        d.dragAxisPending = true;
        d.interactionState = eInteractionStateScrubbing;
        d.lastMousePosition = pos;
        return;
    }
    const auto near = d.isNearbyCurve(pos);
    if (near != d.curves.end()) d.selectCurve(*near);
    d.showSelectedKeysBox = false;
    // Control keeps the present selection for the band to work with; otherwise the band starts
    // from nothing, and a plain click on empty space deselects all.
    if (!exactly(mods, Qt::ControlModifier)) d.selectedKeyFrames.clear();
    d.interactionState = eInteractionStateRubberBand;
    d.lastMousePosition = pos;
    d.dragStartPosition = pos;
    update();
}

// Updates the cursor on each move, then carries out one step of the drag in progress. Steps are
// measured from lastMousePosition, which is renewed at the end, so each one covers only the
// movement since the last event.
void CurveWidget::mouseMoveEvent(QMouseEvent* e) {
    CurveWidgetPrivate& d = *_imp;
    const QPoint pos = e->pos();
    if (d.showSelectedKeysBox && d.isNearbySelectedKeyFramesCrossWidget(pos)) {
        setCursor(Qt::SizeAllCursor);
    } else if (d.isNearbyKeyFrameOrTangent(pos)) {
        setCursor(Qt::CrossCursor);
    } else if (d.isNearbyKeyFrameText(pos) || d.isNearbySelectedTangentText(pos).second) {
        setCursor(Qt::IBeamCursor);
    } else if (d.isNearbyTimelineBtmPoly(pos) || d.isNearbyTimelineTopPoly(pos)) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
    if (d.interactionState == eInteractionStateIdle) {
        QOpenGLWidget::mouseMoveEvent(e);
        return;
    }
    // A drag without any button held has lost its release (the window lost the pointer): it ends here.
    if (e->buttons() == Qt::NoButton) {
        d.endDrag();
        QOpenGLWidget::mouseMoveEvent(e);
        return;
    }
    if (d.dragAxisPending) {
        const double dx = pos.x() - d.dragStartPosition.x(), dy = pos.y() - d.dragStartPosition.y();
        // The axis is settled once, when the pointer has gone more than 5 pixels in all from the
        // press. A move of 4 across and 2 down adds up to 6 and chooses X; 3 and 3 is a tie, which
        // goes to Y. Until then selected keys stay put, so a slightly shaky click does not move
        // them.
        if (std::abs(dx) + std::abs(dy) > 5) {
            d.dragAxisX = std::abs(dx) > std::abs(dy) ? 1 : 0;
            d.dragAxisY = 1 - d.dragAxisX;
            d.dragAxisPending = false;
        }
    }
    const QPointF newPos = toZoomCoordinates(pos.x(), pos.y());
    // Both points are converted with the same projection, before any case below changes it. Their
    // difference is then a true distance in curve units.
    const QPointF oldPos = toZoomCoordinates(d.lastMousePosition.x(), d.lastMousePosition.y());
    // Counts keys rather than entries, because a curve may have an entry in the selection with no
    // key in it.
    const bool hasSelection = [&] {
        for (const auto& entry : d.selectedKeyFrames)
            if (!entry.second.empty()) return true;
        return false;
    }();
    switch (d.interactionState) {
        case eInteractionStatePanning: {
            d.viewChangedSinceFit = true;
            const ViewProjection before = d.zoomCtx;
            // Moves the view against the pointer, so that the curve follows the hand: dragging
            // from time 10 to time 12 lowers viewLeft by 2, which puts time 10 under the pointer.
            d.zoomCtx.viewLeft += oldPos.x() - newPos.x();
            d.zoomCtx.viewBottom += oldPos.y() - newPos.y();
            // A step that would take the view out of finite coordinates is undone as a whole, so
            // the projection stays usable for the conversions of the next event.
            if (!CurveWidgetPrivate::showsFiniteSpace(d.zoomCtx)) d.zoomCtx = before;
            d.syncOthersAfterViewChange();
            break;
        }
        case eInteractionStateMovingKeys:
            if (!d.dragAxisPending && hasSelection) {
                d.startDraftRender();
                d.dragStep = true;
                d.moveSelectedKeyFrames(oldPos, newPos);
                d.dragStep = false;
            }
            break;
        case eInteractionStateRubberBand:
            d.refreshSelectionRectangle(pos.x(), pos.y());
            break;
        case eInteractionStateMovingTangent:
            d.startDraftRender();
            d.moveSelectedTangent(newPos);
            break;
        case eInteractionStateScrubbing:
            if (d.gui && d.timeline) {
                // Draft mode is switched on directly and not through startDraftRender. endDrag
                // would otherwise switch it off in its general branch, and its scrubbing branch,
                // which tests for draft mode before it renders the viewers again, would be
                // skipped.
                d.gui->setDraftRenderEnabled(true);
                if (const GuiAppInstancePtr app = d.gui->getApp()) app->setLastViewerUsingTimeline(NodePtr());
                // Zoomed far out, the pointer's time may lie beyond any frame number: the first or last it is.
                d.timeline->seekFrame(clampedFrame(newPos.x()), false, nullptr,
                                      eTimelineChangeReasonCurveEditorSeek);
            }
            break;
        case eInteractionStateZooming: {
            if (!d.zoomCtx.hasSize()) break;
            d.viewChangedSinceFit = true;
            // Each pixel multiplies the zoom by 1.00152 squared, so 100 pixels to the right give
            // about 1.36. As factors multiply, the result depends on the distance covered and not
            // on how many events it was split into. The vertical term is reversed because widget y
            // grows downwards: dragging up zooms in.
            const double sx = std::pow(1.00152, 2. * (pos.x() - d.lastMousePosition.x()));
            const double sy = std::pow(1.00152, 2. * (d.lastMousePosition.y() - pos.y()));
            // The pressed point is converted again at each step, since the projection has changed
            // since the last one. Zooming about it keeps the curve fixed under the place of the
            // press.
            const QPointF p = toZoomCoordinates(d.dragStartPosition.x(), d.dragStartPosition.y());
            const ViewProjection before = d.zoomCtx;
            d.zoomCtx.zoomYAbout(p, sy, kMinZoom, kMaxZoom);
            d.zoomCtx.zoomXAbout(p, sx, kMinZoom, kMaxZoom);
            if (!CurveWidgetPrivate::showsFiniteSpace(d.zoomCtx)) d.zoomCtx = before;
            // The box and the tangent handles depend on the scale, so both are refreshed after a
            // zoom; a pan needs neither.
            if (d.showSelectedKeysBox) refreshSelectedKeysBbox();
            d.syncOthersAfterViewChange();
            refreshDisplayedTangents();
            break;
        }
        case eInteractionStateScalingTopLeft:
        case eInteractionStateScalingMidLeft:
        case eInteractionStateScalingBtmLeft:
        case eInteractionStateScalingMidBtm:
        case eInteractionStateScalingBtmRight:
        case eInteractionStateScalingMidRight:
        case eInteractionStateScalingTopRight:
        case eInteractionStateScalingMidTop:
            if (hasSelection) {
                d.startDraftRender();
                d.dragStep = true;
                // Shift held alone is read at each move, so it can be pressed or let go in the
                // middle of the drag.
                d.transformSelectedKeyFrames(oldPos, newPos, exactly(e->modifiers(), Qt::ShiftModifier));
                d.dragStep = false;
            }
            break;
        default:
            break;
    }
    d.lastMousePosition = pos;
    update();
    QOpenGLWidget::mouseMoveEvent(e);
}

// Switches the viewers to draft and records that a drag did so, which is what makes endDrag switch
// them back. Called at every step; repeating it does no harm.
void CurveWidgetPrivate::startDraftRender() {
    if (!gui) return;
    gui->setDraftRenderEnabled(true);
    draftRenderStarted = true;
}

// Evaluates what a finished drag has edited, when endDrag finds that this was put off until the
// release. A tangent drag concerns the one key in selectedTangent; the other drags go through the
// whole selection. A curve with a knob GUI, or without a roto context, goes through its knob's
// holder; the remaining ones go through the roto context.
void CurveWidgetPrivate::evaluateEditedOwners(InteractionStateEnum state) {
    if (state == eInteractionStateMovingTangent) {
        const SelectedKeyPtr& key = selectedTangent.second;
        if (!key) return;
        if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(key->curve.get())) {
            if (knobCurve->getKnobGui() || !knobCurve->getRotoContext()) {
                const KnobIPtr knob = knobCurve->getInternalKnob();
                if (KnobHolder* holder = knob ? knob->getHolder() : nullptr) holder->incrHashAndEvaluate(true, false);
            } else if (const RotoContextPtr roto = knobCurve->getRotoContext()) {
                roto->evaluateChange();
            }
        } else if (auto* shape = dynamic_cast<BezierCPCurveGui*>(key->curve.get())) {
            if (const RotoContextPtr roto = shape->getRotoContext()) roto->evaluateChange();
        }
        return;
    }
    std::vector<std::pair<KnobHolder*, bool>> holders;
    std::vector<RotoContextPtr> rotos;
    for (const auto& entry : selectedKeyFrames) {
        if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get())) {
            if (knobCurve->getKnobGui() || !knobCurve->getRotoContext()) {
                const KnobIPtr knob = knobCurve->getInternalKnob();
                KnobHolder* holder = knob ? knob->getHolder() : nullptr;
                if (!holder) continue;
                // Several selected curves may belong to one holder, which is then evaluated once.
                // Its flag is true if any of the knobs asks for it: one knob with false and
                // another with true lead to a single call with true.
                auto it = std::find_if(holders.begin(), holders.end(), [&](const auto& h) { return h.first == holder; });
                if (it == holders.end()) {
                    holders.emplace_back(holder, knob->getEvaluateOnChange());
                } else if (!it->second && knob->getEvaluateOnChange()) {
                    it->second = true;
                }
            } else if (const RotoContextPtr roto = knobCurve->getRotoContext()) {
                rotos.push_back(roto);
            }
        } else if (auto* shape = dynamic_cast<BezierCPCurveGui*>(entry.first.get())) {
            if (const RotoContextPtr roto = shape->getRotoContext()) rotos.push_back(roto);
        }
    }
    for (const auto& holder : holders) holder.first->incrHashAndEvaluate(holder.second, false);
    for (const RotoContextPtr& roto : rotos) roto->evaluateChange();
}

// Settles the drag's undo step: a held step goes to the stack, or is dropped when it is a scale
// that changed nothing in this gesture. Called by endDrag, on loss of focus and before an undo or
// redo key, so it may run more than once for one drag and must cope with having nothing held.
void CurveWidgetPrivate::releaseDragStep() {
    // A box dragged back to where it started changes nothing: its step goes, held or on the stack.
    const unsigned int gesture = widget->getEditGesture();
    const auto* heldScale = dynamic_cast<const TransformKeysCommand*>(dragHold.held());
    if (heldScale && heldScale->changesNothingIn(gesture)) dragHold.drop();
    dragHold.release(DragStepHold::pushOnto(undoStack.get()));
    // index() is the place of the next redo, so the last step done is one below it. On an empty
    // stack, or with everything undone, that gives -1 and there is no step to look at.
    const int top = undoStack->index() - 1;
    const QUndoCommand* step = top >= 0 ? undoStack->command(top) : nullptr;
    // Also a scale that went to the stack from the hold, as the view lost the keyboard mid-drag, and was brought back
    // after.
    const auto* scale = dynamic_cast<const TransformKeysCommand*>(DragStepHold::stepOf(step));
    // Passing the gesture keeps this to the scale of the current drag; an earlier step that
    // happens to be on top is not to be removed.
    if (scale && scale->changesNothingIn(gesture)) {
        // An obsolete step is taken off the stack by the undo, which leaves the keys as they are.
        const_cast<QUndoCommand*>(step)->setObsolete(true);
        undoStack->undo();
    }
}

// The single end of every drag, whether by release, a move with no button held, loss of focus or a
// new press. It settles the undo step first, then draft mode, the delayed evaluation, the state
// and the box. The state is copied at the start because the last branches need it after it has
// been reset.
void CurveWidgetPrivate::endDrag() {
    const InteractionStateEnum previous = interactionState;
    releaseDragStep();
    widget->beginEditGesture();
    // Also after a drag that moved nothing (held by a neighbour, or less than a frame): the viewers would otherwise
    // stay in draft.
    if (draftRenderStarted) {
        draftRenderStarted = false;
        if (gui) gui->setDraftRenderEnabled(false);
    }
    if (evaluateOnRelease) {
        // Cleared whatever the kind of drag, so that a request left over cannot cause an
        // evaluation at the end of a later one.
        evaluateOnRelease = false;
        // The range test relies on the eight scaling states standing together in the enum, from
        // ScalingTopLeft to ScalingMidTop. A state of another kind placed between them would be
        // taken for a scale.
        if (previous == eInteractionStateMovingKeys || previous == eInteractionStateMovingTangent ||
            (previous >= eInteractionStateScalingTopLeft && previous <= eInteractionStateScalingMidTop)) {
            evaluateEditedOwners(previous);
        }
    }
    interactionState = eInteractionStateIdle;
    selectionRectangle = QRectF();
    // Counted by keys: a band leaves an empty entry for each curve it went over, and a box around no key would
    // take the next clicks on the keys near the origin.
    size_t keys = 0;
    for (const auto& entry : selectedKeyFrames) keys += entry.second.size();
    // Only ever turns the box on. With fewer than two keys the flag keeps its value; it is the
    // presses that take a key or start a band which turn it off.
    if (keys >= 2) showSelectedKeysBox = true;
    if (previous == eInteractionStateRubberBand) widget->update();
    if (previous == eInteractionStateScrubbing && gui && gui->isDraftRenderEnabled()) {
        gui->setDraftRenderEnabled(false);
        // With automatic proxy on, the viewers are rendered again once scrubbing is over and draft
        // mode is off.
        if (appPTR && appPTR->getCurrentSettings() && appPTR->getCurrentSettings()->isAutoProxyEnabled()) {
            if (const GuiAppInstancePtr app = gui->getApp()) app->renderAllViewers(true);
        }
    }
}

void CurveWidget::mouseReleaseEvent(QMouseEvent* e) {
    _imp->endDrag();
    QOpenGLWidget::mouseReleaseEvent(e);
}

bool CurveWidget::event(QEvent* e) {
    // Undo or redo pressed mid-drag: the drag's step goes to the stack before the shortcut reaches it.
    if (DragStepHold::isUndoOrRedoKey(e)) _imp->releaseDragStep();
    return QOpenGLWidget::event(e);
}

void CurveWidget::focusOutEvent(QFocusEvent* e) {
    // A drag that loses the focus (a dialog took it) ends as a release would. Its step goes to the stack at once,
    // where an undo finds it, or goes altogether when it changes nothing.
    if (_imp->interactionState != eInteractionStateIdle && QApplication::mouseButtons() == Qt::NoButton)
        _imp->endDrag();
    // Also reached with a button still down, when the drag itself is not ended: its step goes to
    // the stack and the drag carries on.
    _imp->releaseDragStep();
    QOpenGLWidget::focusOutEvent(e);
}

// Tries in turn a key or handle to grab, a label to edit, and a curve to add a key to. The first
// press of the pair has already been through mousePressEvent, and has left the selection alone if
// it fell on a label.
void CurveWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    CurveWidgetPrivate& d = *_imp;
    const QPoint pos = e->pos();
    // The second press of a quick pair on a key or a handle comes as a double-click: it grabs what lies under it as
    // the first press did, so that the drag that follows moves it.
    if (d.isNearbyKeyFrameOrTangent(pos)) {
        mousePressEvent(e);
        return;
    }
    SelectedKeyPtr selected = d.isNearbyKeyFrameText(pos);
    EditKeyFrameDialog::EditModeEnum mode = EditKeyFrameDialog::eEditModeKeyframePosition;
    if (!selected) {
        const auto tangent = d.isNearbySelectedTangentText(pos);
        selected = tangent.second;
        mode = tangent.first == MoveTangentCommand::eSelectedTangentLeft ? EditKeyFrameDialog::eEditModeLeftDerivative
                                                                         : EditKeyFrameDialog::eEditModeRightDerivative;
    }
    if (selected) {
        // A key that may not change has nothing to type in.
        if (CurveWidgetPrivate::isFrozenCurve(selected->curve)) return;
        // The view is the dialog's parent, so a dialog still open goes with the view when that is
        // destroyed. It is shown without blocking, and both ways of closing it lead to
        // onEditKeyFrameDialogFinished.
        auto* dialog = new EditKeyFrameDialog(mode, this, selected, this);
        const int w = dialog->sizeHint().width();
        QPoint at = e->globalPos();
        const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
        // A dialog that would pass the right edge opens to the left of the pointer: on a screen
        // 1920 wide, with a dialog of 300 and the pointer at 1700, 1620 is less than 1700 and it
        // opens at 1400.
        if (screen.width() - w < at.x()) at.setX(at.x() - w);
        dialog->move(at);
        connect(dialog, &QDialog::accepted, this, &CurveWidget::onEditKeyFrameDialogFinished);
        connect(dialog, &QDialog::rejected, this, &CurveWidget::onEditKeyFrameDialogFinished);
        dialog->show();
        e->accept();
        return;
    }
    if (d.addKeyOnCurveAt(pos)) e->accept();
}

void CurveWidget::onEditKeyFrameDialogFinished() {
    // sender() is set only while a signal is being delivered, so calling this directly does
    // nothing. The dialog is still emitting that signal, hence deleteLater rather than an
    // immediate delete.
    if (auto* dialog = qobject_cast<EditKeyFrameDialog*>(sender())) dialog->deleteLater();
}

// ---- Wheel and keys ----------------------------------------------------------------------------------------------

void CurveWidgetPrivate::zoomBy(double delta, const QPointF& at, Qt::KeyboardModifiers modifiers) {
    const double f = std::pow(1.00152, delta);
    const QPointF p = zoomCtx.toPanel(at.x(), at.y());
    const ViewProjection before = zoomCtx;
    if (exactly(modifiers, Qt::ControlModifier | Qt::AltModifier)) {
        zoomCtx.zoomYAbout(p, f, kMinZoom, kMaxZoom);
    } else if (exactly(modifiers, Qt::ControlModifier)) {
        zoomCtx.zoomXAbout(p, f, kMinZoom, kMaxZoom);
    } else {
        zoomCtx.zoomAbout(p, f, kMinZoom, kMaxZoom);
    }
    // The view is put back before the others are synchronised, so that they never receive a range
    // that is not finite.
    if (!showsFiniteSpace(zoomCtx)) zoomCtx = before;
    viewChangedSinceFit = true;
    if (showSelectedKeysBox) widget->refreshSelectedKeysBbox();
    syncOthersAfterViewChange();
    widget->refreshDisplayedTangents();
    widget->update();
}

void CurveWidget::wheelEvent(QWheelEvent* e) {
    QPoint delta = e->angleDelta();
    // With Alt held, the toolkit hands a notch of the X server's wheel over as a horizontal one.
    if ((e->modifiers() & Qt::AltModifier) && delta.y() == 0) delta = QPoint(0, delta.x());
    // Only a purely vertical movement zooms. A notch of (0, 120) is taken, and (120, 0) with Alt
    // has just become the same; without Alt, or for a slanted (15, 120), the event is left to the
    // parent.
    if (delta.y() == 0 || delta.x() != 0) {
        e->ignore();
        return;
    }
    _imp->zoomBy(delta.y(), e->position(), e->modifiers());
}

// Tries the view's own shortcuts, then the global zoom keys, and passes on what is left.
void CurveWidget::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const int key = e->key();
    using Slot = void (CurveWidget::*)();
    // The ids are those createMenu gives to its entries, so that a key and a menu entry reach the
    // same method. An id changed in one place must be changed in the other. The first row that
    // matches runs, and the rest are not tried.
    const struct {
        const char* id;
        Slot slot;
    } rows[] = {
        {"remove", &CurveWidget::deleteSelectedKeyFrames},
        {"constant", &CurveWidget::constantInterpForSelectedKeyFrames},
        {"linear", &CurveWidget::linearInterpForSelectedKeyFrames},
        {"smooth", &CurveWidget::smoothForSelectedKeyFrames},
        {"catmullrom", &CurveWidget::catmullromInterpForSelectedKeyFrames},
        {"cubic", &CurveWidget::cubicInterpForSelectedKeyFrames},
        {"horiz", &CurveWidget::horizontalInterpForSelectedKeyFrames},
        {"break", &CurveWidget::breakDerivativesForSelectedKeyFrames},
        {"frameAll", &CurveWidget::frameAll},
        {"center", &CurveWidget::frameSelectedCurve},
        {"selectAll", &CurveWidget::selectAllKeyFrames},
        {"copy", &CurveWidget::copySelectedKeyFramesToClipBoard},
        {"paste", &CurveWidget::pasteKeyFramesFromClipBoardToSelectedCurve},
    };
    bool matched = false;
    for (const auto& row : rows) {
        if (matches("CurveEditor", row.id, mods, key)) {
            (this->*row.slot)();
            matched = true;
            break;
        }
    }
    if (!matched) {
        // The modifiers actually held are left out here, so a zoom key that needs Shift on some
        // keyboards still matches.
        const bool zoomIn = matches("Global", "zoomIn", Qt::NoModifier, key);
        const bool zoomOut = !zoomIn && matches("Global", "zoomOut", Qt::NoModifier, key);
        if (zoomIn || zoomOut) {
            // Zooms about the pointer, as the wheel does. Passing no modifier makes it act on both
            // axes.
            _imp->zoomBy(zoomIn ? 120 : -120, mapFromGlobal(QCursor::pos()), Qt::NoModifier);
            matched = true;
        }
    }
    CurveEditor* editor = getCurveEditor();
    if (matched) {
        if (editor) editor->onInputEventCalled();
        e->accept();
        return;
    }
    // Ignored, the key goes on to the panel, which hands it on as it does those of its other widgets.
    QOpenGLWidget::keyPressEvent(e);
}

void CurveWidget::enterEvent(QEvent* e) {
    // Not from a field being typed in (the expression bar below, the filter): the pointer passing by would end the
    // typing there.
    if (isFocusStealingPossible()) {
        setFocus(Qt::OtherFocusReason);
        // The window undoes the stack of what the pointer is over: a parametric parameter's view sits in a panel
        // whose own stack is another, and its edits would otherwise stay out of reach once the pointer went over
        // any other panel.
        activateUndoStack();
    }
    QOpenGLWidget::enterEvent(e);
}

// ---- Menu and synchronisation ------------------------------------------------------------------------------------

void CurveWidgetPrivate::createMenu() {
    rightClickMenu->clear();
    // The sub-menus of the last opening are children of the menu, which clearing leaves in place.
    qDeleteAll(rightClickMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    auto submenu = [&](const char* title) {
        auto* menu = new Menu(rightClickMenu);
        menu->setTitle(QCoreApplication::translate("CurveWidget", title));
        rightClickMenu->addAction(menu->menuAction());
        return menu;
    };
    auto plain = [&](Menu* menu, const char* label, void (CurveWidget::*slot)()) {
        QAction* action = menu->addAction(QCoreApplication::translate("CurveWidget", label));
        QObject::connect(action, &QAction::triggered, widget, slot);
        return action;
    };
    auto shortcut = [&](Menu* menu, const char* id, const char* label, const QKeySequence& keys,
                        void (CurveWidget::*slot)()) {
        auto* action = new ActionWithShortcut("CurveEditor", id,
                                              QCoreApplication::translate("CurveWidget", label).toStdString(), menu);
        action->setShortcut(keys);
        // Limits the shortcut to the widget that owns the action, here the menu. With the focus on
        // the view, the key comes to keyPressEvent instead and the edit runs once.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, widget, slot);
        menu->addAction(action);
    };
    Menu* file = submenu("File");
    plain(file, "Export curve to ASCII file", &CurveWidget::exportCurveToAscii);
    plain(file, "Import curve from ASCII file", &CurveWidget::importCurveFromAscii);
    Menu* edit = submenu("Edit");
    shortcut(edit, "remove", "Delete Keyframes", QKeySequence(Qt::Key_Backspace), &CurveWidget::deleteSelectedKeyFrames);
    shortcut(edit, "copy", "Copy Keyframes", QKeySequence(Qt::CTRL + Qt::Key_C),
             &CurveWidget::copySelectedKeyFramesToClipBoard);
    shortcut(edit, "paste", "Paste Keyframes", QKeySequence(Qt::CTRL + Qt::Key_V),
             &CurveWidget::pasteKeyFramesFromClipBoardToSelectedCurve);
    shortcut(edit, "selectAll", "Select All Keyframes", QKeySequence(Qt::CTRL + Qt::Key_A),
             &CurveWidget::selectAllKeyFrames);
    Menu* interp = submenu("Interpolation");
    shortcut(interp, "constant", "Constant Interpolation", QKeySequence(Qt::Key_K),
             &CurveWidget::constantInterpForSelectedKeyFrames);
    shortcut(interp, "linear", "Linear Interpolation", QKeySequence(Qt::Key_L),
             &CurveWidget::linearInterpForSelectedKeyFrames);
    shortcut(interp, "smooth", "Smooth Interpolation", QKeySequence(Qt::Key_Z),
             &CurveWidget::smoothForSelectedKeyFrames);
    shortcut(interp, "catmullrom", "Catmull-Rom Interpolation", QKeySequence(Qt::Key_R),
             &CurveWidget::catmullromInterpForSelectedKeyFrames);
    shortcut(interp, "cubic", "Cubic Interpolation", QKeySequence(Qt::Key_C),
             &CurveWidget::cubicInterpForSelectedKeyFrames);
    shortcut(interp, "horiz", "Horizontal Interpolation", QKeySequence(Qt::Key_H),
             &CurveWidget::horizontalInterpForSelectedKeyFrames);
    shortcut(interp, "break", "Break", QKeySequence(Qt::Key_X), &CurveWidget::breakDerivativesForSelectedKeyFrames);
    Menu* view = submenu("View");
    shortcut(view, "frameAll", "Frame All Curves", QKeySequence(Qt::Key_A), &CurveWidget::frameAll);
    shortcut(view, "center", "Center on Curve", QKeySequence(Qt::Key_F), &CurveWidget::frameSelectedCurve);
    // The predefined edits are offered only in a view that belongs to a curve editor.
    if (widget->getCurveEditor()) {
        Menu* predefined = submenu("Predefined");
        plain(predefined, "Loop", &CurveWidget::loopSelectedCurve);
        plain(predefined, "Reverse", &CurveWidget::reverseSelectedCurve);
        plain(predefined, "Negate", &CurveWidget::negateSelectedCurve);
    }
    Menu* options = submenu("Options");
    QAction* penUp = plain(options, "Update on mouse release only", &CurveWidget::onUpdateOnPenUpActionTriggered);
    // The tick is set from renderOnEditingFinished at each opening. It is set through setChecked,
    // which does not emit triggered, so filling the menu does not flip the setting.
    penUp->setCheckable(true);
    penUp->setChecked(renderOnEditingFinished());
}

// Gives the dope sheet the time range now shown here; does nothing without a GUI or a dope sheet.
void CurveWidgetPrivate::updateDopeSheetViewFrameRange() {
    if (DopeSheetEditor* dopeSheet = gui ? gui->getDopeSheetEditor() : nullptr) {
        dopeSheet->centerOn(zoomCtx.viewLeft, zoomCtx.right());
    }
}

// Called after each pan and zoom, once the projection has its final value. With the
// synchronisation off nothing else moves. The viewers take whole frames, so the two edges are
// converted first, while the dope sheet gets them as they are.
void CurveWidgetPrivate::syncOthersAfterViewChange() {
    if (!gui || !gui->isTripleSyncEnabled()) return;
    updateDopeSheetViewFrameRange();
    gui->centerOpenedViewersOn(timeLineRangeFrame(zoomCtx.viewLeft), timeLineRangeFrame(zoomCtx.right()));
}

}  // namespace Ombrix
