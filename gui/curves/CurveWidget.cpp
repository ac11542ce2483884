/*
 * Draws animation curves in an OpenGL view, with time across and value up, and keeps the selected
 * keys with their box, cross and tangent handles. One projection, zoomCtx, turns widget pixels
 * into curve coordinates and back for painting, labels and hit tests. The handles and the cross
 * are stored in curve coordinates but sized in pixels, so a change of zoom has to be followed by
 * refreshSelectedKeysBbox and refreshDisplayedTangents. paintGL sets the view and glScale first
 * and then calls the draw methods of the private state, which send their vertices through
 * drawVertex. A resize frames the curves again as long as viewChangedSinceFit is false.
 */
#include "engine/base/gl/OpenGL.h"

#include "gui/curves/CurveWidget.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QUndoGroup>
#include <QUndoStack>
#include <cmath>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/overlays/InteractGLState.h"
#include "gui/overlays/PlotGrid.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// ---- Projection --------------------------------------------------------------------------------------------------

// ---- Private state -----------------------------------------------------------------------------------------------

CurveWidgetPrivate::CurveWidgetPrivate(CurveWidget* widget, Gui* gui, CurveSelection* selection,
                                       const TimeLinePtr& timeline)
    : nextCurveColor(QColor::fromHsv(200, 255, 255, 255)),
      timeline(timeline),
      undoStack(std::make_unique<QUndoStack>()),
      gui(gui),
      widget(widget),
      selectionModel(selection) {
    rightClickMenu = new Menu(widget);
    QString family = QApplication::font().family();
    int size = QApplication::font().pointSize();
    if (appPTR) {
        family = appPTR->getAppFont();
        size = appPTR->getAppFontSize();
    }
    // A font that was set in pixels reports a point size of -1, and 11 then takes its place. The
    // font is a plain pointer owned here and freed in the destructor.
    textFont = new QFont(family, size > 0 ? size : 11);
}

CurveWidgetPrivate::~CurveWidgetPrivate() {
    delete textFont;
}

// Answers false while the application or its settings do not exist yet, so callers need no check
// of their own.
bool CurveWidgetPrivate::renderOnEditingFinished() const {
    return appPTR && appPTR->getCurrentSettings() && appPTR->getCurrentSettings()->getRenderOnEditingFinishedOnly();
}

// Looks into the lists and not at the map's size, because updateSelectionAfterCurveChange can
// leave a curve in the selection with an empty list. It can turn the box off but never on.
void CurveWidgetPrivate::hideBoxWithoutKeys() {
    // A box around no key would sit at the origin, its cross and handles catching the clicks meant for the keys there.
    const bool anyKey = std::any_of(selectedKeyFrames.begin(), selectedKeyFrames.end(),
                                    [](const auto& entry) { return !entry.second.empty(); });
    if (!anyKey) showSelectedKeysBox = false;
}

// Builds the record of a selected key with a copy of the key and of its neighbours. The tangent
// handles are not placed yet: refreshKeyTangents has to run on the record before they are drawn or
// clicked.
SelectedKeyPtr CurveWidgetPrivate::makeSelectedKey(const CurveGuiPtr& curve, const KeyFrame& key) const {
    // Held in a local, since the iterator from findWithTime points into this set and must stay
    // valid for the neighbour search.
    const KeyFrameTimeSet keys = curve->getKeyFrames();
    bool periodic;
    double xMin, xMax;
    curve->getDomain(&periodic, &xMin, &xMax);
    auto record = std::make_shared<SelectedKey>();
    record->curve = curve;
    record->key = key;
    // The length of the domain is handed over as the period, so that on a periodic curve the first
    // and last keys can be neighbours across the seam.
    findKeyNeighbours(keys, Curve::findWithTime(keys, key.getTime()), periodic, xMax - xMin, &record->hasPreviousKey,
                      &record->previousKey, &record->hasFollowingKey, &record->followingKey);
    return record;
}

// Places both handles where the tangent line leaves a box around the key. The box is measured in
// pixels, so the handles keep a steady length on screen at any zoom. It reads the neighbours
// stored in the record, which must be up to date.
void CurveWidgetPrivate::refreshKeyTangents(const SelectedKeyPtr& key) {
    const double t = key->key.getTime(), v = key->key.getValue();
    const QPointF kw = zoomCtx.toWidget(t, v);
    const double W = widget->width(), H = widget->height();
    auto place = [&](double lengthX, double derivative, double sign, double* outX, double* outY) {
        // The height of the box is capped at an eighth of the widget, so steep tangents do not
        // throw their handles out of sight.
        const double lengthY = std::min(lengthX, H / 8.);
        // Without a size the projection answers its top-left corner.
        const QPointF p = zoomCtx.toPanel(kw.x() + lengthX, kw.y() - lengthY);
        const double dx = p.x() - t, dy = p.y() - v;
        double ox, oy;
        // A steep line leaves through the top or bottom of the box, a flat one through its side.
        // With dx 10 and dy 5, a derivative of 2 gives 20 >= 5 and the offset (2.5, 5), while 0.25
        // gives 2.5 < 5 and the offset (10, 2.5). Both offsets keep the slope, and a sign of -1
        // mirrors them for the left handle.
        if (dx * std::abs(derivative) >= dy) {
            // A derivative of 0 gets here when dy is 0 or less, and must not be divided by.
            ox = derivative != 0 ? dy / std::abs(derivative) : dx;
            oy = (derivative > 0 ? 1. : -1.) * dy;
        } else {
            ox = dx;
            oy = derivative * dx;
        }
        *outX = t + sign * ox;
        *outY = v + sign * oy;
    };
    // A third of the way to the neighbour, so that the facing handles of two keys do not meet.
    // Keys 90 pixels apart in a widget 800 wide get min(30, 100) = 30 pixels. Without a neighbour
    // the eighth of the width stands alone.
    double lx = W / 8.;
    if (key->hasPreviousKey) lx = std::min((kw.x() - zoomCtx.toWidget(key->previousKey.getTime(), 0).x()) / 3., W / 8.);
    place(lx, key->key.getLeftDerivative(), -1., &key->leftTangentX, &key->leftTangentY);
    double rx = W / 8.;
    if (key->hasFollowingKey) rx = std::min((zoomCtx.toWidget(key->followingKey.getTime(), 0).x() - kw.x()) / 3., W / 8.);
    place(rx, key->key.getRightDerivative(), 1., &key->rightTangentX, &key->rightTangentY);
}

// ---- Construction ------------------------------------------------------------------------------------------------

CurveWidget::CurveWidget(Gui* gui, CurveSelection* selection, const TimeLinePtr& timeline, QWidget* parent)
    : QOpenGLWidget(parent), _imp(std::make_unique<CurveWidgetPrivate>(this, gui, selection, timeline)) {
    // The window gets a plain pointer to a stack owned by this view, so the destructor has to take
    // it back before the stack goes.
    if (gui) gui->registerNewUndoStack(_imp->undoStack.get());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Without tracking, Qt sends move events just while a button is held, and the view could not
    // follow a hovering cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    if (timeline) {
        connect(timeline.get(), &TimeLine::frameChanged, this, &CurveWidget::onTimeLineFrameChanged);
        // The window may not exist yet (a view built before it) or have no instance: then there is no project.
        const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
        if (app && app->getProject()) {
            connect(app->getProject().get(), &Project::frameRangeChanged, this,
                    &CurveWidget::onTimeLineBoundariesChanged);
        }
        // The signal comes when the frame changes, so the present frame is put in by hand to place
        // the markers from the start.
        onTimeLineFrameChanged(timeline->currentFrame(), 0);
        update();
    }
    // Inside the splitter of that name the view asks for far more room than it can get, so that it
    // takes what the splitter has to give.
    _imp->sizeHintValue = (parent && parent->objectName() == QLatin1String("CurveEditorSplitter"))
                              ? QSize(10000, 10000)
                              : QSize(400, 400);
}

CurveWidget::~CurveWidget() {
    if (_imp->gui) _imp->gui->removeUndoStack(_imp->undoStack.get());
    // OpenGL objects can be released just while their context is current, so this comes before the
    // text renderer is cleared. A view that was never initialised has no context.
    if (context()) makeCurrent();
    _imp->textRenderer.clear();
    // The curves are shared and may outlive the view. Their connections are cut while the private
    // state still exists, so no late signal can reach it.
    for (const CurveGuiPtr& curve : _imp->curves) curve->disconnect(this);
}

QSize CurveWidget::sizeHint() const {
    return _imp->sizeHintValue;
}

Gui* CurveWidget::getGui() const {
    return _imp->gui;
}

// Answers null when the view does not sit two levels below a CurveEditor, so callers have to
// check.
CurveEditor* CurveWidget::getCurveEditor() const {
    QWidget* parent = parentWidget();
    QWidget* grand = parent ? parent->parentWidget() : nullptr;
    // The window names its panes by their script names, so the panel is known by its type.
    return dynamic_cast<CurveEditor*>(grand);
}

// ---- Curves ------------------------------------------------------------------------------------------------------

void CurveWidget::addCurveAndSetColor(const CurveGuiPtr& curve) {
    if (!curve) return;
    _imp->curves.push_back(curve);
    curve->setColor(_imp->nextCurveColor);
    int h, s, v;
    _imp->nextCurveColor.getHsv(&h, &s, &v);
    // Steps the hue by 60 degrees for the next curve: 200, 260, 320, 20, 80, 140 and then 200
    // again, so the seventh curve has the colour of the first.
    _imp->nextCurveColor = QColor::fromHsv((h + 60) % 360, s, v, 255);
}

void CurveWidget::removeCurve(CurveGui* curve) {
    for (auto it = _imp->curves.begin(); it != _imp->curves.end(); ++it) {
        if (it->get() != curve) continue;
        // The selection goes first, because its key is the shared pointer that the next line
        // removes from the list.
        const bool hadSelection = _imp->selectedKeyFrames.erase(*it) > 0;
        _imp->curves.erase(it);
        if (hadSelection) {
            // The box and the handles are those of the keys still selected.
            _imp->hideBoxWithoutKeys();
            refreshSelectedKeysAndUpdate();
        }
        // The erase has made the iterator invalid, so the loop must not go on.
        return;
    }
}

// Adds to the caller's vector without clearing it, in the order in which the curves were added.
void CurveWidget::getVisibleCurves(std::vector<CurveGuiPtr>* curves) const {
    for (const CurveGuiPtr& curve : _imp->curves)
        if (curve->isVisible()) curves->push_back(curve);
}

const std::list<CurveGuiPtr>& CurveWidget::getCurves() const {
    return _imp->curves;
}

void CurveWidget::showCurvesAndHideOthers(const std::vector<CurveGuiPtr>& curves) {
    for (const CurveGuiPtr& curve : _imp->curves) {
        const bool shown = std::find(curves.begin(), curves.end(), curve) != curves.end();
        curve->setVisible(shown);
        // The user went on to other curves: a paste goes to none that is no longer shown. A curve hidden because it
        // lost its last key stays picked, so that its keys can be pasted back.
        if (!shown) curve->setSelected(false);
    }
    deselectHiddenCurves();
    update();
}

// Drops the keys of curves that are no longer visible, so that an edit of the selection cannot
// change keys the user does not see.
void CurveWidget::deselectHiddenCurves() {
    KeySelection& selection = _imp->selectedKeyFrames;
    bool dropped = false;
    for (auto it = selection.begin(); it != selection.end();) {
        if (it->first->isVisible()) {
            ++it;
            continue;
        }
        // An entry with an empty list had no share in the box, so its loss alone needs no refresh.
        dropped = dropped || !it->second.empty();
        it = selection.erase(it);
    }
    if (!dropped) return;
    // The box and the handles are those of the keys still selected.
    _imp->hideBoxWithoutKeys();
    refreshSelectedKeysAndUpdate();
}

// ---- Framing -----------------------------------------------------------------------------------------------------

namespace {

// The curve ranges may use the limits of int as well as infinity to mean "no bound". Neither can
// be framed.
bool boundedLow(double v) {
    return !std::isinf(v) && v != double(INT_MIN);
}

bool boundedHigh(double v) {
    return !std::isinf(v) && v != double(INT_MAX);
}

/// The power of two by which the axis showing `a` to `b` is scaled for OpenGL: 1 while single precision holds its
/// values with room to spare, else the one that brings the larger of their magnitudes near 1. Scaling by a power of
/// two changes no digit of a value.
double glAxisScale(double a, double b) {
    const double m = std::max(std::abs(a), std::abs(b));
    // Zero, infinite and not-a-number magnitudes keep the scale 1, as ilogb gives no usable
    // exponent for them.
    if (!std::isfinite(m) || !(m > 0) || (m < 0x1p60 && m > 0x1p-60)) return 1;
    // For an axis from 0 to 2^70, ilogb gives 70 and the scale is 2^-70, which brings the far end
    // to exactly 1.
    return std::ldexp(1., -std::ilogb(m));
}

}  // namespace

// Frames the given curves, or the visible ones when the vector is empty. With fitDisplayRange it
// first tries the display ranges of the curves, and falls back on their keys when no curve has a
// range bounded on all four sides.
void CurveWidget::centerOn(const std::vector<CurveGuiPtr>& given, bool fitDisplayRange) {
    std::vector<CurveGuiPtr> curves = given;
    // All the curves are those shown: the curves of unselected rows, far away, would squeeze the shown ones into a
    // corner. With none shown, the view frames every curve it has.
    if (curves.empty()) getVisibleCurves(&curves);
    if (curves.empty()) curves.assign(_imp->curves.begin(), _imp->curves.end());
    if (curves.empty()) return;
    if (fitDisplayRange) {
        bool any = false;
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        for (const CurveGuiPtr& curve : curves) {
            const CurvePtr internal = curve->getInternalCurve();
            if (!internal) continue;
            const CurveRange y = internal->getCurveDisplayYRange();
            const CurveRange x = internal->getXRange();
            // One open side leaves out the whole curve, so that it cannot stretch the union of the
            // others without limit.
            if (!boundedLow(y.first) || !boundedLow(x.first) || !boundedHigh(y.second) || !boundedHigh(x.second))
                continue;
            if (!any) {
                xmin = x.first, xmax = x.second, ymin = y.first, ymax = y.second;
                any = true;
            } else {
                // The union of the ranges, so that no curve is cut off.
                xmin = std::min(xmin, x.first), xmax = std::max(xmax, x.second);
                ymin = std::min(ymin, y.first), ymax = std::max(ymax, y.second);
            }
        }
        if (any) {
            // A margin of 5% on each side: times from 0 to 100 are shown as -5 to 105.
            const double xPad = (xmax - xmin) * 0.05, yPad = (ymax - ymin) * 0.05;
            centerOn(xmin - xPad, xmax + xPad, ymin - yPad, ymax + yPad);
            return;
        }
    }
    // Starting from 0 keeps the origin in the frame, even when the keys all lie far to one side of
    // it.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool anyKeys = false;
    for (const CurveGuiPtr& curve : curves) {
        const KeyFrameTimeSet keys = curve->getKeyFrames();
        if (keys.empty()) continue;
        anyKeys = true;
        // The keys are ordered by time, so the first and the last give the time range. The values
        // have no order and need the loop below.
        xmin = std::min(xmin, keys.begin()->getTime());
        xmax = std::max(xmax, keys.rbegin()->getTime());
        for (const KeyFrame& k : keys) {
            ymin = std::min(ymin, k.getValue());
            ymax = std::max(ymax, k.getValue());
        }
    }
    const double xmin2 = xmin - 0.1 * (xmax - xmin);
    const double ymin2 = ymin - 0.1 * (ymax - ymin);
    // The upper margin is taken from the lower bound already widened, and so is a little larger.
    // Values from 0 to 10 give -1 below and 10 + 0.1 * 11 = 11.1 above.
    const double ymax2 = ymax + 0.1 * (ymax - ymin2);
    // When all keys have the value 0, or all lie at time 0, that axis has no span and the view
    // stays as it is.
    if (ymax2 > ymin2 && anyKeys) {
        const double xmax2 = xmax + 0.1 * (xmax - xmin2);
        if (xmax2 > xmin2) centerOn(xmin2, xmax2, ymin2, ymax2);
    }
}

// Fits the given bounds to the whole widget, each axis with its own scale. The zoom is in pixels
// per unit of value, and zoom times aspect in pixels per unit of time. In a widget of 800 by 400,
// times 0 to 100 and values 0 to 10 give a zoom of 40 and an aspect of 2 * 0.1 = 0.2, thus 8
// pixels per frame.
void CurveWidget::centerOn(double xmin, double xmax, double ymin, double ymax) {
    ViewProjection& p = _imp->zoomCtx;
    // Equal or reversed bounds would give a zero or negative zoom, and a span past the largest number none at all:
    // keep the projection.
    const double xSpan = xmax - xmin, ySpan = ymax - ymin;
    if (p.hasSize() && xSpan > 0 && ySpan > 0 && std::isfinite(xSpan) && std::isfinite(ySpan)) {
        // The ratio of the two spans first: multiplied by the widget's size, a span near the largest number would
        // pass it.
        const double zoom = p.screenHeight / ySpan;
        const double aspect = (p.screenWidth / p.screenHeight) * (ySpan / xSpan);
        // Extreme spans can still round the zoom or the aspect to zero or infinity. The four
        // fields are written together after this test, so a refused fit leaves no mixed
        // projection.
        if (zoom > 0 && std::isfinite(aspect) && aspect > 0) {
            p.viewLeft = xmin;
            p.viewBottom = ymin;
            p.zoomFactor = zoom;
            p.aspectRatio = aspect;
        }
    }
    // From here on resizeGL may frame the curves again, until the flag is set by a change of the
    // view.
    _imp->viewChangedSinceFit = false;
    // The cross at the box's centre and the tangent handles are measured in pixels: a new scale moves them.
    refreshSelectedKeysBbox();
    refreshDisplayedTangents();
    update();
}

// Tells whether a projection can be used for drawing: positive finite scales and finite corners
// that are really apart.
bool CurveWidgetPrivate::showsFiniteSpace(const ViewProjection& p) {
    const double xScale = p.zoomFactor * p.aspectRatio;
    // Written as !(x > 0) so that not-a-number is refused too, as it fails every comparison.
    if (!(p.zoomFactor > 0) || !(xScale > 0) || !std::isfinite(p.zoomFactor) || !std::isfinite(xScale)) return false;
    if (!p.hasSize()) return std::isfinite(p.viewLeft) && std::isfinite(p.viewBottom);
    // Far from the origin the width can vanish in rounding: 1e20 + 100 is 1e20 again as a double,
    // so right would equal left and the view would show nothing.
    const double right = p.right(), top = p.top();
    return std::isfinite(p.viewLeft) && std::isfinite(p.viewBottom) && std::isfinite(right) && std::isfinite(top) &&
           right > p.viewLeft && top > p.viewBottom;
}

// Changes the time axis alone and keeps the value axis with its zoom. In a widget 800 wide with a
// zoom of 40, a span of 200 frames gives an aspect of 800 / (40 * 200) = 0.1, which is 4 pixels
// per frame. Unlike the fit with four bounds, it leaves viewChangedSinceFit alone.
void CurveWidget::centerOn(double xmin, double xmax) {
    ViewProjection& p = _imp->zoomCtx;
    if (p.hasSize() && xmax > xmin) {
        const ViewProjection before = p;
        p.viewLeft = xmin;
        p.aspectRatio = p.screenWidth / (p.zoomFactor * (xmax - xmin));
        // The new values are tried in place and taken back as a whole if they give no usable view.
        if (!CurveWidgetPrivate::showsFiniteSpace(p)) p = before;
    }
    // The box's cross and the handles are measured in pixels: a new time scale moves them.
    refreshSelectedKeysBbox();
    refreshDisplayedTangents();
    update();
}

void CurveWidget::getProjection(double* viewLeft, double* viewBottom, double* zoomFactor, double* aspectRatio) const {
    *viewLeft = _imp->zoomCtx.viewLeft;
    *viewBottom = _imp->zoomCtx.viewBottom;
    *zoomFactor = _imp->zoomCtx.zoomFactor;
    *aspectRatio = _imp->zoomCtx.aspectRatio;
}

// Takes the values unchecked, and neither refreshes the box and handles nor asks for a repaint.
void CurveWidget::setProjection(double viewLeft, double viewBottom, double zoomFactor, double aspectRatio) {
    _imp->zoomCtx.viewLeft = viewLeft;
    _imp->zoomCtx.viewBottom = viewBottom;
    _imp->zoomCtx.zoomFactor = zoomFactor;
    _imp->zoomCtx.aspectRatio = aspectRatio;
}

QPointF CurveWidget::toZoomCoordinates(double x, double y) const {
    return _imp->zoomCtx.toPanel(x, y);
}

QPointF CurveWidget::toWidgetCoordinates(double x, double y) const {
    return _imp->zoomCtx.toWidget(x, y);
}

// Takes curve coordinates. The corners are those of the last pixels, hence the - 1, and points on
// the edge count as inside.
bool CurveWidget::isInView(double x, double y) const {
    const QPointF btmLeft = toZoomCoordinates(0, height() - 1);
    const QPointF topRight = toZoomCoordinates(width() - 1, 0);
    return btmLeft.x() <= x && x <= topRight.x() && btmLeft.y() <= y && y <= topRight.y();
}

// ---- Selection ---------------------------------------------------------------------------------------------------

const KeySelection& CurveWidget::getSelectedKeyFrames() const {
    return _imp->selectedKeyFrames;
}

bool CurveWidget::isSelectedKey(const CurveGuiPtr& curve, double time) const {
    const auto it = _imp->selectedKeyFrames.find(curve);
    if (it == _imp->selectedKeyFrames.end()) return false;
    // Times are compared with a small tolerance, so a time that went through a conversion still
    // finds its key.
    for (const SelectedKeyPtr& k : it->second)
        if (std::abs(k->key.getTime() - time) <= 1e-6) return true;
    return false;
}

void CurveWidget::setSelectedKeys(const KeySelection& keys) {
    // getSelectedKeyFrames hands out a reference to this very map, so the argument may be the
    // selection itself. The copy is then skipped, but the box and handles are still refreshed.
    if (&keys != &_imp->selectedKeyFrames) _imp->selectedKeyFrames = keys;
    refreshSelectedKeysAndUpdate();
}

// Brings the selected records of one curve in line with its keys after an edit. Records are
// matched by time, so a command that moves keys has to put the new times into the records first,
// or those keys drop out of the selection. No repaint is asked for here.
void CurveWidget::updateSelectionAfterCurveChange(CurveGui* curve) {
    auto entry = _imp->selectedKeyFrames.begin();
    // The map is keyed by shared pointer while the caller has a plain one, hence the search by
    // hand.
    for (; entry != _imp->selectedKeyFrames.end(); ++entry)
        if (entry->first.get() == curve) break;
    if (entry == _imp->selectedKeyFrames.end()) return;
    bool periodic;
    double xMin, xMax;
    curve->getDomain(&periodic, &xMin, &xMax);
    const std::vector<KeyFrame> keys = curve->getKeyFramesInOrder();
    std::list<SelectedKeyPtr> kept;
    for (const SelectedKeyPtr& record : entry->second) {
        const double time = record->key.getTime();
        const auto found = std::lower_bound(keys.begin(), keys.end(), KeyFrame(time, 0.), KeyFrame_compare_time());
        // lower_bound gives the first key at or after the time, so the time itself must still be
        // checked. With keys at 1, 5 and 9, a record at 6 finds 9 and is dropped.
        if (found == keys.end() || found->getTime() != time) continue;
        // The record is changed in place, so others who hold the same pointer see the new key too.
        record->key = *found;
        findKeyNeighbours(keys, found, periodic, xMax - xMin, &record->hasPreviousKey, &record->previousKey,
                          &record->hasFollowingKey, &record->followingKey);
        kept.push_back(record);
    }
    entry->second = kept;
    // Comes after the neighbours are renewed, because the length of the handles depends on them.
    for (const SelectedKeyPtr& record : entry->second) _imp->refreshKeyTangents(record);
    // Keys that went elsewhere take the box along once none is left.
    _imp->hideBoxWithoutKeys();
    refreshSelectedKeysBbox();
}

void CurveWidget::refreshCurveDisplayTangents(CurveGui* curve) {
    for (auto& entry : _imp->selectedKeyFrames) {
        if (entry.first.get() != curve) continue;
        for (const SelectedKeyPtr& k : entry.second) _imp->refreshKeyTangents(k);
    }
}

void CurveWidget::refreshSelectedKeysAndUpdate() {
    refreshSelectedKeysBbox();
    refreshDisplayedTangents();
    update();
}

void CurveWidget::refreshDisplayedTangents() {
    for (auto& entry : _imp->selectedKeyFrames)
        for (const SelectedKeyPtr& k : entry.second) _imp->refreshKeyTangents(k);
}

// Computes the bounds of the selected keys in curve coordinates, and the cross at their centre
// with arms of 20 pixels. An empty selection gives a box at the origin, which hideBoxWithoutKeys
// keeps from being shown.
void CurveWidget::refreshSelectedKeysBbox() {
    if (width() < 1 || height() < 1) return;
    double left = 0, right = 0, bottom = 0, top = 0;
    bool first = true;
    for (const auto& entry : _imp->selectedKeyFrames) {
        for (const SelectedKeyPtr& k : entry.second) {
            const double t = k->key.getTime(), v = k->key.getValue();
            if (first) {
                left = right = t;
                bottom = top = v;
                first = false;
            } else {
                left = std::min(left, t), right = std::max(right, t);
                bottom = std::min(bottom, v), top = std::max(top, v);
            }
        }
    }
    // Values grow upwards while QRectF grows downwards, so y() holds the largest value and the
    // height is zero or negative. Values from 2 to 10 give y() = 10 and a height of -8. Readers of
    // the box must allow for this.
    _imp->selectedKeysBox.setTopLeft(QPointF(left, top));
    _imp->selectedKeysBox.setBottomRight(QPointF(right, bottom));
    const QPointF c = toWidgetCoordinates((left + right) / 2, (bottom + top) / 2);
    // The first point lies below the centre and the second above it, since widget y grows
    // downwards. drawSelectedKeyFramesBbox relies on this order when it clips the arms.
    _imp->boxCrossVertical.setPoints(toZoomCoordinates(c.x(), c.y() + 20), toZoomCoordinates(c.x(), c.y() - 20));
    _imp->boxCrossHorizontal.setPoints(toZoomCoordinates(c.x() - 20, c.y()), toZoomCoordinates(c.x() + 20, c.y()));
}

QRectF CurveWidget::getSelectedKeysBox() const {
    return _imp->selectedKeysBox;
}

bool CurveWidget::isSelectedKeysBoxShown() const {
    return _imp->showSelectedKeysBox;
}

void CurveWidget::setSelectedKeysBoxShown(bool shown) {
    _imp->showSelectedKeysBox = shown;
    // A request to show the box is taken back when no key is selected.
    _imp->hideBoxWithoutKeys();
}

// ---- Undo --------------------------------------------------------------------------------------------------------

void CurveWidget::pushUndoCommand(QUndoCommand* command) {
    // Makes this view's stack the active one first, so that an undo from the window's group
    // reaches the command just pushed.
    activateUndoStack();
    _imp->dragHold.push(command, _imp->dragStep, _imp->undoStack.get(), DragStepHold::pushOnto(_imp->undoStack.get()));
}

void CurveWidget::activateUndoStack() {
    if (_imp->gui && _imp->gui->getUndoGroup()) _imp->gui->getUndoGroup()->setActiveStack(_imp->undoStack.get());
    _imp->undoStack->setActive(true);
}

unsigned int CurveWidget::getEditGesture() const {
    return _imp->editGesture;
}

// Advances the number that getEditGesture gives out. Code that has kept the earlier number can
// tell that another gesture has begun.
void CurveWidget::beginEditGesture() {
    ++_imp->editGesture;
}

QUndoStack* CurveWidget::getUndoStack() const {
    return _imp->undoStack.get();
}

// ---- Look --------------------------------------------------------------------------------------------------------

const QColor& CurveWidget::getSelectedCurveColor() const {
    return _imp->selectedCurveColor;
}

const QFont& CurveWidget::getFont() const {
    return *_imp->textFont;
}

// Draws text at a place in curve coordinates while its size stays in pixels. The scales are curve
// units per pixel: 100 frames across 800 pixels give 0.125.
void CurveWidget::renderText(double x, double y, const QString& text, const QColor& color, const QFont& font,
                             int flags) const {
    const ViewProjection& p = _imp->zoomCtx;
    if (text.isEmpty() || p.viewBottom >= p.top() || width() <= 0 || height() <= 0 || p.viewLeft >= p.right()) return;
    const double sx = _imp->glScale.x(), sy = _imp->glScale.y();
    const double scaleX = (p.right() - p.viewLeft) / width() * sx;
    const double scaleY = (p.top() - p.viewBottom) / height() * sy;
    // Place and scale are multiplied as doubles and narrowed to float afterwards, so that large
    // coordinates are back in range by then. glScale comes from paintGL, so this has to be called
    // during a paint.
    _imp->textRenderer.renderText(float(x * sx), float(y * sy), float(scaleX), float(scaleY), text, color, font, flags);
}

// Vertices in curve coordinates have to go through here, because paintGL sets up the projection in
// coordinates multiplied by glScale. A bare glVertex2d would land in the wrong place on a scaled
// axis.
void CurveWidget::drawVertex(double x, double y) const {
    // Far outside the view, a vertex stops where single precision still holds it: the lines drawn to such vertices,
    // the axes, run along the view's edges, so that only their ends move.
    constexpr double far = 1e30;
    glVertex2d(std::clamp(x * _imp->glScale.x(), -far, far), std::clamp(y * _imp->glScale.y(), -far, far));
}

double CurveWidget::keyLabelLeft(double x, int labelWidth) const {
    // In a widget 400 wide, a label of 60 may start at 335 at most, so x = 380 gives 335 and x =
    // -10 gives 0. The outer max wins when the label is wider than the widget, so its beginning
    // stays readable.
    return std::max(0., std::min(x, double(width() - labelWidth - 5)));
}

// Finds the place of a tangent's label in widget pixels and moves it one line down where it would
// run into the key's label. The key's label itself stays put.
QPointF CurveWidget::tangentLabelPlace(const QPointF& handle, int labelWidth, const QPointF& key, int keyLabelWidth,
                                       int lineHeight) const {
    const double left = keyLabelLeft(handle.x(), labelWidth);
    const double keyLeft = keyLabelLeft(key.x(), keyLabelWidth);
    const bool sameRows = std::abs(handle.y() - key.y()) < lineHeight;
    // Each label's click box reaches 5 pixels past its ends: two labels on one row closer than both margins would
    // read as one text, and a click between them could not tell which was meant.
    const int margin = 2 * 5;
    // With labels of 40 at 100 and 60 at 120, the test is 100 < 190 and 120 < 150: they clash. The
    // comparison uses the clamped left ends, as two labels pushed in from the right edge can meet
    // although their points are apart.
    const bool covers = left < keyLeft + keyLabelWidth + margin && keyLeft < left + labelWidth + margin;
    return {left, handle.y() + (sameRows && covers ? lineHeight : 0)};
}

void CurveWidget::setCustomInteract(const std::shared_ptr<OfxParamOverlayInteract>& interact) {
    // Held weakly: the view does not keep the interact alive, and getCustomInteract answers null
    // once its owner has let it go.
    _imp->customInteract = interact;
}

std::shared_ptr<OfxParamOverlayInteract> CurveWidget::getCustomInteract() const {
    return _imp->customInteract.lock();
}

// ---- OverlaySupport ----------------------------------------------------------------------------------------------

void CurveWidget::swapOpenGLBuffers() {
    // A QOpenGLWidget's frame is composed by Qt after paintGL.
    update();
}

void CurveWidget::redraw() {
    update();
}

void CurveWidget::getViewportSize(double& w, double& h) const {
    w = width();
    h = height();
}

void CurveWidget::getPixelScale(double& xScale, double& yScale) const {
    xScale = 1. / (_imp->zoomCtx.zoomFactor * _imp->zoomCtx.aspectRatio);
    yScale = 1. / _imp->zoomCtx.zoomFactor;
}

double CurveWidget::getScreenPixelRatio() const {
    return 1.;
}

void CurveWidget::getBackgroundColour(double& r, double& g, double& b) const {
    r = g = b = 0.;
    if (appPTR && appPTR->getCurrentSettings()) appPTR->getCurrentSettings()->getCurveEditorBGColor(&r, &g, &b);
}

void CurveWidget::saveOpenGLContext() {
    // There is one slot for the saved state, so each save needs its restore before the next save.
    _imp->boundTextureBackup = saveInteractGLState();
}

void CurveWidget::restoreOpenGLContext() {
    restoreInteractGLState(_imp->boundTextureBackup);
}

unsigned int CurveWidget::getCurrentRenderScale() const {
    return 0;
}

RectD CurveWidget::getViewportRect() const {
    const ViewProjection& p = _imp->zoomCtx;
    return RectD(p.viewLeft, p.viewBottom, p.right(), p.top());
}

// The cursor is read from the screen and not from an event, so the result can lie outside the
// view.
void CurveWidget::getCursorPosition(double& x, double& y) const {
    const QPoint pos = mapFromGlobal(QCursor::pos());
    const QPointF p = toZoomCoordinates(pos.x(), pos.y());
    x = p.x();
    y = p.y();
}

void CurveWidget::toWidgetCoordinates(double* x, double* y) const {
    const QPointF p = toWidgetCoordinates(*x, *y);
    *x = p.x();
    *y = p.y();
}

void CurveWidget::toCanonicalCoordinates(double* x, double* y) const {
    const QPointF p = toZoomCoordinates(*x, *y);
    *x = p.x();
    *y = p.y();
}

bool CurveWidget::renderText(double x, double y, const std::string& text, double r, double g, double b, int flags) {
    // QColor expects parts from 0 to 1, and the caller may pass others.
    const QColor color = QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 1.);
    // Uses the widget's own font and not textFont. getWidgetFontHeight and
    // getStringWidthForCurrentFont measure that same font, so a caller's layout agrees with what
    // is drawn.
    renderText(x, y, QString::fromUtf8(text.c_str()), color, font(), flags);
    return true;
}

int CurveWidget::getWidgetFontHeight() const {
    return fontMetrics().height();
}

int CurveWidget::getStringWidthForCurrentFont(const std::string& text) const {
    return fontMetrics().horizontalAdvance(QString::fromUtf8(text.c_str()));
}

// ---- Time line ---------------------------------------------------------------------------------------------------

void CurveWidget::onTimeLineFrameChanged(SequenceTime /*time*/, int /*reason*/) {
    if (!_imp->gui || _imp->gui->isGUIFrozen()) return;
    _imp->showTimeMarkers = true;
    _imp->refreshTimelinePositions();
    // A hidden view can skip the repaint, as showEvent asks for one when it comes back.
    if (isVisible()) update();
}

void CurveWidget::onTimeLineBoundariesChanged(int, int) {
    update();
}

// ---- Painting ----------------------------------------------------------------------------------------------------

void CurveWidget::initializeGL() {
    if (appPTR) appPTR->initializeOpenGLFunctionsOnce(false);
}

void CurveWidget::resizeGL(int w, int h) {
    if (appPTR && !appPTR->isOpenGLLoaded()) return;
    // Keeps the divisions by the size and the shape of the view defined while the widget is
    // collapsed.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    glViewport(0, 0, w, h);
    _imp->zoomCtx.screenWidth = w;
    _imp->zoomCtx.screenHeight = h;
    // The new size has to be stored before this, because centerOn computes the zoom from it. A
    // height of 1 stands for a view with no real room yet, which is not worth fitting.
    if (h != 1 && !_imp->viewChangedSinceFit) centerOn(std::vector<CurveGuiPtr>(), true);
}

void CurveWidget::showEvent(QShowEvent* e) {
    QOpenGLWidget::showEvent(e);
    // Repaints asked for while the view was hidden were dropped: shown again, it would show its last picture, with
    // curves that have gone since.
    update();
}

void CurveWidget::paintGL() {
    if (appPTR && !appPTR->isOpenGLLoaded()) return;
    ViewProjection& p = _imp->zoomCtx;
    if (p.zoomFactor <= 0) return;
    // A QOpenGLWidget may resize without telling resizeGL first: the projection follows the widget.
    if (width() > 0 && height() > 0 && (p.screenWidth != width() || p.screenHeight != height())) {
        // The corner and the zoom stay, so the view shows more or less at its right and top
        // instead of stretching the curves.
        p.screenWidth = width();
        p.screenHeight = height();
    }
    double r = 0, g = 0, b = 0;
    getBackgroundColour(r, g, b);
    glViewport(0, 0, width(), height());
    // glOrtho refuses equal bounds, so a view without a span gets just its background.
    if (!(p.viewLeft != p.right()) || !(p.viewBottom != p.top())) {
        glClearColor(float(r), float(g), float(b), 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Set before anything is drawn, since drawVertex, renderText and the grid read it during this
    // paint.
    _imp->glScale = QPointF(glAxisScale(p.viewLeft, p.right()), glAxisScale(p.viewBottom, p.top()));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(p.viewLeft * _imp->glScale.x(), p.right() * _imp->glScale.x(), p.viewBottom * _imp->glScale.y(),
            p.top() * _imp->glScale.y(), 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(float(r), float(g), float(b), 1.f);
    glClear(GL_COLOR_BUFFER_BIT);

    // A parameter's interact draws in the curve's own coordinates, which a scaled view does not take.
    const std::shared_ptr<OfxParamOverlayInteract> interact = _imp->customInteract.lock();
    if (interact && _imp->glScale == QPointF(1, 1)) {
        // Puts the colour, line and enable state back afterwards, so that what the interact sets
        // does not leak into the grid and the curves.
        glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
        interact->setCallingViewport(this);
        OfxPointD scale{1., 1.};
        // The colour picked in a viewer, when the interact asked for one.
        interact->drawAction(0, scale, 0, interact->getPickedColour());
        glPopAttrib();
    }
    // Later layers cover earlier ones: the grid lies at the bottom, the curves go over the markers
    // and the box, and the selection rectangle is on top.
    _imp->drawScale();
    if (_imp->showTimeMarkers) _imp->drawTimelineMarkers();
    if (_imp->showSelectedKeysBox) _imp->drawSelectedKeyFramesBbox();
    _imp->drawCurves();
    if (_imp->selectionRectangle.width() != 0 || _imp->selectionRectangle.height() != 0)
        _imp->drawSelectionRectangle();
}

void CurveWidgetPrivate::drawScale() {
    const int w = widget->width(), h = widget->height();
    // The grid spans from the first to the last pixel, which is no span at all for a width or
    // height of 1.
    if (w < 2 || h < 2) return;
    double gr = 0, gg = 0, gb = 0, sr = 1, sg = 1, sb = 1;
    if (appPTR && appPTR->getCurrentSettings()) {
        appPTR->getCurrentSettings()->getCurveEditorGridColor(&gr, &gg, &gb);
        appPTR->getCurrentSettings()->getCurveEditorScaleColor(&sr, &sg, &sb);
    }
    PlotGridStyle style;
    style.lineColor = QColor::fromRgbF(std::clamp(gr, 0., 1.), std::clamp(gg, 0., 1.), std::clamp(gb, 0., 1.));
    style.textColor = QColor::fromRgbF(std::clamp(sr, 0., 1.), std::clamp(sg, 0., 1.), std::clamp(sb, 0., 1.));
    style.minStepPixels = 10;
    style.opaqueStepPixels = 500;
    style.verticalLabelFlags = Qt::AlignVCenter;
    // The grid sends out its own vertices and needs the same scale as drawVertex.
    style.vertexScale = glScale;
    drawPlotGrid(zoomCtx.toPanel(0, h - 1), zoomCtx.toPanel(w - 1, 0), w, h, QFontMetrics(*textFont), style,
                 [this](double x, double y, const QString& text, const QColor& color, int flags) {
                     widget->renderText(x, y, text, color, *textFont, flags);
                 });
    // The axes through time 0 and value 0 go over the grid in the same colour, fully opaque.
    glColor4f(float(gr), float(gg), float(gb), 1.f);
    glBegin(GL_LINES);
    widget->drawVertex(-100000, 0);
    widget->drawVertex(100000, 0);
    widget->drawVertex(0, -100000);
    widget->drawVertex(0, 100000);
    glEnd();
}

// Builds the two triangles that mark the current frame at the bottom and top edges, 15 pixels wide
// and 8 high. The corners are offset in pixels and then converted back, so the shape keeps its
// size at any zoom. A frame at pixel 100 gives a base from 92.5 to 107.5.
void CurveWidgetPrivate::refreshTimelinePositions() {
    if (zoomCtx.screenWidth <= 0 || !timeline) return;
    const double h = widget->height();
    const double fx = zoomCtx.toWidget(timeline->currentFrame(), 0).x();
    // Points are appended below, so the old triangle must go first.
    timelineBtmPoly.clear();
    timelineTopPoly.clear();
    timelineBtmPoly << QPointF(zoomCtx.toPanel(fx, 0).x(), zoomCtx.toPanel(0, h - 1 - 8).y())
                    << QPointF(zoomCtx.toPanel(fx - 7.5, 0).x(), zoomCtx.toPanel(0, h - 1).y())
                    << QPointF(zoomCtx.toPanel(fx + 7.5, 0).x(), zoomCtx.toPanel(0, h - 1).y());
    timelineTopPoly << QPointF(zoomCtx.toPanel(fx, 0).x(), zoomCtx.toPanel(0, 8).y())
                    << QPointF(zoomCtx.toPanel(fx - 7.5, 0).x(), zoomCtx.toPanel(0, 0).y())
                    << QPointF(zoomCtx.toPanel(fx + 7.5, 0).x(), zoomCtx.toPanel(0, 0).y());
}

void CurveWidgetPrivate::drawTimelineMarkers() {
    // Repeated at each paint, because panning, zooming and resizing move the triangles in curve
    // coordinates without a change of frame.
    refreshTimelinePositions();
    if (!timeline) return;
    double pr = 1, pg = 1, pb = 1, br = 1, bg = 1, bb = 1;
    if (appPTR && appPTR->getCurrentSettings()) {
        appPTR->getCurrentSettings()->getTimelinePlayheadColor(&pr, &pg, &pb);
        appPTR->getCurrentSettings()->getTimelineBoundsColor(&br, &bg, &bb);
    }
    const QPointF btmLeft = zoomCtx.toPanel(0, widget->height() - 1);
    const QPointF topRight = zoomCtx.toPanel(widget->width() - 1, 0);
    // GL_COLOR_BUFFER_BIT covers the blend function and GL_HINT_BIT the hints set below. The push
    // has to be matched by the glPopAttrib at the end, so no return may come between them.
    glPushAttrib(GL_HINT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    // Smoothed lines and polygons carry their edge coverage in alpha, which shows as smoothing
    // just with this blending.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    if (app) {
        double first = 0, last = 0;
        app->getFrameRange(&first, &last);
        glColor4f(float(br), float(bg), float(bb), 1.f);
        glBegin(GL_LINES);
        widget->drawVertex(first, btmLeft.y());
        widget->drawVertex(first, topRight.y());
        widget->drawVertex(last, btmLeft.y());
        widget->drawVertex(last, topRight.y());
        glEnd();
    }
    // Drawn after the bounds, so the current frame stays visible when it is the first or the last
    // one.
    const double frame = timeline->currentFrame();
    glColor4f(float(pr), float(pg), float(pb), 1.f);
    glBegin(GL_LINES);
    widget->drawVertex(frame, btmLeft.y());
    widget->drawVertex(frame, topRight.y());
    glEnd();
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE);
    for (const QPolygonF* poly : {&timelineBtmPoly, &timelineTopPoly}) {
        glBegin(GL_POLYGON);
        for (const QPointF& pt : *poly) widget->drawVertex(pt.x(), pt.y());
        glEnd();
    }
    glPopAttrib();
}

void CurveWidgetPrivate::drawSelectedKeyFramesBbox() {
    const QRectF& box = selectedKeysBox;
    const double left = box.x(), right = box.x() + box.width();
    // y() holds the largest value and the height is negative, so top is above bottom in curve
    // coordinates.
    const double top = box.y(), bottom = box.y() + box.height();
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    glPushAttrib(GL_HINT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.5f);
    glColor4f(0.5f, 0.5f, 0.5f, 1.f);
    glBegin(GL_LINE_LOOP);
    widget->drawVertex(left, bottom);
    widget->drawVertex(left, top);
    widget->drawVertex(right, top);
    widget->drawVertex(right, bottom);
    glEnd();
    const QPointF pixel(1. / (zoomCtx.zoomFactor * zoomCtx.aspectRatio), 1. / zoomCtx.zoomFactor);
    glBegin(GL_LINES);
    const QLineF& hArm = boxCrossHorizontal;
    const QLineF& vArm = boxCrossVertical;
    // The arms are cut off at the box: in a box 30 pixels wide they reach 15 pixels from the
    // centre instead of 20.
    widget->drawVertex(std::max(hArm.x1(), left), hArm.y1());
    widget->drawVertex(std::min(hArm.x2(), right), hArm.y2());
    widget->drawVertex(vArm.x1(), std::max(vArm.y1(), bottom));
    widget->drawVertex(vArm.x2(), std::min(vArm.y2(), top));
    // Short ticks of 8 pixels across the middle of each side. For a single key the box shrinks to
    // a point and the ticks form a small cross on it.
    widget->drawVertex(cx, top - 4 * pixel.y());
    widget->drawVertex(cx, top + 4 * pixel.y());
    widget->drawVertex(left - 4 * pixel.x(), cy);
    widget->drawVertex(left + 4 * pixel.x(), cy);
    widget->drawVertex(cx, bottom - 4 * pixel.y());
    widget->drawVertex(cx, bottom + 4 * pixel.y());
    widget->drawVertex(right - 4 * pixel.x(), cy);
    widget->drawVertex(right + 4 * pixel.x(), cy);
    glEnd();
    glPointSize(4.f);
    glBegin(GL_POINTS);
    widget->drawVertex(left, top);
    widget->drawVertex(right, top);
    widget->drawVertex(right, bottom);
    widget->drawVertex(left, bottom);
    glEnd();
    glPopAttrib();
}

void CurveWidgetPrivate::drawCurves() {
    std::vector<CurveGuiPtr> visible;
    widget->getVisibleCurves(&visible);
    // The index and the count are those of the visible curves, so hidden ones leave no gaps in the
    // numbering.
    for (size_t i = 0; i < visible.size(); ++i) visible[i]->drawCurve(int(i), int(visible.size()));
}

void CurveWidgetPrivate::drawSelectionRectangle() {
    const QRectF& r = selectionRectangle;
    glPushAttrib(GL_HINT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    // Walks round the rectangle, which is in curve coordinates. It works for negative widths and
    // heights too, as in a drag to the left. Fill and outline share the corners and so match
    // exactly.
    const auto corners = [this, &r](GLenum mode) {
        glBegin(mode);
        widget->drawVertex(r.x(), r.y() + r.height());
        widget->drawVertex(r.x(), r.y());
        widget->drawVertex(r.x() + r.width(), r.y());
        widget->drawVertex(r.x() + r.width(), r.y() + r.height());
        glEnd();
    };
    // A light fill, then its outline.
    glColor4f(0.3f, 0.3f, 0.3f, 0.2f);
    corners(GL_POLYGON);
    glLineWidth(1.5f);
    glColor4f(0.5f, 0.5f, 0.5f, 1.f);
    corners(GL_LINE_LOOP);
    glPopAttrib();
}

}  // namespace Ombrix
