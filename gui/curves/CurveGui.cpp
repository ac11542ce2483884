/*
 * Draws animation curves in the curve view with fixed-function OpenGL and answers the view's
 * questions about their keys, ranges and values. drawCurve() takes the keys in order, has
 * sampleKeyFrames() turn them into vertices by alternating evaluate() with nextPointForSegment(),
 * and passes the vertices to drawLineStrip(). The base class holds sampling and drawing, while the
 * derived classes supply the data: KnobCurveGui from a parameter, BezierCPCurveGui from the
 * keyframes of a shape, numbered from 0. Change signals of a parameter end in
 * onKnobInternalCurveChanged(), which brings the view's selection up to date before asking for a
 * repaint.
 */
#include "engine/base/gl/OpenGL.h"

#include "gui/curves/CurveGui.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/roto/model/Bezier.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGui.h"
#include "gui/widgets/ScaleTicks.h"

namespace Ombrix {

namespace {

// Works on a set or a vector of keys in time order; `key` must be an iterator into `keys`. On a
// periodic curve the first and last keys are neighbours across the seam, shifted by one period:
// with keys at 0, 4 and 8 and a period of 10, the key before 0 is the last one moved to -2, and
// the key after 8 is the first one moved to 10. A lone key of a periodic curve is its own
// neighbour on both sides. A neighbour whose flag is false is left unwritten.
template <typename Keys>
void neighboursIn(const Keys& keys, typename Keys::const_iterator key, bool periodic, double period,
                  bool* hasPrevious, KeyFrame* previous, bool* hasFollowing, KeyFrame* following) {
    *hasPrevious = false;
    *hasFollowing = false;
    // With the end iterator there is nothing to step from, so both flags stay false.
    if (key == keys.end()) return;
    if (key != keys.begin()) {
        *previous = *std::prev(key);
        *hasPrevious = true;
    } else if (periodic) {
        *previous = *keys.rbegin();
        previous->setTime(previous->getTime() - period);
        *hasPrevious = true;
    }
    const auto next = std::next(key);
    if (next != keys.end()) {
        *following = *next;
        *hasFollowing = true;
    } else if (periodic) {
        *following = *keys.begin();
        following->setTime(following->getTime() + period);
        *hasFollowing = true;
    }
}

}  // namespace

void findKeyNeighbours(const KeyFrameTimeSet& keys, KeyFrameTimeSet::const_iterator key, bool periodic, double period,
                       bool* hasPrevious, KeyFrame* previous, bool* hasFollowing, KeyFrame* following) {
    neighboursIn(keys, key, periodic, period, hasPrevious, previous, hasFollowing, following);
}

void findKeyNeighbours(const std::vector<KeyFrame>& keys, std::vector<KeyFrame>::const_iterator key, bool periodic,
                       double period, bool* hasPrevious, KeyFrame* previous, bool* hasFollowing, KeyFrame* following) {
    neighboursIn(keys, key, periodic, period, hasPrevious, previous, hasFollowing, following);
}

// Returns null for an empty selection as well as for one with several keys, and stops at the
// second key found. The count runs over all curves, so one key on each of two curves is not a sole
// key.
SelectedKeyPtr soleSelectedKey(const KeySelection& selection) {
    SelectedKeyPtr sole;
    for (const auto& entry : selection) {
        for (const SelectedKeyPtr& key : entry.second) {
            if (sole) return nullptr;
            sole = key;
        }
    }
    return sole;
}

// ---- CurveGui ----------------------------------------------------------------------------------------------------

CurveGui::CurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const QString& name, const QColor& color,
                   int thickness)
    : _internalCurve(curve), _curveWidget(curveWidget), _name(name), _color(color), _thickness(thickness) {}

CurveGui::~CurveGui() = default;

CurvePtr CurveGui::getInternalCurve() const {
    return _internalCurve;
}

// Without a curve the range is unbounded, which drawCurve() takes as having no limit lines to
// draw.
std::pair<double, double> CurveGui::getCurveYRange() const {
    const CurvePtr curve = getInternalCurve();
    if (!curve) return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    return curve->getCurveYRange();
}

bool CurveGui::areKeyFramesTimeClampedToIntegers() const {
    const CurvePtr curve = getInternalCurve();
    return curve && curve->areKeyFramesTimeClampedToIntegers();
}

bool CurveGui::areKeyFramesValuesClampedToBooleans() const {
    const CurvePtr curve = getInternalCurve();
    return curve && curve->areKeyFramesValuesClampedToBooleans();
}

bool CurveGui::areKeyFramesValuesClampedToIntegers() const {
    const CurvePtr curve = getInternalCurve();
    return curve && curve->areKeyFramesValuesClampedToIntegers();
}

bool CurveGui::isYComponentMovable() const {
    const CurvePtr curve = getInternalCurve();
    return curve && curve->isYComponentMovable();
}

KeyFrameTimeSet CurveGui::getKeyFrames() const {
    const CurvePtr curve = getInternalCurve();
    return curve ? curve->getKeyFrames_mt_safe() : KeyFrameTimeSet();
}

std::vector<KeyFrame> CurveGui::getKeyFramesInOrder() const {
    const CurvePtr curve = getInternalCurve();
    return curve ? curve->getKeyFramesInOrder() : std::vector<KeyFrame>();
}

// The flag is written first, so that whatever the view does in the calls below already finds the
// new state. Without a view, only the flag changes.
void CurveGui::setVisibleAndRefresh(bool visible) {
    _visible = visible;
    if (!_curveWidget) return;
    if (!visible) _curveWidget->deselectHiddenCurves();
    _curveWidget->update();
}

// Without a curve the domain is infinite and not periodic. The period is the width of this range,
// and callers may rely on it only when `periodic` is true.
void CurveGui::getDomain(bool* periodic, double* xMin, double* xMax) const {
    const CurvePtr curve = getInternalCurve();
    *periodic = curve && curve->isCurvePeriodic();
    if (curve) {
        const CurveRange range = curve->getXRange();
        *xMin = range.first;
        *xMax = range.second;
    } else {
        *xMin = -std::numeric_limits<double>::infinity();
        *xMax = std::numeric_limits<double>::infinity();
    }
}

// Overrides also write the dimension; this one leaves it untouched, so callers give it a value
// beforehand.
KnobIPtr CurveGui::getExpressionKnob(int* /*dimension*/) const {
    return nullptr;
}

// An expression draws a line even when there are no keys, so an empty key set alone does not mean
// that nothing shows.
bool CurveGui::drawsLine() const {
    if (!getKeyFrames().empty()) return true;
    int dimension = 0;
    const KnobIPtr knob = getExpressionKnob(&dimension);
    return knob && !knob->getExpression(dimension).empty();
}

// Picks the widget column of the sample that follows x1; the column can be fractional. When
// `landsOnKey` comes back true, the next sample must be `landingKey` itself rather than a value
// evaluated at that column; otherwise `landingKey` is not to be read. `searchFrom` carries the
// search position from one call to the next.
void CurveGui::nextPointForSegment(double x1, const std::vector<KeyFrame>& keys, bool isPeriodic, double xMin,
                                   double xMax, std::vector<KeyFrame>::const_iterator* searchFrom, double* nextColumn,
                                   KeyFrame* landingKey, bool* landsOnKey) const {
    *landsOnKey = false;
    const double w = _curveWidget->width();
    if (keys.empty()) {
        *nextColumn = w - 1;
        return;
    }
    const KeyFrame& first = *keys.begin();
    const KeyFrame& last = *keys.rbegin();
    // Outside the keys of a curve that does not repeat, one segment is enough: up to the first key
    // on the left, and to the right edge of the view from the last key on.
    if (!isPeriodic) {
        if (x1 < first.getTime()) {
            *nextColumn = _curveWidget->toWidgetCoordinates(first.getTime(), 0).x();
            *landingKey = first;
            *landsOnKey = true;
            return;
        }
        if (x1 >= last.getTime()) {
            *nextColumn = w - 1;
            return;
        }
    }
    double p = x1;
    const double period = xMax - xMin;
    // Brings x1 back into the domain. std::fmod keeps the sign of its first argument, hence the
    // added period: over 0 to 10, x1 = 23 gives p = 3, while x1 = -3 gives -3 first and then 7.
    // The check on the period avoids a division by zero.
    if (isPeriodic && (x1 < xMin || x1 > xMax) && period > 0) {
        p = std::fmod(x1 - xMin, period) + xMin;
        if (p < xMin) p += period;
    }
    // Samples run from left to right, so the search goes on from the key found last instead of
    // scanning the keys again for every sample. It ends on the first key later than p, or at the
    // end when there is none.
    auto found = (*searchFrom == keys.end()) ? keys.begin() : *searchFrom;
    // A search that starts past p (after a wrap) starts again from the first key.
    if (found != keys.begin() && std::prev(found)->getTime() > p) found = keys.begin();
    while (found != keys.end() && found->getTime() <= p) ++found;
    double tCur, vCur, dCur, tNext, vNext, dNext;
    if (found != keys.end()) *searchFrom = found;
    // p lies between two keys: the segment leaves the earlier one with its right derivative and
    // reaches the later one with its left derivative.
    if (found != keys.end() && found != keys.begin()) {
        const KeyFrame& prev = *std::prev(found);
        tCur = prev.getTime();
        vCur = prev.getValue();
        dCur = prev.getRightDerivative();
        tNext = found->getTime();
        vNext = found->getValue();
        dNext = found->getLeftDerivative();
    } else {
        // p lies before the first or after the last key of a periodic curve: the segment from the last key to the
        // first key of the next period.
        tCur = last.getTime();
        vCur = last.getValue();
        dCur = last.getRightDerivative();
        tNext = first.getTime() + period;
        // With keys at 2 and 8 and a period of 10, p = 9 lies on the segment from 8 to 12, and p =
        // 1 on the same segment one period earlier, from -2 to 2.
        if (p < first.getTime()) {
            tCur = last.getTime() - period;
            tNext = first.getTime();
        }
        vNext = first.getValue();
        dNext = first.getLeftDerivative();
    }
    const double dt = tNext - tCur;
    // A segment without length, or one whose length is not a number, cannot be divided by below.
    // NaN compares unequal to 0, so it needs its own test. Giving the last column ends the
    // sampling.
    if (!(dt != 0.) || std::isnan(dt)) {
        *nextColumn = w - 1;
        return;
    }
    const double t = (p - tCur) / dt;
    const double a = dCur / dt, b = dNext / dt;
    const double c0 = (vNext - vCur) - (2. / 3.) * a - (1. / 3.) * b;
    const double c1 = (vCur - vNext) + (1. / 3.) * a + (2. / 3.) * b;
    const double s = 6. * ((1 - t) * c0 + t * c1);
    const double q = _curveWidget->toWidgetCoordinates(0, s).y();
    const double r = std::sqrt(std::abs(q / dt));
    // The larger r is, the closer the samples. Raising r to at least 0.1 keeps the division
    // finite, and the step lies between 1 and 20 pixels: r = 0.5 gives 4 pixels, while r = 4 gives
    // 0.5, raised to 1.
    const double step = std::max(1., 2. / std::max(r, 0.1));
    const double x1W = _curveWidget->toWidgetCoordinates(x1, 0).x();
    const double pW = _curveWidget->toWidgetCoordinates(p, 0).x();
    const double nextW = _curveWidget->toWidgetCoordinates(tNext, 0).x();
    // Between keys, samples are never more than 20 pixels apart.
    const double limitedStep = std::min(step, 20.);
    // A step that would jump over the next key stops on it, so that each corner or jump at a key
    // gets its own vertex. When p is already within a millionth of a pixel of the key, the normal
    // step is taken, as landing there would not advance the sampling.
    if (nextW - pW > 1e-6 && pW + limitedStep > nextW) {
        *nextColumn = x1W + (nextW - pW);
        landingKey->setValue(vNext);
        // The key was found in the folded domain and goes back to the period that x1 is in: with
        // x1 = 23, p = 3 and the next key at 8, it lands at 28.
        landingKey->setTime(x1 - p + tNext);
        *landsOnKey = true;
    } else {
        *nextColumn = x1W + limitedStep;
    }
}

namespace {

/// The line through the vertices, without the segments that miss the view: a segment is drawn when the box around
/// its two ends meets the visible rectangle, so that one that crosses the view between two samples outside it (a
/// constant key's step, a steep stretch) is drawn too, and the line is broken where a segment is left out, so that
/// no line joins samples that the curve does not join.
void drawLineStrip(const CurveWidget* view, const std::vector<double>& vertices, const QPointF& btmLeft,
                   const QPointF& topRight) {
    // True between a glBegin() and its glEnd(). OpenGL does not allow the pairs to nest, so every
    // change of this flag goes with one of the two calls.
    bool open = false;
    // The vector holds x and y in turn, so i is the x of the segment's second end. With fewer than
    // two points the loop does not run and nothing is drawn.
    for (size_t i = 2; i + 1 < vertices.size(); i += 2) {
        const double x0 = vertices[i - 2], y0 = vertices[i - 1], x1 = vertices[i], y1 = vertices[i + 1];
        // Comparing boxes may keep a slanted segment that passes just outside a corner of the
        // view, which costs one segment off screen but leaves out none that is visible.
        const bool meets = std::max(x0, x1) >= btmLeft.x() && std::min(x0, x1) <= topRight.x() &&
                           std::max(y0, y1) >= btmLeft.y() && std::min(y0, y1) <= topRight.y();
        if (!meets) {
            if (open) glEnd();
            open = false;
            continue;
        }
        if (!open) {
            glBegin(GL_LINE_STRIP);
            view->drawVertex(x0, y0);
            open = true;
        }
        view->drawVertex(x1, y1);
    }
    if (open) glEnd();
}

// Rounds to the nearest thousandth, then prints at most six significant digits: 0.12345 shows as
// 0.123, and 1234.5678 as 1234.57.
QString roundedDerivative(double d) {
    return QString::number(std::floor(d * 1000 + 0.5) * 0.001, 'g', 6);
}

}  // namespace

// Returns x and y in turn, in curve coordinates, from the left edge of the view to its right edge
// or a little past it. `keys` decides only where the samples fall, apart from the keys landed on;
// the other values come from evaluate(), so the keys passed must be those of the curve that
// evaluate() reads. Expressions are left out here: drawCurve() samples them itself.
std::vector<double> CurveGui::sampleKeyFrames(const std::vector<KeyFrame>& keys) const {
    std::vector<double> vertices;
    if (keys.empty() || !_curveWidget) return vertices;
    bool periodic = false;
    double xMin, xMax;
    getDomain(&periodic, &xMin, &xMax);
    KeyFrame landing;
    bool landsOnKey = false;
    // The end iterator makes the first search start from the first key.
    auto searchFrom = keys.cend();
    const double wLast = _curveWidget->width() - 1;
    double c = 0;
    if (wLast > 0) {
        int guard = 0;
        for (;;) {
            double x, y;
            // A key landed on gives its own time and value. Going through its pixel column and
            // back would round the time, and could put the sample on the wrong side of a jump.
            if (landsOnKey) {
                x = landing.getTime();
                y = landing.getValue();
            } else {
                x = _curveWidget->toZoomCoordinates(c, 0).x();
                y = evaluate(false, x);
            }
            vertices.push_back(x);
            vertices.push_back(y);
            double c2 = c;
            nextPointForSegment(x, keys, periodic, xMin, xMax, &searchFrom, &c2, &landing, &landsOnKey);
            // A step always advances, so the sampling ends.
            if (c2 <= c && !landsOnKey) c2 = c + 1;
            // Written as a negation so that a column that is not a number ends the loop too. The
            // guard bounds the number of vertices whatever the zoom.
            if (!(c2 < wLast) || ++guard > 100000) {
                c = std::max(c2, c);
                break;
            }
            c = c2;
        }
    }
    // The last vertex lies at the column where the stepping stopped when that is past the right
    // edge. If the next key is far off to the right, the line thus heads for that key and is cut
    // by the view, instead of ending short of the edge.
    const double x = _curveWidget->toZoomCoordinates(std::max(c, wLast), 0).x();
    vertices.push_back(x);
    vertices.push_back(evaluate(false, x));
    return vertices;
}

// Needs the view's OpenGL context to be current. The line is drawn first, then the name, then the
// key dots, so that the dots stay on top. `curveIndex` and `curvesCount` serve only to place the
// name.
void CurveGui::drawCurve(int curveIndex, int curvesCount) {
    if (!_visible || !_curveWidget) return;
    const int w = _curveWidget->width();
    const int h = _curveWidget->height();
    // The keyframe curve of a shape is drawn without limit lines, tangents or labels; this pointer
    // is tested for that below.
    auto* bezierCurve = dynamic_cast<BezierCPCurveGui*>(this);

    std::vector<double> exprVertices;
    bool hasExpression = false;
    int exprDimension = 0;
    if (const KnobIPtr knob = getExpressionKnob(&exprDimension)) {
        if (!knob->getExpression(exprDimension).empty()) {
            hasExpression = true;
            // The keys say nothing about how an expression bends, so it is evaluated at every
            // pixel column rather than at adaptive steps.
            for (int px = 0; px < w; ++px) {
                const double x = _curveWidget->toZoomCoordinates(px, 0).x();
                double y = 0;
                try {
                    y = knob->getValueAtWithExpression(x, ViewSpec(0), exprDimension);
                } catch (...) {
                    // An expression that fails at this time shows the value of the keys there, and
                    // the columns after it are still tried.
                    y = evaluate(false, x);
                }
                exprVertices.push_back(x);
                exprVertices.push_back(y);
            }
        }
    }

    const std::vector<KeyFrame> keys = getKeyFramesInOrder();
    const std::vector<double> vertices = sampleKeyFrames(keys);

    // Widget rows grow downwards while values grow upwards, so the lowest visible value is on row
    // h - 1 and the highest on row 0.
    const QPointF btmLeft = _curveWidget->toZoomCoordinates(0, h - 1);
    const QPointF topRight = _curveWidget->toZoomCoordinates(w - 1, 0);
    const QColor lineColor = _selected ? _curveWidget->getSelectedCurveColor() : _color;

    // Everything changed below (colour, blending, smoothing, stipple, widths) is given back by the
    // glPopAttrib() at the end. A return added in between would have to pop as well, or the state
    // would leak into what the view draws next and the attribute stack would fill up.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_HINT_BIT);

    if (_selected && !bezierCurve) {
        const std::pair<double, double> range = getCurveYRange();
        const double lo = range.first, hi = range.second;
        // Integer extremes count as no limit, just like infinities. Both bounds must be real ones:
        // a curve limited on one side only gets neither line.
        if (lo != INT_MIN && !std::isinf(lo) && hi != INT_MAX && !std::isinf(hi)) {
            const QColor grey = QColor::fromRgbF(0.398979, 0.398979, 0.398979, 1.);
            glColor4f(0.398979f, 0.398979f, 0.398979f, 1.f);
            glBegin(GL_LINES);
            _curveWidget->drawVertex(btmLeft.x(), lo);
            _curveWidget->drawVertex(topRight.x(), lo);
            _curveWidget->drawVertex(btmLeft.x(), hi);
            _curveWidget->drawVertex(topRight.x(), hi);
            glEnd();
            const double xLabel = _curveWidget->toZoomCoordinates(10, 0).x();
            _curveWidget->renderText(xLabel, lo, QCoreApplication::translate("CurveGui", "min"), grey,
                                     _curveWidget->font());
            _curveWidget->renderText(xLabel, hi, QCoreApplication::translate("CurveGui", "max"), grey,
                                     _curveWidget->font());
        }
    }

    glColor4f(lineColor.redF(), lineColor.greenF(), lineColor.blueF(), lineColor.alphaF());
    glPointSize(float(_thickness));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(1.5f);
    // With an expression, the solid line is the expression and the dashed one the curve of the
    // keys underneath it. Stippling is switched off again before the tangents, some of which must
    // be solid.
    if (hasExpression) {
        drawLineStrip(_curveWidget, exprVertices, btmLeft, topRight);
        glLineStipple(2, 0xAAAA);
        glEnable(GL_LINE_STIPPLE);
        drawLineStrip(_curveWidget, vertices, btmLeft, topRight);
        glDisable(GL_LINE_STIPPLE);
    } else {
        drawLineStrip(_curveWidget, vertices, btmLeft, topRight);
    }

    // The name, spread along the view when several curves show.
    glColor4f(1, 1, 1, 1);
    // Each curve has its own share of the width: with 4 curves in a view 800 pixels wide, the name
    // of curve 2 starts about 415 pixels from the left. The lower bound of 1 avoids a division by
    // zero.
    const double xText = _curveWidget->toZoomCoordinates(15, 0).x() +
                         curveIndex * ((topRight.x() - btmLeft.x()) / std::max(curvesCount, 1));
    double yText;
    const CurvePtr internal = getInternalCurve();
    // The name sits on the line of the keys, or on the expression when the curve has no keys. A
    // shape's keyframe curve is built without an internal curve, so this stays false for it.
    const bool useExpr = _internalCurve && internal && internal->getKeyFramesCount() == 0;
    try {
        yText = evaluate(useExpr, xText);
    } catch (...) {
        yText = evaluate(true, xText);
    }
    // A name whose point on the curve is above or below the view is left out rather than moved
    // inside.
    if (btmLeft.x() <= xText && xText <= topRight.x() && btmLeft.y() <= yText && yText <= topRight.y()) {
        _curveWidget->renderText(xText, yText, _name, _color, _curveWidget->getFont());
    }

    // Key dots, with the tangents of the selected keys.
    glColor4f(lineColor.redF(), lineColor.greenF(), lineColor.blueF(), lineColor.alphaF());
    glPointSize(7.f);
    glEnable(GL_POINT_SMOOTH);
    const KeySelection& selection = _curveWidget->getSelectedKeyFrames();
    const std::list<SelectedKeyPtr>* selectedList = nullptr;
    for (const auto& entry : selection) {
        if (entry.first.get() == this) {
            selectedList = &entry.second;
            break;
        }
    }
    // Labels appear only when this is the one key selected in the whole view, not merely on this
    // curve, since those of several keys would cover each other.
    const bool singleSelected = soleSelectedKey(selection) != nullptr;
    const QFontMetrics metrics(_curveWidget->getFont());
    const float keyColor[4] = {float(_color.redF()), float(_color.greenF()), float(_color.blueF()),
                               float(_color.alphaF())};
    // The dots of keys that are not selected go in one batch, in the order of the keys, until a selected key's
    // drawing comes between them: one point per call would cost more than the point itself on a long curve.
    bool dotsOpen = false;
    for (const KeyFrame& k : keys) {
        const double t = k.getTime(), v = k.getValue();
        // The rectangle of CurveWidget::isInView, worked out once for all the keys.
        if (!(btmLeft.x() <= t && t <= topRight.x() && btmLeft.y() <= v && v <= topRight.y())) continue;
        SelectedKeyPtr selectedRecord;
        if (selectedList) {
            for (const SelectedKeyPtr& record : *selectedList) {
                // Records are matched to keys by exactly equal times. A record left behind by a
                // change of the curve matches nothing, and its key is drawn as not selected, so
                // the selection has to be refreshed whenever keys move.
                if (record->curve.get() == this && record->key.getTime() == t) {
                    selectedRecord = record;
                    break;
                }
            }
        }
        if (!selectedRecord) {
            if (!dotsOpen) {
                glColor4fv(keyColor);
                glBegin(GL_POINTS);
                dotsOpen = true;
            }
            _curveWidget->drawVertex(t, v);
            continue;
        }
        // The open batch must end here: a colour and a glBegin() of its own follow for the
        // selected key. The next key that is not selected opens a new batch and sets its colour
        // again.
        if (dotsOpen) glEnd();
        dotsOpen = false;
        glColor4f(1, 1, 1, 1);
        glBegin(GL_POINTS);
        _curveWidget->drawVertex(t, v);
        glEnd();
        if (bezierCurve) continue;
        const KeyframeTypeEnum type = k.getInterpolation();
        // A constant key has no slope to show, but its texts and handles are drawn as for any other key: they are
        // what a double click edits.
        if (type != eKeyframeTypeConstant) {
            // Solid tangents mark the free and broken types; the other types that reach this point
            // get dashed ones.
            const bool dashed = type != eKeyframeTypeFree && type != eKeyframeTypeBroken;
            if (dashed) {
                glLineStipple(2, 0xAAAA);
                glEnable(GL_LINE_STIPPLE);
            }
            glColor4f(1.f, 0.35f, 0.35f, 1.f);
            glBegin(GL_LINES);
            _curveWidget->drawVertex(selectedRecord->leftTangentX, selectedRecord->leftTangentY);
            _curveWidget->drawVertex(t, v);
            _curveWidget->drawVertex(t, v);
            _curveWidget->drawVertex(selectedRecord->rightTangentX, selectedRecord->rightTangentY);
            glEnd();
            if (dashed) glDisable(GL_LINE_STIPPLE);
        }
        if (singleSelected) {
            glColor4f(1, 1, 1, 1);
            const QColor textColor(240, 240, 240);
            const int lineHeight = metrics.height();
            // Each label starts below its point, and moves inside the view where it would run past one of its side
            // edges; a tangent's moves down a line where it would cover the key's. A double click on a label edits
            // what it shows, where it is drawn.
            const QString keyText = keyFrameLabel(t, v);
            const QPointF keyPos = _curveWidget->toWidgetCoordinates(t, v);
            const int keyTextWidth = metrics.horizontalAdvance(keyText);
            // `place` is in widget pixels, where adding to y moves down. The result is converted
            // back because renderText() is given curve coordinates.
            auto label = [&](const QPointF& place, const QString& text) {
                const QPointF at = _curveWidget->toZoomCoordinates(place.x(), place.y() + lineHeight + 4);
                _curveWidget->renderText(at.x(), at.y(), text, textColor, _curveWidget->getFont());
            };
            auto tangentLabel = [&](double x, double y, const QString& text) {
                label(_curveWidget->tangentLabelPlace(_curveWidget->toWidgetCoordinates(x, y),
                                                      metrics.horizontalAdvance(text), keyPos, keyTextWidth,
                                                      lineHeight),
                      text);
            };
            tangentLabel(selectedRecord->leftTangentX, selectedRecord->leftTangentY,
                         QCoreApplication::translate("CurveGui", "l: %1").arg(roundedDerivative(k.getLeftDerivative())));
            tangentLabel(
                selectedRecord->rightTangentX, selectedRecord->rightTangentY,
                QCoreApplication::translate("CurveGui", "r: %1").arg(roundedDerivative(k.getRightDerivative())));
            label(QPointF(_curveWidget->keyLabelLeft(keyPos.x(), keyTextWidth), keyPos.y()), keyText);
            glColor4f(1, 1, 1, 1);
        } else {
            // With several keys selected the handles keep the red of the tangents; a key selected
            // alone has white ones.
            glColor4f(1.f, 0.35f, 0.35f, 1.f);
        }
        glBegin(GL_POINTS);
        _curveWidget->drawVertex(selectedRecord->leftTangentX, selectedRecord->leftTangentY);
        _curveWidget->drawVertex(selectedRecord->rightTangentX, selectedRecord->rightTangentY);
        glEnd();
    }
    if (dotsOpen) glEnd();
    glPopAttrib();
}

// ---- KnobCurveGui ------------------------------------------------------------------------------------------------

void KnobCurveGui::followParametricCurve(const KnobIPtr& knob) {
    // A parametric parameter's points change with no key signal of its widget: from a script, or its reset.
    auto* parametric = dynamic_cast<KnobParametric*>(knob.get());
    if (!parametric) return;
    // The view may go before the item: a panel's widgets can die before the parameter widget that made them.
    const QPointer<CurveWidget> view(_curveWidget);
    // Passing `this` as the context ends the connection with the item, so the captured pointer
    // cannot outlive it. Changes of the other dimensions are ignored.
    connect(parametric, &KnobParametric::curveChanged, this, [this, view](int dimension) {
        if (view && dimension == _dimension) onKnobInternalCurveChanged();
    });
}

// For a curve shown through a parameter widget, whose signals report key changes; followKeyEdits()
// is therefore not used here. `_builtForWidget` records that a widget existed, which is how
// shownCurve() later tells a widget that has gone from one that was never there.
KnobCurveGui::KnobCurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const KnobGuiPtr& knob, int dimension,
                           const QString& name, const QColor& color, int thickness)
    : CurveGui(curveWidget, curve, name, color, thickness), _knobGui(knob), _dimension(dimension),
      _builtForWidget(bool(knob)) {
    // The parameter is remembered too, so that the curve stays editable once its widget has gone.
    if (knob) _internalKnob = knob->getKnob();
    _visible = curve && curve->getKeyFramesCount() > 0;
    if (knob) {
        connect(knob.get(), &KnobGui::keyFrameSet, this, &KnobCurveGui::onKnobInternalCurveChanged);
        connect(knob.get(), &KnobGui::keyFrameRemoved, this, &KnobCurveGui::onKnobInternalCurveChanged);
        connect(knob.get(), &KnobGui::refreshCurveEditor, this, &KnobCurveGui::onKnobInternalCurveChanged);
        connect(knob.get(), &KnobGui::keyInterpolationChanged, this, &KnobCurveGui::onKnobInterpolationChanged);
        followParametricCurve(knob->getKnob());
    }
}

// For a curve without a widget: changes are followed on the parameter itself. As with the other
// constructor, the curve starts visible only if it already has keys.
KnobCurveGui::KnobCurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const KnobIPtr& knob,
                           const RotoContextPtr& roto, int dimension, const QString& name, const QColor& color,
                           int thickness)
    : CurveGui(curveWidget, curve, name, color, thickness), _roto(roto), _internalKnob(knob), _dimension(dimension) {
    _visible = curve && curve->getKeyFramesCount() > 0;
    followParametricCurve(knob);
    followKeyEdits(knob);
}

QString keyFrameLabel(double time, double value) {
    return QCoreApplication::translate("CurveGui", "x: %1, y: %2").arg(timeLabel(time)).arg(value, 0, 'g', 6);
}

// The keyframe curve of a shape gives false although it belongs to a roto context as well: only
// curves of parameters count here. A null pointer also gives false.
bool isRotoItemCurve(const CurveGuiPtr& curve) {
    const auto* knobCurve = dynamic_cast<const KnobCurveGui*>(curve.get());
    return knobCurve && knobCurve->getRotoContext();
}

void KnobCurveGui::followKeyEdits(const KnobIPtr& knob) {
    // Without a widget, nothing else tells the view of keys set, removed or changed elsewhere (the roto panel, a
    // script, the dope sheet): the selected keys would stay as they were, and the next edit would work on keys that
    // went. The selection is read again once the change is over: in the middle of one of the view's own edits, a
    // key being moved is not yet where its selection record says, and would leave the selection.
    const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr;
    if (!handler) return;
    const QPointer<CurveWidget> view(_curveWidget);
    // A negative dimension stands for all of them. The flag folds a burst of signals into one
    // refresh: a script that sets 100 keys in a row causes 100 calls but a single timer, which
    // fires once control is back in the event loop.
    const auto follow = [this, view](int dimension) {
        if (!view || (dimension >= 0 && dimension != _dimension) || _followPending) return;
        _followPending = true;
        QTimer::singleShot(0, this, [this, view] {
            // Cleared before the refresh, so that a change signalled during it schedules another
            // one instead of being lost.
            _followPending = false;
            if (view) onKnobInternalCurveChanged();
        });
    };
    auto* h = handler.get();
    connect(h, &KnobSignalSlotHandler::keyFrameSet, this,
            [follow](double, ViewSpec, int dimension, int, bool) { follow(dimension); });
    connect(h, &KnobSignalSlotHandler::keyFrameRemoved, this,
            [follow](double, ViewSpec, int dimension, int) { follow(dimension); });
    connect(h, &KnobSignalSlotHandler::multipleKeyFramesSet, this,
            [follow](std::list<double>, ViewSpec, int dimension, int) { follow(dimension); });
    connect(h, &KnobSignalSlotHandler::multipleKeyFramesRemoved, this,
            [follow](std::list<double>, ViewSpec, int dimension, int) { follow(dimension); });
    connect(h, &KnobSignalSlotHandler::animationRemoved, this,
            [follow](ViewSpec, int dimension) { follow(dimension); });
    // Redraws that the curve editor itself asked for are left out; only those with another reason
    // lead to a refresh.
    connect(h, &KnobSignalSlotHandler::redrawGuiCurve, this, [follow](int reason, ViewSpec, int dimension) {
        if (reason != eCurveChangeReasonFromCurveEditor) follow(dimension);
    });
    // A new value at a keyed time changes the key there, with no key signal.
    connect(h, &KnobSignalSlotHandler::valueChanged, this,
            [follow](ViewSpec, int dimension, int) { follow(dimension); });
}

// Asks the widget first, as long as it lives, then falls back on the parameter remembered at
// construction. Both are held weakly, so the result is null once the parameter has gone, and
// callers must test it.
KnobIPtr KnobCurveGui::getInternalKnob() const {
    if (const KnobGuiPtr gui = _knobGui.lock()) {
        if (KnobIPtr knob = gui->getKnob()) return knob;
    }
    return _internalKnob.lock();
}

KnobIPtr KnobCurveGui::getExpressionKnob(int* dimension) const {
    *dimension = _dimension;
    return getInternalKnob();
}

// A parametric parameter is read straight from its own curve, whatever `useExpression` says. The
// call may throw when an expression is evaluated, which drawCurve() allows for when it places the
// name.
double KnobCurveGui::evaluate(bool useExpression, double x) const {
    const KnobIPtr knob = getInternalKnob();
    if (auto* parametric = dynamic_cast<KnobParametric*>(knob.get())) {
        const CurvePtr curve = parametric->getParametricCurve(_dimension);
        return curve ? curve->getValueAt(x, false) : 0.;
    }
    // Without an expression, the keys are read from the curve the view draws: while the node renders, an edit is in
    // it and not yet in the parameter's own curve.
    const CurvePtr shown = shownCurve();
    const bool keyed = shown && shown->isAnimated();
    // Keys win over the parameter's value unless there is an expression. With `useExpression` set,
    // a curve with keys but no expression is still read from its keys, while one without keys has
    // none to read and asks the parameter.
    if (useExpression && knob && (!keyed || !knob->getExpression(_dimension).empty()))
        return knob->getValueAtWithExpression(x, ViewSpec(0), _dimension);
    return shown ? shown->getValueAt(x, false) : 0.;
}

// The curve given at construction serves as long as its widget lives, or when there was no widget
// at all. Once the widget has gone, the parameter is asked instead, first for its GUI curve and
// then for its own. If the parameter has gone too, the old copy is the only one left.
CurvePtr KnobCurveGui::shownCurve() const {
    if (!_builtForWidget || !_knobGui.expired()) return _internalCurve;
    // The widget's own copy of the keys went out of date with it.
    const KnobIPtr knob = _internalKnob.lock();
    if (!knob) return _internalCurve;
    if (const CurvePtr drawn = knob->getGuiCurve(ViewSpec(0), _dimension)) return drawn;
    return knob->getCurve(ViewSpec(0), _dimension);
}

// The curve of a parametric parameter is fetched at each call rather than taken from the pointer
// given at construction, which matches what evaluate() reads.
CurvePtr KnobCurveGui::getInternalCurve() const {
    const KnobIPtr knob = getInternalKnob();
    if (auto* parametric = dynamic_cast<KnobParametric*>(knob.get())) return parametric->getParametricCurve(_dimension);
    return shownCurve();
}

// Gives -1 without a curve, so the result needs a test before it is used as an index.
int KnobCurveGui::getKeyFrameIndex(double time) const {
    const CurvePtr curve = getInternalCurve();
    return curve ? curve->keyFrameIndex(time) : -1;
}

KeyFrame KnobCurveGui::setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) {
    const CurvePtr curve = getInternalCurve();
    return curve ? curve->setKeyFrameInterpolation(interp, index) : KeyFrame();
}

// The selection records are brought in line with the new keys before the repaint, because
// drawCurve() finds the selected keys by their times.
void KnobCurveGui::onKnobInternalCurveChanged() {
    if (!_curveWidget) return;
    _curveWidget->updateSelectionAfterCurveChange(this);
    _curveWidget->update();
}

void KnobCurveGui::onKnobInterpolationChanged() {
    onKnobInternalCurveChanged();
}

// ---- BezierCPCurveGui --------------------------------------------------------------------------------------------

BezierCPCurveGui::BezierCPCurveGui(CurveWidget* curveWidget, const BezierPtr& bezier, const RotoContextPtr& roto,
                                   const QString& name, const QColor& color, int thickness)
    : CurveGui(curveWidget, nullptr, name, color, thickness), _bezier(bezier), _rotoContext(roto) {
    _visible = bezier && bezier->getKeyframesCount() > 0;
}

// The curve climbs by one at each key, in straight lines, and a constant key holds its number
// until the next. With keys at 10, 20 and 40, x = 30 has passed two keys: 2 - 1 + (30 - 20) / (40
// - 20) = 1.5, or 1 if the key at 20 is constant. Before the first key the value is 0, from the
// last one on it is 2. The loop relies on the times being in ascending order.
double BezierCPCurveGui::evaluate(bool /*useExpression*/, double x) const {
    if (!_bezier) return 0.;
    std::list<std::pair<double, KeyframeTypeEnum>> keys;
    _bezier->getKeyframeTimesAndInterpolation(&keys);
    if (keys.empty()) return 0.;
    if (x < keys.front().first) return 0.;
    if (x >= keys.back().first) return double(keys.size()) - 1;
    int n = 0;
    auto it = keys.begin();
    auto prev = it;
    for (; it != keys.end() && it->first <= x; ++it) {
        prev = it;
        ++n;
    }
    // The test for the end comes before `it` is read on the next line. n counts the keys passed,
    // so n - 1 is the number of the key on the left.
    if (prev->second == eKeyframeTypeConstant || it == keys.end()) return n - 1;
    return n - 1 + (x - prev->first) / (it->first - prev->first);
}

std::pair<double, double> BezierCPCurveGui::getCurveYRange() const {
    // Without keys the curve lies at 0, where its first key goes.
    return {0., _bezier ? double(std::max(_bezier->getKeyframesCount() - 1, 0)) : 0.};
}

KeyFrameTimeSet BezierCPCurveGui::getKeyFrames() const {
    KeyFrameTimeSet keys;
    if (!_bezier) return keys;
    // Each key holds the shape's own interpolation there, which the view's interpolation entries compare with and
    // their undo gives back.
    std::list<std::pair<double, KeyframeTypeEnum>> times;
    _bezier->getKeyframeTimesAndInterpolation(&times);
    int i = 0;
    // The value of a key is its rank in time, the same number that evaluate() gives at that time,
    // so the dots lie on the line. The derivatives are 0, as these keys show no tangents.
    for (const auto& [t, interpolation] : times) keys.insert(KeyFrame(t, i++, 0., 0., interpolation));
    return keys;
}

std::vector<KeyFrame> BezierCPCurveGui::getKeyFramesInOrder() const {
    const KeyFrameTimeSet keys = getKeyFrames();
    return std::vector<KeyFrame>(keys.begin(), keys.end());
}

int BezierCPCurveGui::getKeyFrameIndex(double time) const {
    return _bezier ? _bezier->getKeyFrameIndex(time) : -1;
}

// Unlike the version for parameters, this one returns a default key whether or not the shape
// changed. To see the result, read the keys again with getKeyFrames().
KeyFrame BezierCPCurveGui::setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) {
    if (_bezier) _bezier->setKeyFrameInterpolation(interp, index);
    return KeyFrame();
}

}  // namespace Ombrix
