#pragma once

#include <QObject>
#include <array>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// One editable curve per dimension, each a function of a position and not of time.
///
/// Reads follow a link to another parametric parameter; edits change this parameter's own curves. Any thread may
/// evaluate a curve while the main thread edits it. A dimension or control point that does not exist, or a number
/// that is not finite, gives eStatusFailed and changes nothing.
class KnobParametric : public QObject, public KnobDoubleBase {
    Q_OBJECT

public:
    KnobParametric(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool curvesHaveNonIntegerTimes() const override { return true; }

    /// Empties the curves and their defaults, so it comes first.
    void setPeriodic(bool periodic);

    void setParametricRange(double min, double max);
    std::pair<double, double> getParametricRange() const;

    void setCurveColor(int dimension, double r, double g, double b);
    void getCurveColor(int dimension, double* r, double* g, double* b) const;

    /// Makes the present curves those that a reset brings back.
    void setDefaultCurvesFromCurves();

    /// Null for a dimension that does not exist.
    CurvePtr getParametricCurve(int dimension) const;
    CurvePtr getDefaultParametricCurve(int dimension) const;

    /// The curve at a position, clamped to the dimension's range.
    StatusEnum getValue(int dimension, double parametricPosition, double* returnValue) const;
    StatusEnum getNControlPoints(int dimension, int* returnValue) const;
    StatusEnum getNthControlPoint(int dimension, int nthCtl, double* key, double* value) const;
    StatusEnum getNthControlPoint(int dimension, int nthCtl, double* key, double* value, double* leftDerivative,
                                  double* rightDerivative) const;

    /// A point already at `key` is replaced.
    StatusEnum addControlPoint(ValueChangedReasonEnum reason, int dimension, double key, double value,
                               KeyframeTypeEnum interpolation = eKeyframeTypeSmooth);
    StatusEnum addControlPoint(ValueChangedReasonEnum reason, int dimension, double key, double value,
                               double leftDerivative, double rightDerivative,
                               KeyframeTypeEnum interpolation = eKeyframeTypeSmooth);
    StatusEnum setNthControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl, double key, double value);
    StatusEnum setNthControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl, double key, double value,
                                  double leftDerivative, double rightDerivative);
    StatusEnum setNthControlPointInterpolation(ValueChangedReasonEnum reason, int dimension, int nthCtl,
                                               KeyframeTypeEnum interpolation);
    /// The index -1 removes nothing and succeeds.
    StatusEnum deleteControlPoint(ValueChangedReasonEnum reason, int dimension, int nthCtl);
    StatusEnum deleteAllControlPoints(ValueChangedReasonEnum reason, int dimension);

    /// Appends a copy of each of this parameter's own curves.
    void saveParametricCurves(std::list<Curve>* curves) const;
    /// Curves beyond the last dimension are ignored.
    void loadParametricCurves(const std::list<Curve>& curves);

Q_SIGNALS:
    void curveChanged(int dimension);
    void curveColorChanged(int dimension);

private:
    struct Channel {
        CurvePtr curve;
        CurvePtr defaultCurve;
        std::array<double, 3> color{1., 1., 1.};
    };

    void onKnobAboutToAlias(const KnobIPtr& slave) override;
    void resetExtraToDefaultValue(int dimension) override;
    bool hasModificationsVirtual(int dimension) const override;
    void cloneExtraData(KnobI* other, int dimension, int otherDimension) override;
    void cloneExtraData(KnobI* other, double offset, const OfxRangeD* range, int dimension,
                        int otherDimension) override;
    bool cloneExtraDataAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) override;

    /// What reads of a dimension see: its master's curves and colour, or its own.
    template <typename Member>
    Member readVisible(int dimension, Member Channel::*member) const;
    template <typename Edit>
    StatusEnum editCurve(ValueChangedReasonEnum reason, int dimension, Edit edit);
    /// The (own, other's) curves that a copy concerns.
    std::vector<std::pair<Curve*, const Curve*>> pairCurves(KnobI* other, int dimension, int otherDimension);

    std::vector<Channel> _channels;
};

}  // namespace Ombrix
