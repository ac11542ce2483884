#pragma once

#include <limits>
#include <utility>

namespace Ombrix {

enum CurveValueKind {
    eCurveValueKindReal,     ///< values are used as computed
    eCurveValueKindInteger,  ///< values are rounded; new keys are constant
    eCurveValueKindChoice,   ///< constant keys only
    eCurveValueKindBoolean,  ///< values are 0 or 1; constant keys only
    eCurveValueKindString,   ///< values are the indexes of texts; constant keys only
};

/// (minimum, maximum). The largest finite doubles count as no bound.
using CurveRange = std::pair<double, double>;

inline constexpr CurveRange kUnboundedCurveRange{-std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::infinity()};

/// What a curve knows of the parameter that it animates. No lock of the curve is held during these calls.
class CurveOwner {
public:
    /// These two are asked once, when the curve is constructed.
    virtual CurveValueKind getCurveValueKind() const { return eCurveValueKindReal; }
    /// True for parametric curves: editors do not snap key times, and keys closer than 1e-6 merge.
    virtual bool curvesHaveNonIntegerTimes() const { return false; }

    virtual CurveRange getCurveRange(int /*dimension*/) const { return kUnboundedCurveRange; }
    virtual CurveRange getCurveDisplayRange(int /*dimension*/) const { return kUnboundedCurveRange; }

    /// Drops the cached expression results of the dimension. The curve calls it after each edit.
    virtual void clearExpressionsResults(int /*dimension*/) {}

protected:
    ~CurveOwner() = default;
};

}  // namespace Ombrix
