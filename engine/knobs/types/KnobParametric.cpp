/*
 * Holds an editable curve, a default curve and a colour for each dimension, and serves them to
 * readers, editors, resets and copies. Reads go through readVisible(), which follows links to the
 * master that supplies the data. Edits of control points and resets go through editCurve(), which
 * checks the dimension, turns exceptions into a status, then signals and triggers evaluation.
 * Copies from another parameter first pair up the dimensions and then clone curve by curve. The
 * default curves are both what a reset restores and what modifications are measured against.
 */
#include "engine/knobs/types/KnobParametric.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

#include "engine/animation/Curve.h"
#include "engine/base/math/Saturate.h"

namespace Ombrix {

namespace {

// Guards the edits that take numbers. A NaN compares false with every number, so it would have no
// place in an order of keys.
bool allFinite(std::initializer_list<double> numbers) {
    return std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
}

// The comparison is exact and covers slopes and interpolation too, so a point whose position and
// value match its default still counts as modified if only its tangent differs.
bool isSameKey(const KeyFrame& a, const KeyFrame& b) {
    return a.getTime() == b.getTime() && a.getValue() == b.getValue() && a.getInterpolation() == b.getInterpolation() &&
           a.getLeftDerivative() == b.getLeftDerivative() && a.getRightDerivative() == b.getRightDerivative();
}

}  // namespace

KnobParametric::KnobParametric(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobDoubleBase(holder, label, dimension, declaredByPlugin) {
    for (int i = 0; i < dimension; ++i) {
        // The two curves are separate objects, so editing one leaves the other alone. The colour
        // is left out and takes its initializer, white.
        _channels.push_back({std::make_shared<Curve>(this, i), std::make_shared<Curve>(this, i)});
    }
}

const std::string& KnobParametric::typeNameStatic() {
    static const std::string name = "Parametric";
    return name;
}

void KnobParametric::setPeriodic(bool periodic) {
    for (const Channel& channel : _channels) {
        channel.curve->setPeriodic(periodic);
        channel.defaultCurve->setPeriodic(periodic);
    }
}

void KnobParametric::setParametricRange(double min, double max) {
    for (const Channel& channel : _channels) channel.curve->setXRange(min, max);
}

// setParametricRange() gives each dimension the same range, so the first one answers for them all.
std::pair<double, double> KnobParametric::getParametricRange() const {
    return _channels.empty() ? kUnboundedCurveRange : _channels.front().curve->getXRange();
}

void KnobParametric::setCurveColor(int dimension, double r, double g, double b) {
    if (!isValidDimension(dimension)) return;
    _channels[dimension].color = {r, g, b};
    Q_EMIT curveColorChanged(dimension);
}

// A dimension that does not exist reads as white, the colour of the fresh Channel that
// readVisible() falls back on.
void KnobParametric::getCurveColor(int dimension, double* r, double* g, double* b) const {
    const auto color = readVisible(dimension, &Channel::color);
    *r = color[0];
    *g = color[1];
    *b = color[2];
}

void KnobParametric::setDefaultCurvesFromCurves() {
    // Cloning copies the contents; sharing the pointer would let later edits change the defaults
    // as well.
    for (const Channel& channel : _channels) channel.defaultCurve->clone(*channel.curve);
    // The defaults are the reference for hasModificationsVirtual(), so its earlier result no
    // longer holds.
    computeHasModifications();
}

// Calls itself on each master until a dimension has no parametric one, then returns that channel's
// member. If dimension 0 is linked to dimension 2 of another parameter that has no master itself,
// the result is that parameter's channel 2. A bad dimension yields the member of an empty Channel:
// a null curve or white. The result is a copy, so a returned curve pointer shares ownership and
// outlasts the local hold on the master.
template <typename Member>
Member KnobParametric::readVisible(int dimension, Member Channel::*member) const {
    if (!isValidDimension(dimension)) return Channel().*member;
    const auto [masterDimension, master] = getMaster(dimension);
    const auto* parametric = dynamic_cast<KnobParametric*>(master.get());
    return parametric ? parametric->readVisible(masterDimension, member) : _channels[dimension].*member;
}

CurvePtr KnobParametric::getParametricCurve(int dimension) const {
    return readVisible(dimension, &Channel::curve);
}

CurvePtr KnobParametric::getDefaultParametricCurve(int dimension) const {
    return readVisible(dimension, &Channel::defaultCurve);
}

StatusEnum KnobParametric::getValue(int dimension, double parametricPosition, double* returnValue) const {
    const CurvePtr curve = getParametricCurve(dimension);
    // On failure the output is left unwritten, so callers must look at the status first.
    if (!curve) return eStatusFailed;
    *returnValue = curve->getValueAt(parametricPosition);
    return eStatusOK;
}

StatusEnum KnobParametric::getNControlPoints(int dimension, int* returnValue) const {
    const CurvePtr curve = getParametricCurve(dimension);
    if (!curve) return eStatusFailed;
    *returnValue = curve->getKeyFramesCount();
    return eStatusOK;
}

StatusEnum KnobParametric::getNthControlPoint(int dimension, int nthCtl, double* key, double* value) const {
    double left = 0.;
    double right = 0.;
    return getNthControlPoint(dimension, nthCtl, key, value, &left, &right);
}

StatusEnum KnobParametric::getNthControlPoint(int dimension, int nthCtl, double* key, double* value,
                                              double* leftDerivative, double* rightDerivative) const {
    const CurvePtr curve = getParametricCurve(dimension);
    KeyFrame point;
    // The outputs are written only once the point has been found, so a failed call leaves all four
    // as they were.
    if (!curve || !curve->getKeyFrameWithIndex(nthCtl, &point)) return eStatusFailed;
    *key = point.getTime();
    *value = point.getValue();
    *leftDerivative = point.getLeftDerivative();
    *rightDerivative = point.getRightDerivative();
    return eStatusOK;
}

// `edit` runs on this parameter's own curve, and only for a valid dimension. Callers pass control
// point indices on unchecked: an exception from the curve becomes eStatusFailed, with neither
// signal nor evaluation. After a successful edit the signal precedes the evaluation.
template <typename Edit>
StatusEnum KnobParametric::editCurve(ValueChangedReasonEnum reason, int dimension, Edit edit) {
    if (!isValidDimension(dimension)) return eStatusFailed;
    try {
        edit(*_channels[dimension].curve);
    } catch (const std::exception&) {
        return eStatusFailed;
    }
    Q_EMIT curveChanged(dimension);
    evaluateValueChange(0, getCurrentTime(), ViewSpec::all(), reason);
    return eStatusOK;
}

StatusEnum KnobParametric::addControlPoint(ValueChangedReasonEnum reason, int dimension, double key, double value,
                                           KeyframeTypeEnum interpolation) {
    return addControlPoint(reason, dimension, key, value, 0., 0., interpolation);
}

StatusEnum KnobParametric::addControlPoint(ValueChangedReasonEnum reason, int dimension, double key, double value,
                                           double leftDerivative, double rightDerivative,
                                           KeyframeTypeEnum interpolation) {
    if (!allFinite({key, value, leftDerivative, rightDerivative})) return eStatusFailed;
    const KeyFrame point(key, value, leftDerivative, rightDerivative, interpolation);
    return editCurve(reason, dimension, [&](Curve& curve) { curve.addKeyFrame(point); });
}

StatusEnum KnobParametric::setNthControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl, double key,
                                              double value) {
    if (!allFinite({key, value})) return eStatusFailed;
    return editCurve(reason, dimension, [&](Curve& curve) { curve.setKeyFrameValueAndTime(key, value, nthCtl); });
}

StatusEnum KnobParametric::setNthControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl, double key,
                                              double value, double leftDerivative, double rightDerivative) {
    if (!allFinite({key, value, leftDerivative, rightDerivative})) return eStatusFailed;
    return editCurve(reason, dimension, [&](Curve& curve) {
        // Moving a point along the axis can change its index. With points at 0, 0.5 and 1, moving
        // index 0 to 0.7 makes it index 1, and the slopes must go there and not to the point now
        // at index 0. Both steps share one edit, so there is one signal and one evaluation.
        int newIndex = nthCtl;
        curve.setKeyFrameValueAndTime(key, value, nthCtl, &newIndex);
        curve.setKeyFrameDerivatives(leftDerivative, rightDerivative, newIndex);
    });
}

StatusEnum KnobParametric::setNthControlPointInterpolation(ValueChangedReasonEnum reason, int dimension, int nthCtl,
                                                           KeyframeTypeEnum interpolation) {
    return editCurve(reason, dimension, [&](Curve& curve) { curve.setKeyFrameInterpolation(interpolation, nthCtl); });
}

StatusEnum KnobParametric::deleteControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl) {
    return editCurve(reason, dimension, [&](Curve& curve) {
        // With -1 the call still passes through editCurve(): a bad dimension fails, and a valid
        // one signals and evaluates as after any edit.
        if (nthCtl != -1) curve.removeKeyFrameWithIndex(nthCtl);
    });
}

StatusEnum KnobParametric::deleteAllControlPoints(ValueChangedReasonEnum reason, int dimension) {
    return editCurve(reason, dimension, [](Curve& curve) { curve.clearKeyFrames(); });
}

void KnobParametric::saveParametricCurves(std::list<Curve>* curves) const {
    for (const Channel& channel : _channels) curves->push_back(*channel.curve);
}

// Stops at the shorter of the two lists: with three dimensions and two saved curves, the third
// keeps its curve. This bypasses editCurve(), so no curveChanged is emitted here.
void KnobParametric::loadParametricCurves(const std::list<Curve>& curves) {
    auto loaded = curves.begin();
    for (size_t i = 0; i < _channels.size() && loaded != curves.end(); ++i) _channels[i].curve->clone(*loaded++);
}

// Takes the defaults and colours of `slave`, but not its curves. Reads through a link answer from
// the master, so where this parameter is the master, such reads return what is copied here.
void KnobParametric::onKnobAboutToAlias(const KnobIPtr& slave) {
    const auto* source = dynamic_cast<KnobParametric*>(slave.get());
    if (!source) return;
    for (const auto& [to, from] : pairDimensions(source, -1, -1)) {
        _channels[to].defaultCurve->clone(*source->_channels[from].defaultCurve);
        _channels[to].color = source->_channels[from].color;
    }
}

void KnobParametric::resetExtraToDefaultValue(int dimension) {
    // The lambda indexes `_channels` only after editCurve() has accepted the dimension. Going
    // through it also makes a reset signal and evaluate like any other edit.
    editCurve(eValueChangedReasonOmbrixInternalEdited, dimension,
              [&](Curve& curve) { curve.clone(*_channels[dimension].defaultCurve); });
}

bool KnobParametric::hasModificationsVirtual(int dimension) const {
    // The comparison works on local key sets, not on the live curves. The dimension is not checked
    // here, so it must be valid.
    const KeyFrameSet keys = _channels[dimension].curve->getKeyFrames_mt_safe();
    const KeyFrameSet defaults = _channels[dimension].defaultCurve->getKeyFrames_mt_safe();
    // The form of std::equal with four iterators also handles different lengths: two keys against
    // three are unequal, with no read past the end.
    return !std::equal(keys.begin(), keys.end(), defaults.begin(), defaults.end(), isSameKey);
}

// The raw pointers are borrowed from the channels of both parameters, so the result is for
// immediate use only. `source` is null for a parameter of another type, and pairDimensions() must
// then yield no pairs, since the loop body dereferences it.
std::vector<std::pair<Curve*, const Curve*>> KnobParametric::pairCurves(KnobI* other, int dimension,
                                                                        int otherDimension) {
    const auto* source = dynamic_cast<KnobParametric*>(other);
    std::vector<std::pair<Curve*, const Curve*>> curves;
    for (const auto& [to, from] : pairDimensions(source, dimension, otherDimension)) {
        curves.emplace_back(_channels[to].curve.get(), source->_channels[from].curve.get());
    }
    return curves;
}

void KnobParametric::cloneExtraData(KnobI* other, int dimension, int otherDimension) {
    // No offset and no range: the curves are copied whole and in place.
    cloneExtraData(other, 0., nullptr, dimension, otherDimension);
}

void KnobParametric::cloneExtraData(KnobI* other, double offset, const OfxRangeD* range, int dimension,
                                    int otherDimension) {
    for (const auto& [to, from] : pairCurves(other, dimension, otherDimension)) {
        to->clone(*from, saturateToInt(offset), range);
    }
}

bool KnobParametric::cloneExtraDataAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) {
    bool changed = false;
    for (const auto& [to, from] : pairCurves(other, dimension, otherDimension)) {
        // `|=` evaluates its right side even when `changed` is already true. A short-circuiting
        // `||` with `changed` first would leave the curves after the first difference uncopied.
        changed |= to->cloneAndCheckIfChanged(*from);
    }
    return changed;
}

}  // namespace Ombrix
