/*
 * Sets up parametric parameters from their descriptor and edits the default curves that the
 * descriptor stores. Each curve has its own property, a flat list of doubles in which key and
 * value alternate. An instance first stretches its per-curve properties to the number of curves
 * and then hands each default point to addControlPoint, which the host's subclass implements.
 * DefaultCurve works on a copy of one curve's points and writes the whole list back after each
 * change.
 */
#include "hostsupport/param/Parametric.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace OFX::Host::ParametricParam {
namespace {

int curveCountOf(const Param::Descriptor& descriptor) {
    return descriptor.getProperties().getIntProperty(kOfxParamPropParametricDimension);
}

// Curve 2 has the prefix followed by "2" as its property name.
std::string pointsPropertyName(int curveIndex) {
    return kOfxParamPropControlPointsPrefix + std::to_string(curveIndex);
}

std::vector<ControlPoint> readPoints(const Property::Set& properties, const std::string& name) {
    std::vector<ControlPoint> points;
    if (const Property::Double* property = properties.fetchDoubleProperty(name)) {
        const std::vector<double>& values = property->getValues();
        // Stepping in pairs while i + 1 is in range ignores a value without a partner: five
        // doubles give two points. The sum also keeps the test right for an empty list, where
        // size() - 1 would wrap round.
        for (size_t i = 0; i + 1 < values.size(); i += 2) points.push_back({values[i], values[i + 1]});
    }
    return points;
}

/// Cuts or extends a list of doubles to `count` values. `fill` gives the value of a new index.
template <class Fill>
void resizeDoubles(Property::Set& properties, const char* name, int count, Fill fill) {
    Property::Double* property = properties.fetchDoubleProperty(name);
    // A list that already fits is not written again, which makes repeated calls for the same
    // number of curves harmless.
    if (!property || property->getDimension() == count) return;
    std::vector<double> values = property->getValues();
    // Existing values keep their places and only new indices are filled. A minimum list of one
    // value and three curves gives that value followed by -DBL_MAX twice. When the list is too
    // long, this loop does nothing and the write below passes on just the first `count` values.
    for (int i = static_cast<int>(values.size()); i < count; ++i) values.push_back(fill(i));
    property->setValueN(values.data(), count);
}

}  // namespace

OfxStatus ParametricInstance::defaultInitializeAllCurves(const Param::Descriptor& descriptor) {
    for (int curve = 0; curve < curveCountOf(descriptor); ++curve) {
        // Only kOfxStatFailed stops the loop. Other answers, such as the
        // kOfxStatErrMissingHostFeature of the default addControlPoint, let it go on. After a
        // stop, the points added so far stay and the parameter does not become initialised.
        if (defaultInitializeFromDescriptor(curve, descriptor) == kOfxStatFailed) return kOfxStatFailed;
    }
    _initialized = true;
    return kOfxStatOK;
}

OfxStatus ParametricInstance::defaultInitializeFromDescriptor(int curveIndex, const Param::Descriptor& descriptor) {
    if (curveIndex < 0 || curveIndex >= curveCountOf(descriptor)) return kOfxStatFailed;
    // Comes before the points, so that the ranges and labels cover all curves when the subclass
    // receives the first one. The call for curve 0 does the work, and those for later curves find
    // the sizes right.
    fitPropertiesToCurves(curveCountOf(descriptor));
    for (const ControlPoint& point : readPoints(descriptor.getProperties(), pointsPropertyName(curveIndex))) {
        // The points are added at time 0 without an animation key. Existing points of the curve
        // are not removed first.
        if (addControlPoint(curveIndex, 0, point.key, point.value, false) == kOfxStatFailed) return kOfxStatFailed;
    }
    return kOfxStatOK;
}

void ParametricInstance::fitPropertiesToCurves(int curveCount) {
    // A curve for which the plug-in gave no limit is left practically unbounded.
    const auto lowest = [](int) { return -DBL_MAX; };
    const auto highest = [](int) { return DBL_MAX; };
    resizeDoubles(_properties, kOfxParamPropMin, curveCount, lowest);
    resizeDoubles(_properties, kOfxParamPropMax, curveCount, highest);
    resizeDoubles(_properties, kOfxParamPropDisplayMin, curveCount, lowest);
    resizeDoubles(_properties, kOfxParamPropDisplayMax, curveCount, highest);

    // Starts after the labels that exist, so those of the plug-in are kept. With one label and
    // three curves, "dim1" and "dim2" are added.
    for (int i = _properties.getDimension(kOfxParamPropDimensionLabel); i < curveCount; ++i) {
        _properties.setStringProperty(kOfxParamPropDimensionLabel, "dim" + std::to_string(i), i);
    }

    // Read in triples, a one at every fourth place gives red, green, blue and black in turn.
    resizeDoubles(_properties, kOfxParamPropParametricUIColour, 3 * curveCount,
                  [](int i) { return i % 4 == 0 ? 1 : 0; });
}

OfxStatus ParametricInstance::getNControlPoints(int, double, int*) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus ParametricInstance::getNthControlPoint(int, double, int, double*, double*) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus ParametricInstance::setNthControlPoint(int, double, int, double, double, bool) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus ParametricInstance::addControlPoint(int, double, double, double, bool) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus ParametricInstance::deleteControlPoint(int, int) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus ParametricInstance::deleteAllControlPoints(int) {
    return kOfxStatErrMissingHostFeature;
}

// Keeps a reference to the descriptor's properties, so the descriptor must outlive this object.
// The members are initialised in the order of their declaration, and the points need both the
// properties and the name before them.
DefaultCurve::DefaultCurve(Param::Descriptor& descriptor, int curveIndex)
    : _properties(descriptor.getProperties()),
      _propertyName(pointsPropertyName(curveIndex)),
      _points(readPoints(_properties, _propertyName)) {
    if (curveIndex < 0 || curveIndex >= curveCountOf(descriptor)) throw Property::Exception(kOfxStatErrBadIndex);
}

ControlPoint DefaultCurve::get(int nth) const {
    return _points[checkedIndex(nth)];
}

void DefaultCurve::set(int nth, ControlPoint point) {
    _points[checkedIndex(nth)] = point;
    store();
}

void DefaultCurve::add(ControlPoint point) {
    // The tolerance follows the width of the parametric range: for 0 to 1 it is 0.0001, for 0 to
    // 100 it is 0.01. The absolute value keeps it positive when the range is given in reverse.
    const double span = _properties.getDoubleProperty(kOfxParamPropParametricRange, 1) -
                        _properties.getDoubleProperty(kOfxParamPropParametricRange, 0);
    const double tolerance = std::abs(span) * 0.0001;
    // Finds the first point whose key is not below the tolerance band. The binary search relies on
    // keys in ascending order.
    const auto place = std::lower_bound(_points.begin(), _points.end(), point.key - tolerance,
                                        [](const ControlPoint& other, double key) { return other.key < key; });
    // A point inside the band is replaced, key included. With a tolerance of 0.0001, adding 0.5
    // replaces a point at 0.50005, but goes in front of one at 0.5002.
    if (place != _points.end() && place->key <= point.key + tolerance) {
        *place = point;
    } else {
        _points.insert(place, point);
    }
    // A curve without default points may have no property yet, so it is created before store
    // writes to it by name.
    _properties.createProperty({_propertyName.c_str(), Property::eDouble, 0});
    store();
}

void DefaultCurve::remove(int nth) {
    _points.erase(_points.begin() + checkedIndex(nth));
    store();
}

void DefaultCurve::clear() {
    _points.clear();
    store();
}

size_t DefaultCurve::checkedIndex(int nth) const {
    // Tested while still an int, because a negative index would turn into a huge size_t.
    if (nth < 0 || nth >= size()) throw Property::Exception(kOfxStatErrBadIndex);
    return nth;
}

void DefaultCurve::store() {
    std::vector<double> values;
    for (const ControlPoint& point : _points) values.insert(values.end(), {point.key, point.value});
    _properties.setDoublePropertyN(_propertyName, values.data(), static_cast<int>(values.size()));
}

}  // namespace OFX::Host::ParametricParam
