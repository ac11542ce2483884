#pragma once

#include "hostsupport/param/Instance.h"

namespace OFX::Host::ParametricParam {

/// A parameter made of curves, which the host's subclass holds. The suite reaches it only once it is initialised.
class ParametricInstance : public Param::Instance, public Param::KeyframeParam {
public:
    using Param::Instance::Instance;

    bool isInitialized() const { return _initialized; }

    /// Gives each curve its ranges, label, colour and default points. kOfxStatFailed when a point is refused.
    OfxStatus defaultInitializeAllCurves(const Param::Descriptor& descriptor);
    OfxStatus defaultInitializeFromDescriptor(int curveIndex, const Param::Descriptor& descriptor);

    virtual OfxStatus getValue(int curveIndex, OfxTime time, double parametricPosition, double* value) = 0;

    /// These answer kOfxStatErrMissingHostFeature by default.
    virtual OfxStatus getNControlPoints(int curveIndex, double time, int* count);
    virtual OfxStatus getNthControlPoint(int curveIndex, double time, int nth, double* key, double* value);
    virtual OfxStatus setNthControlPoint(int curveIndex, double time, int nth, double key, double value,
                                         bool addAnimationKey);
    virtual OfxStatus addControlPoint(int curveIndex, double time, double key, double value, bool addAnimationKey);
    virtual OfxStatus deleteControlPoint(int curveIndex, int nth);
    virtual OfxStatus deleteAllControlPoints(int curveIndex);

private:
    void fitPropertiesToCurves(int curveCount);

    bool _initialized = false;
};

struct ControlPoint {
    double key;
    double value;
};

/// The default points of one curve, which a descriptor keeps in a property. A curve or a point that does not exist
/// throws kOfxStatErrBadIndex, and a NaN kOfxStatErrValue.
class DefaultCurve {
public:
    DefaultCurve(Param::Descriptor& descriptor, int curveIndex);

    int size() const { return static_cast<int>(_points.size()); }
    ControlPoint get(int nth) const;

    /// Does not reorder the points.
    void set(int nth, ControlPoint point);

    /// Inserts in the order of the keys, or replaces a point whose key is within 1/10000 of the parametric range.
    void add(ControlPoint point);
    void remove(int nth);
    void clear();

private:
    size_t checkedIndex(int nth) const;
    void store();

    Property::Set& _properties;
    std::string _propertyName;
    std::vector<ControlPoint> _points;
};

}  // namespace OFX::Host::ParametricParam
