#pragma once

#include <list>
#include <vector>

#include "engine/roto/render/BezierMath.h"

namespace Ombrix {

struct ShapeSample;

/// One vertex of a feather triangle list; `inner` for the shape's outline, otherwise the feather contour.
struct RotoFeatherVertex {
    double x = 0.;
    double y = 0.;
    bool inner = false;
};

struct RotoTrianglePoint {
    double x = 0.;
    double y = 0.;
};

/// Every three points are a triangle.
struct RotoTriangles {
    std::vector<RotoTrianglePoint> vertices;
};
/// The first point is the centre; each next pair makes a triangle with it.
struct RotoTriangleFans {
    std::vector<RotoTrianglePoint> vertices;
};
/// Points k, k+1, k+2 make a triangle, for each k.
struct RotoTriangleStrips {
    std::vector<RotoTrianglePoint> vertices;
};

/// The shape as triangles, in pixels of `mipMapLevel`: the feather band as a list in which every three vertices
/// are a triangle with two vertices on one side of the band and one on the other (`featherDistance` in canonical
/// units, its sign ignored), and the interior tessellated (odd winding) into triangle lists, fans and strips. Both
/// outlines are sampled with the automatic count. Returns the tessellator's last error code, 0 when it had none;
/// what it completed is in the outputs either way.
int computeTriangles(const ShapeSample& sample, unsigned mipMapLevel, double featherDistance,
                     std::list<RotoFeatherVertex>* featherMesh, std::list<RotoTriangleFans>* fans,
                     std::list<RotoTriangles>* triangles, std::list<RotoTriangleStrips>* strips);

/// Splits a closed chain into patches of at most four control points: repeatedly cuts off the points between two
/// whose chord stays inside the polygon, subdividing every segment at its middle when no chord qualifies (at most
/// `kMaxBezulateSubdivisions` times; what is left then is the last patch). Four points or fewer give one patch equal
/// to the input; none gives no patch.
constexpr int kMaxBezulateSubdivisions = 8;
std::list<RotoMath::ControlPointList> bezulate(const RotoMath::ControlPointList& points);

}  // namespace Ombrix
