#pragma once

#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/animation/Curve.h"
#include "engine/roto/RotoStrokeType.h"

// The saved form of a node's shapes and strokes.

namespace Ombrix {

/// What every item of the tree has.
struct RotoItemSerialization {
    virtual ~RotoItemSerialization() = default;

    std::string name;
    /// Empty in old files.
    std::string label;
    bool activated = false;
    /// The script name of the layer that holds the item; empty for the base layer.
    std::string parentLayerName;
    bool locked = false;
};

struct RotoLayerSerialization : RotoItemSerialization {
    /// Layers, Béziers and strokes.
    std::list<std::shared_ptr<RotoItemSerialization>> children;
};

struct RotoDrawableItemSerialization : RotoItemSerialization {
    std::list<KnobSerializationPtr> knobs;
    /// Red, green, blue and alpha.
    std::array<double, 4> overlayColor{};
};

/// A control point or a feather point, with its two tangent handles.
struct BezierCPSerialization {
    struct Coordinate {
        /// Counts while `animation` has no keyframe.
        double value = 0.;
        Curve animation;
    };

    Coordinate x, y;
    Coordinate leftX, leftY;
    Coordinate rightX, rightY;
};

struct BezierSerialization : RotoDrawableItemSerialization {
    struct Vertex {
        BezierCPSerialization controlPoint;
        BezierCPSerialization featherPoint;
    };

    std::list<Vertex> vertices;
    bool closed = false;
    bool isOpenBezier = false;
};

struct RotoStrokeItemSerialization : RotoDrawableItemSerialization {
    /// One keyframe per point in each curve, keyed by the point's place along the stroke.
    struct SubStroke {
        Curve x, y, pressure;
    };

    RotoStrokeType brushType = eRotoStrokeTypeSolid;
    std::list<SubStroke> subStrokes;
};

class RotoContextSerialization {
public:
    RotoLayerSerialization baseLayer;
    /// Script names, in the order of selection.
    std::list<std::string> selectedItems;
    bool autoKeying = false;
    bool rippleEdit = false;
    bool featherLink = false;
};

}  // namespace Ombrix
