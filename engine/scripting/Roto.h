#pragma once

#include <list>
#include <memory>

#include <QString>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/scripting/Tuples.h"

namespace Scripting {

class BooleanParam;
class ChoiceParam;
class ColorParam;
class DoubleParam;
class Layer;
class Param;

/// A script's handle on a roto item: a layer, a shape or a paint stroke. It holds the item, which lives on while
/// the handle does, even once the item has left its context. Every object returned is new and owned by the caller.
class ItemBase {
public:
    explicit ItemBase(const Ombrix::RotoItemPtr& item);
    virtual ~ItemBase();

    Ombrix::RotoItemPtr getInternalItem() const;

    void setLabel(const QString& name);
    QString getLabel() const;
    /// False, with nothing changed, when the name is empty or another item of the node has it.
    bool setScriptName(const QString& name);
    QString getScriptName() const;
    /// Also for the items below a layer.
    void setLocked(bool locked);
    bool getLocked() const;
    /// Locked itself or through a layer above.
    bool getLockedRecursive() const;
    /// Also for the items below a layer.
    void setVisible(bool activated);
    bool getVisible() const;
    /// Null for the base layer.
    Layer* getParentLayer() const;
    /// The parameter of a shape or a stroke; null for a layer or an unknown name.
    Param* getParam(const QString& name) const;

private:
    const Ombrix::RotoItemPtr _item;
};

class Layer : public ItemBase {
public:
    explicit Layer(const Ombrix::RotoItemPtr& item);
    ~Layer() override;

    /// Appends the item, taking it out of its former layer. None, this layer and a layer above it are ignored;
    /// an item of another roto node throws std::invalid_argument.
    void addItem(ItemBase* item);
    /// Before the child at `index`; an index at or past the end appends. Refuses as addItem does.
    void insertItem(int index, ItemBase* item);
    /// None, or an item that this layer does not hold, is ignored.
    void removeItem(ItemBase* item);
    /// A plain handle per child, in the layer's order.
    std::list<ItemBase*> getChildren() const;

private:
    const Ombrix::RotoLayerPtr _layer;
};

/// A Bézier shape. Indices are those of its control points, from 0; every control point has a feather point of
/// the same index. Times are frames. Positions are in the shape's own coordinates, before its transform. An index
/// that names no point throws (std::out_of_range, std::invalid_argument or std::runtime_error) and changes nothing.
class BezierCurve : public ItemBase {
public:
    explicit BezierCurve(const Ombrix::RotoItemPtr& item);
    ~BezierCurve() override;

    void setCurveFinished(bool finished);
    bool isCurveFinished() const;
    /// At the time of the first point's first keyframe, or at the current frame for the first point.
    void addControlPoint(double x, double y);
    void addControlPointOnSegment(int index, double t);
    void removeControlPointByIndex(int index);
    void movePointByIndex(int index, double time, double dx, double dy);
    void moveFeatherByIndex(int index, double time, double dx, double dy);
    void moveLeftBezierPoint(int index, double time, double dx, double dy);
    void moveRightBezierPoint(int index, double time, double dx, double dy);
    void setPointAtIndex(int index, double time, double x, double y, double lx, double ly, double rx, double ry);
    void setFeatherPointAtIndex(int index, double time, double x, double y, double lx, double ly, double rx, double ry);
    int getNumControlPoints() const;
    /// Appends every keyframe time, ascending.
    void getKeyframes(std::list<double>* times) const;
    /// Position, left handle and right handle, as the viewer shows them.
    void getControlPointPosition(int index, double time, double* x, double* y, double* lx, double* ly, double* rx,
                                 double* ry) const;
    void getFeatherPointPosition(int index, double time, double* x, double* y, double* lx, double* ly, double* rx,
                                 double* ry) const;

    void setActivated(double time, bool activated);
    bool getIsActivated(double time) const;
    void setOpacity(double opacity, double time);
    double getOpacity(double time) const;
    void setFeatherDistance(double distance, double time);
    double getFeatherDistance(double time) const;
    void setFeatherFallOff(double falloff, double time);
    double getFeatherFallOff(double time) const;
    void setColor(double time, double r, double g, double b);
    /// Alpha is 1.
    ColorTuple getColor(double time) const;
    void setOverlayColor(double r, double g, double b);
    ColorTuple getOverlayColor() const;
    void setCompositingOperator(Ombrix::MergingFunctionEnum op);
    Ombrix::MergingFunctionEnum getCompositingOperator() const;

    BooleanParam* getActivatedParam() const;
    DoubleParam* getOpacityParam() const;
    DoubleParam* getFeatherDistanceParam() const;
    DoubleParam* getFeatherFallOffParam() const;
    ColorParam* getColorParam() const;
    ChoiceParam* getCompositingOperatorParam() const;

private:
    const Ombrix::BezierPtr _shape;
};

/// A script's handle on the shapes of a roto or roto-paint node. It keeps the context alive.
class Roto {
public:
    explicit Roto(const Ombrix::RotoContextPtr& context);
    ~Roto();

    /// Null when the node has no layer.
    Layer* getBaseLayer() const;
    /// A Layer, a BezierCurve, a plain ItemBase for a stroke, or null.
    ItemBase* getItemByName(const QString& name) const;
    /// The creators make nothing (null) once the node has been deleted.
    Layer* createLayer();
    /// Not closed, with one point at (x, y) at `time`.
    BezierCurve* createBezier(double x, double y, double time);
    BezierCurve* createEllipse(double x, double y, double diameter, bool fromCenter, double time);
    BezierCurve* createRectangle(double x, double y, double size, double time);

private:
    bool nodeExists() const;

    const Ombrix::RotoContextPtr _context;
};

}  // namespace Scripting
