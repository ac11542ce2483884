#pragma once

#include <list>
#include <memory>
#include <set>
#include <utility>

#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Ombrix {

class Bezier;
class Curve;
struct BezierCPSerialization;

namespace Transform {
struct Matrix3x3;
}

/// One animated vertex of a shape: a position and two tangent handles (left towards the previous point, right
/// towards the next), absolute and in the shape's untransformed coordinates. Each coordinate has a curve and a
/// static value that counts while the x curve of its pair has no keyframe.
///
/// Everything exists twice: the internal copy, which renders read, and the GUI copy, which the interface reads and
/// which takes the edits made while the owning node renders. The first argument of the reads and writes chooses the
/// copy (true: the GUI copy). Keying the internal copy writes the GUI copy too; keying the GUI copy leaves the
/// internal one alone. The shape decides when the two are brought together.
///
/// Renders read the internal copy on any thread while the main thread edits; each curve has its own lock and the
/// static values another, taken after the shape's item lock.
class BezierCP {
public:
    BezierCP();
    /// Refers to `owner` weakly.
    explicit BezierCP(const std::shared_ptr<Bezier>& owner);
    /// The other's shape, and its internal copy in both copies.
    BezierCP(const BezierCP& other);
    BezierCP& operator=(const BezierCP&) = delete;
    virtual ~BezierCP();

    virtual bool isFeatherPoint() const { return false; }

    /// Null once the shape is gone.
    std::shared_ptr<Bezier> getBezier() const;

    /// Both copies of this point take one copy of the other's: its internal copy, or its GUI copy while edits wait
    /// there. The owning shape stays.
    void clone(const BezierCP& other, bool fromGuiCurves = false);
    /// Only the GUI copy of this point takes the other's GUI copy: the edit of a rendering shape, which the render
    /// hands over to the internal copy when it ends.
    void cloneIntoGuiCurves(const BezierCP& other);
    void cloneInternalCurvesToGuiCurves();
    void cloneGuiCurvesToInternalCurves();

    /// Each answers whether the pair is keyed at exactly `time`. Off a key an animated pair is interpolated, a
    /// static one gives its static value.
    bool getPositionAtTime(bool useGuiCurves, double time, ViewIdx view, double* x, double* y) const;
    bool getLeftBezierPointAtTime(bool useGuiCurves, double time, ViewIdx view, double* x, double* y) const;
    bool getRightBezierPointAtTime(bool useGuiCurves, double time, ViewIdx view, double* x, double* y) const;

    /// Linear keys with zero derivatives, replacing a key at the same time.
    void setPositionAtTime(bool useGuiCurves, double time, double x, double y);
    void setLeftBezierPointAtTime(bool useGuiCurves, double time, double x, double y);
    void setRightBezierPointAtTime(bool useGuiCurves, double time, double x, double y);

    void setStaticPosition(bool useGuiCurves, double x, double y);
    void setLeftBezierStaticPosition(bool useGuiCurves, double x, double y);
    void setRightBezierStaticPosition(bool useGuiCurves, double x, double y);

    /// Makes the chosen copy static, keeping its values at `time`.
    void removeAnimation(bool useGuiCurves, double time);
    /// Removes the key at exactly `time` from every curve of the chosen copy (and from the internal copy unless the
    /// GUI copy is chosen). Removing the last key leaves the values at `time` as static values.
    void removeKeyframe(bool useGuiCurves, double time);

    /// These read the x curve of the position.
    bool hasKeyFrameAtTime(bool useGuiCurves, double time) const;
    void getKeyframeTimes(bool useGuiCurves, std::set<double>* times) const;
    void getKeyFrames(bool useGuiCurves, std::list<std::pair<double, KeyframeTypeEnum>>* keys) const;
    /// -1 when no key lies within 1e-6 of `time`.
    int getKeyFrameIndex(bool useGuiCurves, double time) const;
    /// 2147483647 for an index that names no key.
    double getKeyframeTime(bool useGuiCurves, int index) const;
    int getKeyframesCount(bool useGuiCurves) const;

    /// On all six curves of the chosen copy.
    void setKeyFrameInterpolation(bool useGuiCurves, KeyframeTypeEnum interp, int index);

    /// Position and both handles equal at `time`; two NaNs count as equal.
    bool equalsAtTime(bool useGuiCurves, double time, ViewIdx view, const BezierCP& other) const;

    /// The internal copy's curves.
    std::shared_ptr<Curve> getXCurve() const;
    std::shared_ptr<Curve> getYCurve() const;
    std::shared_ptr<Curve> getLeftXCurve() const;
    std::shared_ptr<Curve> getLeftYCurve() const;
    std::shared_ptr<Curve> getRightXCurve() const;
    std::shared_ptr<Curve> getRightYCurve() const;

    /// The shape's point count. The shape must be alive.
    int getControlPointsCount() const;

    /// 0 when the left handle lies within `acceptance` of (x, y) in displayed coordinates, 1 for the right handle,
    /// -1 for neither. A handle on its point is never found.
    int isNearbyTangent(bool useGuiCurves, double time, ViewIdx view, double x, double y, double acceptance) const;

    /// Draws both handles in towards the point (collapsing those within 25 viewer pixels); `pixelScale` is the size
    /// of one viewer pixel. Keys `time` when auto-keying is on or the point is keyed there, and with ripple editing
    /// every key too; a point without any key gets static values. True when a key was created.
    bool cuspPoint(bool useGuiCurves, double time, ViewIdx view, bool autoKeying, bool rippleEdit,
                   const std::pair<double, double>& pixelScale);
    /// Lengthens both handles by a tenth, in displayed coordinates; a collapsed handle is laid 25 viewer pixels
    /// along the curve. Writes as cuspPoint does. A singular transform changes nothing.
    bool smoothPoint(bool useGuiCurves, double time, ViewIdx view, bool autoKeying, bool rippleEdit,
                     const std::pair<double, double>& pixelScale);

    /// The saved form of one copy. Loading sets both copies.
    void toSerialization(BezierCPSerialization* record, bool useGuiCurves = false) const;
    void fromSerialization(const BezierCPSerialization& record);

private:
    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

/// The feather counterpart of a control point.
class FeatherPoint : public BezierCP {
public:
    using BezierCP::BezierCP;

    bool isFeatherPoint() const override { return true; }
};

using BezierCPPtr = std::shared_ptr<BezierCP>;
using BezierCPs = std::list<BezierCPPtr>;

}  // namespace Ombrix
