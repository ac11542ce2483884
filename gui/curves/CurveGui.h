#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

namespace Ombrix {

/// One animation curve as a curve view shows it: where its values come from, which keys it has, how they may be
/// edited, and how it is drawn. Main thread.
class CurveGui : public QObject {
    Q_OBJECT

public:
    CurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const QString& name, const QColor& color, int thickness);
    ~CurveGui() override;

    /// The curve's value at `x`; with `useExpression`, through the parameter's expression when it has one.
    virtual double evaluate(bool useExpression, double x) const = 0;
    virtual CurvePtr getInternalCurve() const;
    virtual std::pair<double, double> getCurveYRange() const;
    virtual bool areKeyFramesTimeClampedToIntegers() const;
    virtual bool areKeyFramesValuesClampedToBooleans() const;
    virtual bool areKeyFramesValuesClampedToIntegers() const;
    virtual bool isYComponentMovable() const;
    virtual KeyFrameTimeSet getKeyFrames() const;
    /// The same keys in time order, in one block: cheaper to take than the set, for a walk through them.
    virtual std::vector<KeyFrame> getKeyFramesInOrder() const;
    /// -1 when no key is at `time`.
    virtual int getKeyFrameIndex(double time) const = 0;
    virtual KeyFrame setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) = 0;

    /// Draws the item into the view's current context; `curveIndex` of `curvesCount` visible curves spreads the labels.
    void drawCurve(int curveIndex, int curvesCount);
    /// The points (x, y pairs in curve space) through which the keyframe curve is drawn: from the view's left edge
    /// to at least its right edge, with a point on every key on the way and at most 20 pixels between points
    /// between keys. Empty without keys.
    std::vector<double> sampleKeyFrames(const std::vector<KeyFrame>& keys) const;
    /// The sampler's step: the widget column of the sample after the one at curve-space `x1`.
    void nextPointForSegment(double x1, const std::vector<KeyFrame>& keys, bool isPeriodic, double xMin, double xMax,
                             std::vector<KeyFrame>::const_iterator* searchFrom, double* nextColumn,
                             KeyFrame* landingKey, bool* landsOnKey) const;

    const QString& getName() const { return _name; }
    void setName(const QString& name) { _name = name; }
    const QColor& getColor() const { return _color; }
    void setColor(const QColor& color) { _color = color; }
    bool isVisible() const { return _visible; }
    void setVisible(bool visible) { _visible = visible; }
    void setVisibleAndRefresh(bool visible);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected) { _selected = selected; }
    CurveWidget* getCurveWidget() const { return _curveWidget; }

    /// Whether the curve is periodic, and its x range, from the engine curve (not periodic and unbounded without).
    void getDomain(bool* periodic, double* xMin, double* xMax) const;
    /// Whether the item draws a line: through its keys, or through its parameter's expression. One that draws none
    /// (a shape without keyframes, a parameter without keys or expression) is not there to be clicked.
    bool drawsLine() const;

protected:
    /// The parameter and dimension whose expression the curve draws solid; null when none.
    virtual KnobIPtr getExpressionKnob(int* dimension) const;

    CurvePtr _internalCurve;
    CurveWidget* _curveWidget;
    QString _name;
    QColor _color;
    int _thickness;
    bool _visible = false;
    bool _selected = false;
};

/// One dimension of a parameter. Built from a parameter widget, or from the parameter of a roto item.
class KnobCurveGui : public CurveGui {
    Q_OBJECT

public:
    KnobCurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const KnobGuiPtr& knob, int dimension,
                 const QString& name, const QColor& color, int thickness);
    KnobCurveGui(CurveWidget* curveWidget, const CurvePtr& curve, const KnobIPtr& knob, const RotoContextPtr& roto,
                 int dimension, const QString& name, const QColor& color, int thickness);

    double evaluate(bool useExpression, double x) const override;
    CurvePtr getInternalCurve() const override;
    int getKeyFrameIndex(double time) const override;
    KeyFrame setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) override;

    /// The widget's parameter while the widget lives, else the parameter given or remembered at construction.
    KnobIPtr getInternalKnob() const;
    /// The parameter widget; null for a roto item's parameter or once the widget is gone.
    KnobGuiPtr getKnobGui() const { return _knobGui.lock(); }
    RotoContextPtr getRotoContext() const { return _roto.lock(); }
    int getDimension() const { return _dimension; }

public Q_SLOTS:
    void onKnobInternalCurveChanged();
    void onKnobInterpolationChanged();

protected:
    KnobIPtr getExpressionKnob(int* dimension) const override;

private:
    /// Follows the points of the item's dimension when the parameter is a parametric one.
    void followParametricCurve(const KnobIPtr& knob);
    /// Follows the keys of the item's dimension as a parameter widget's signals would, for a parameter without one.
    void followKeyEdits(const KnobIPtr& knob);
    /// The curve whose keys the item shows and edits: the one its widget draws, or, once that widget has gone (the
    /// panel built its parameters' widgets again), the one the parameter's present widget draws.
    CurvePtr shownCurve() const;

    std::weak_ptr<RotoContext> _roto;
    std::weak_ptr<KnobI> _internalKnob;
    KnobGuiWPtr _knobGui;
    int _dimension;
    bool _builtForWidget = false;
    bool _followPending = false;
};

/// Whether `curve` is the curve of a roto item's own parameter, built without a widget: a roto node's shape parameter
/// lists one such curve for each selected item, whose keys are the item's own.
bool isRotoItemCurve(const CurveGuiPtr& curve);
/// The label of a selected key: its frame with every digit of its whole part, and its value.
QString keyFrameLabel(double time, double value);

/// The keyframe times of a roto shape, as a staircase of keyframe numbers.
class BezierCPCurveGui : public CurveGui {
    Q_OBJECT

public:
    BezierCPCurveGui(CurveWidget* curveWidget, const BezierPtr& bezier, const RotoContextPtr& roto,
                     const QString& name, const QColor& color, int thickness);

    double evaluate(bool useExpression, double x) const override;
    std::pair<double, double> getCurveYRange() const override;
    bool areKeyFramesTimeClampedToIntegers() const override { return true; }
    bool areKeyFramesValuesClampedToBooleans() const override { return false; }
    bool areKeyFramesValuesClampedToIntegers() const override { return true; }
    bool isYComponentMovable() const override { return false; }
    KeyFrameTimeSet getKeyFrames() const override;
    std::vector<KeyFrame> getKeyFramesInOrder() const override;
    int getKeyFrameIndex(double time) const override;
    KeyFrame setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) override;

    BezierPtr getBezier() const { return _bezier; }
    RotoContextPtr getRotoContext() const { return _rotoContext.lock(); }

private:
    BezierPtr _bezier;
    std::weak_ptr<RotoContext> _rotoContext;
};

}  // namespace Ombrix
