#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/base/Enums.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoDrawableItem.h"

namespace Ombrix {

/// A roto shape: control points in curve order, each paired with the feather point at the same index that marks
/// where the soft edge ends. A finished shape is closed; an open shape is a curve that never closes.
///
/// Edits run on the main thread. While the owning node renders they go to the GUI copy of the points and are
/// committed by dequeueGuiActions() afterwards; otherwise they go to the internal copy and reach both copies. Every
/// edit ages the internal nodes and the owning node, and drops the cached orientation of both copies.
///
/// Positions given to the move and pick operations are in displayed coordinates, through the item's transform
/// (divided by the third coordinate); the absolute setters take the shape's own coordinates. An edit that the
/// transform cannot carry back (a singular matrix) changes nothing. Index errors throw with fixed messages.
class Bezier : public RotoDrawableItem {
    Q_OBJECT

public:
    /// Which kind of point a pick tries first: feather points for 0, control points otherwise.
    enum ControlPointSelectionPrefEnum {
        eControlPointSelectionPrefFeatherFirst = 0,
        eControlPointSelectionPrefWhateverFirst,
        eControlPointSelectionPrefControlPointFirst,
    };

    Bezier(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent, bool isOpenBezier);
    ~Bezier() override;

    /// A copy of `other` in full, in `parent` (which does not list it yet).
    static BezierPtr makeCopy(const Bezier& other, const RotoLayerPtr& parent);

    virtual bool hasFeatherPoints() const { return true; }
    bool isOpenBezier() const;
    bool isCurveFinished() const;
    /// An open shape stays unfinished. Both reset the transform centre when the transform is still unused.
    void setCurveFinished(bool finished);
    int getControlPointsCount() const;

    // Points.
    /// Null on a finished shape. The first point is keyed at `time`; later ones at the first point's first key, or
    /// at the current frame when it has none. Without auto-keying the values are static.
    BezierCPPtr addControlPoint(double x, double y, double time);
    /// Splits the segment that starts at `index` (-1: the closing segment) at parameter t without changing the
    /// outline, at every key, or once on the static values. Throws std::invalid_argument
    /// "Spline control point index out of range." for an index that names no segment.
    BezierCPPtr addControlPointAfterIndex(int index, double t);
    /// Throws std::out_of_range "RotoSpline::atIndex: non-existent control point".
    void removeControlPointByIndex(int index);
    void clearAllPoints();

    // Moves. Offsets are in displayed coordinates.
    /// Throws std::runtime_error "invalid index".
    void movePointByIndex(int index, double time, double dx, double dy);
    void moveFeatherByIndex(int index, double time, double dx, double dy);
    /// Throws std::out_of_range "RotoSpline::atIndex: non-existent control point".
    void setPointByIndex(int index, double time, double x, double y);
    /// Throw std::runtime_error "invalid index".
    void moveLeftBezierPoint(int index, double time, double dx, double dy);
    void moveRightBezierPoint(int index, double time, double dx, double dy);
    void movePointLeftAndRightIndex(BezierCP& cp, BezierCP& fp, double time, double lx, double ly, double rx, double ry,
                                    double flx, double fly, double frx, double fry, bool onlyFeather);
    /// Absolute, in the shape's own coordinates. Throw std::invalid_argument
    /// "Bezier::setPointAtIndex: Index out of range.".
    void setPointAtIndex(bool feather, int index, double time, double x, double y, double lx, double ly, double rx,
                         double ry);
    void setLeftBezierPoint(int index, double time, double x, double y);
    void setRightBezierPoint(int index, double time, double x, double y);
    /// Applies `matrix` (divided by the third coordinate) to the point's position and handles.
    void transformPoint(const BezierCPPtr& point, double time, const Transform::Matrix3x3* matrix);
    /// The feather point takes its control point's values. Throws std::invalid_argument
    /// "Bezier::removeFeatherAtIndex: Index out of range.".
    void removeFeatherAtIndex(int index);
    /// Throw std::invalid_argument "Bezier::smoothOrCuspPointAtIndex: Index out of range.".
    void smoothPointAtIndex(int index, double time, const std::pair<double, double>& pixelScale);
    void cuspPointAtIndex(int index, double time, const std::pair<double, double>& pixelScale);

    // Two copies.
    /// True when the owning node is not rendering, so that edits may go to the internal copy.
    bool canSetInternalPoints() const;
    /// Commits the GUI copy after a render; true when there was something to commit.
    bool dequeueGuiActions();
    /// Whether an edit made now goes to the GUI copy, the node rendering. Otherwise the edits that a render ended
    /// since has not committed yet are committed first, so that an edit of the internal copy neither misses them nor
    /// wipes them from the GUI copy.
    bool editsGuiCopy();
    /// Whether the GUI copy holds the shape as the user sees it: the node is rendering, or a render ended since with
    /// edits it has not handed over yet. What reads the shape whole (a save, a copy) reads that copy.
    bool readsGuiCopy() const;
    void setGuiActionsPending(bool pending);

    // Orientation of the feather polygon (clockwise with y up), cached per key time.
    void refreshPolygonOrientation(bool useGuiCurves);
    void refreshPolygonOrientation(bool useGuiCurves, double time);
    /// Flipped when the item's transform mirrors at `time`. A shape of two points counts as clockwise.
    bool isFeatherPolygonClockwiseOriented(bool useGuiCurves, double time) const;
    void setAutoOrientationComputation(bool autoCompute);
    void onTransformSet(double time) override;

    // Keys: those of the first control point, applied to every point.
    /// Keys every control and feather point that lacks a key at `time`.
    void setKeyframe(double time);
    void removeKeyframe(double time);
    /// The moved key keeps its interpolation.
    void moveKeyframe(double oldTime, double newTime);
    void removeAnimation();
    void setKeyFrameInterpolation(KeyframeTypeEnum interp, int index);
    int getKeyframesCount() const;
    void getKeyframeTimes(std::set<double>* times) const;
    void getKeyframeTimesAndInterpolation(std::list<std::pair<double, KeyframeTypeEnum>>* keys) const;
    /// -2147483648 when there is none.
    int getPreviousKeyframeTime(double time) const;
    /// 2147483647 when there is none.
    int getNextKeyframeTime(double time) const;
    int getKeyFrameIndex(double time) const;

    // Queries. Picks read the GUI copy at the current frame, through the transform.
    /// Of the internal copy, feather and brush included; +inf..-inf without points.
    RectD getBoundingBox(double time) const override;
    void evaluateMask(double time, unsigned int mipMapLevel, MaskItem* item) const override;
    /// Main thread, or with the lock held.
    const BezierCPs& getControlPoints() const;
    const BezierCPs& getFeatherPoints() const;
    BezierCPs getControlPoints_mt_safe() const;
    BezierCPs getFeatherPoints_mt_safe() const;
    /// -1 when absent.
    int getControlPointIndex(const BezierCPPtr& cp) const;
    int getControlPointIndex(const BezierCP* cp) const;
    int getFeatherPointIndex(const BezierCPPtr& fp) const;
    /// Null outside the lists.
    BezierCPPtr getControlPointAtIndex(int index) const;
    BezierCPPtr getFeatherPointAtIndex(int index) const;
    BezierCPPtr getFeatherPointForControlPoint(const BezierCPPtr& cp) const;
    BezierCPPtr getControlPointForFeatherPoint(const BezierCPPtr& fp) const;
    /// The hit point and its counterpart, or two nulls (`index` -1).
    std::pair<BezierCPPtr, BezierCPPtr> isNearbyControlPoint(double x, double y, double acceptance,
                                                             ControlPointSelectionPrefEnum pref, int* index) const;
    /// In displayed coordinates. Mode 0: both kinds, 1: control points, 2: feather points; each pair once.
    std::list<std::pair<BezierCPPtr, BezierCPPtr>> controlPointsWithinRect(double l, double r, double b, double t,
                                                                           double acceptance, int mode) const;

    RotoDrawableItemPtr makeCopy(const RotoLayerPtr& parent) const override;
    void clone(const RotoItem* other) override;
    void save(RotoItemSerialization* record) const override;
    /// Throws std::bad_cast for a record that is not a shape's.
    void load(const RotoItemSerialization& record) override;

Q_SIGNALS:
    void aboutToClone();
    void cloned();
    void keyframeSet(double time);
    void keyframeRemoved(double time);
    void animationRemoved();
    void controlPointRemoved();

private:
    void movePointByIndexInternal(bool useGuiCurves, int index, double time, double dx, double dy, bool onlyFeather);
    void setPointByIndexInternal(bool useGuiCurves, int index, double time, double x, double y);
    void moveBezierPointInternal(BezierCP* cp, BezierCP* fp, int index, double time, double lx, double ly, double rx,
                                 double ry, double flx, double fly, double frx, double fry, bool isLeft, bool moveBoth,
                                 bool onlyFeather);
    void setPointAtIndexInternal(bool setLeft, bool setRight, bool setPosition, bool feather, bool featherAndControl,
                                 int index, double time, double x, double y, double lx, double ly, double rx,
                                 double ry);
    void smoothOrCuspPointAtIndex(bool smooth, int index, double time, const std::pair<double, double>& pixelScale);

public:
    struct Implementation;

private:
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
