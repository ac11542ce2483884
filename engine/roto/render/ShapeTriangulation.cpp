// The triangle route of shape rasterisation: the feather band as triangles and the interior through the GLU
// tessellator. Only this file includes GLU.

#include "engine/roto/render/ShapeTriangulation.h"

#include <GL/glu.h>

#include <cmath>
#include <memory>

#include "engine/roto/render/MaskRender.h"

namespace Ombrix {

namespace {

using RotoMath::ParametricPoint;
using RotoMath::ParametricPoints;
using RotoMath::ParametricSegments;

/// What the tessellator's callbacks fill during one call.
struct TessPolygonData {
    // The caller's output lists, borrowed for one call; tessEnd appends to them.
    std::list<RotoTriangleFans>* fans = nullptr;
    std::list<RotoTriangles>* triangles = nullptr;
    std::list<RotoTriangleStrips>* strips = nullptr;
    // Between a begin and its end, the one that is set tells which kind of primitive is being
    // collected; tessVertex and tessEnd find their target by testing the three.
    std::unique_ptr<RotoTriangleFans> currentFan;
    std::unique_ptr<RotoTriangles> currentTriangles;
    std::unique_ptr<RotoTriangleStrips> currentStrip;
    /// Points made where edges cross; they live as long as the record.
    std::list<std::unique_ptr<RotoTrianglePoint>> createdPoints;
    // Last error code reported, 0 when there was none; a later one overwrites an earlier one.
    int error = 0;
};

// The callbacks are C functions called by the tessellator: nothing may throw through them.

void tessBegin(GLenum type, void* polygonData) noexcept {
    auto* data = static_cast<TessPolygonData*>(polygonData);
    switch (type) {
        case GL_TRIANGLES:
            data->currentTriangles = std::make_unique<RotoTriangles>();
            break;
        case GL_TRIANGLE_FAN:
            data->currentFan = std::make_unique<RotoTriangleFans>();
            break;
        case GL_TRIANGLE_STRIP:
            data->currentStrip = std::make_unique<RotoTriangleStrips>();
            break;
        default:
            break;
    }
}

// `vertexData` is a pointer that was given to gluTessVertex or made by tessCombine. The point is
// copied, so the output lists stay valid after both sources are gone.
void tessVertex(void* vertexData, void* polygonData) noexcept {
    auto* data = static_cast<TessPolygonData*>(polygonData);
    const auto* point = static_cast<const RotoTrianglePoint*>(vertexData);
    try {
        if (data->currentStrip) {
            data->currentStrip->vertices.push_back(*point);
        } else if (data->currentFan) {
            data->currentFan->vertices.push_back(*point);
        } else if (data->currentTriangles) {
            data->currentTriangles->vertices.push_back(*point);
        }
    } catch (...) {
        data->error = GLU_OUT_OF_MEMORY;
    }
}

// Moves the finished primitive into the caller's list. The reset matters as much as the move: the
// strip is tested first, so one left set would swallow the vertices of the next fan or triangle
// list.
void tessEnd(void* polygonData) noexcept {
    auto* data = static_cast<TessPolygonData*>(polygonData);
    try {
        if (data->currentStrip) {
            data->strips->push_back(std::move(*data->currentStrip));
            data->currentStrip.reset();
        } else if (data->currentFan) {
            data->fans->push_back(std::move(*data->currentFan));
            data->currentFan.reset();
        } else if (data->currentTriangles) {
            data->triangles->push_back(std::move(*data->currentTriangles));
            data->currentTriangles.reset();
        }
    } catch (...) {
        data->error = GLU_OUT_OF_MEMORY;
    }
}

void tessError(GLenum code, void* polygonData) noexcept {
    static_cast<TessPolygonData*>(polygonData)->error = static_cast<int>(code);
}

// GLU calls this where edges cross or vertices are merged. The weights are unused because a point
// carries nothing but its position. Each point has its own allocation, since GLU keeps the address
// and passes it to tessVertex later.
void tessCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4], void** outData,
                 void* polygonData) noexcept {
    auto* data = static_cast<TessPolygonData*>(polygonData);
    try {
        data->createdPoints.push_back(std::make_unique<RotoTrianglePoint>(RotoTrianglePoint{coords[0], coords[1]}));
        *outData = data->createdPoints.back().get();
    } catch (...) {
        data->error = GLU_OUT_OF_MEMORY;
        *outData = nullptr;
    }
}

using TessCallback = void (*)();

/// The feather sample `k` of a segment's samples, moved by the feather distance along the normal of its
/// neighbours in the segment (one-sided at the segment's ends).
RotoFeatherVertex offsetFeather(const std::vector<ParametricPoint>& samples, std::size_t k, double distance,
                                bool clockwise) {
    RotoFeatherVertex v{samples[k].x, samples[k].y, false};
    // With no distance there is nothing to add, and a lone sample has no direction to take a
    // normal from.
    if (distance == 0. || samples.size() < 2) return v;
    const ParametricPoint& before = samples[k == 0 ? 0 : k - 1];
    const ParametricPoint& after = samples[k + 1 < samples.size() ? k + 1 : k];
    const double dx = after.x - before.x;
    const double dy = after.y - before.y;
    const double len = std::hypot(dx, dy);
    // Unit normal: the direction between the neighbours turned by a quarter, or (0, 1) when they
    // coincide, which avoids a division by zero. Neighbours (0, 0) and (10, 0) give (0, 1), so a
    // distance of 3 moves y by +3 when clockwise and by -3 otherwise.
    const double nx = len != 0. ? -dy / len : 0.;
    const double ny = len != 0. ? dx / len : 1.;
    const double sign = clockwise ? 1. : -1.;
    v.x += sign * distance * nx;
    v.y += sign * distance * ny;
    return v;
}

// Zips two sample lists of one segment into triangles by walking both in order of `t`; each step
// adds one vertex, which closes a triangle on the edge between the latest inner and outer ones.
// Inner samples at 0, 0.5, 1 and outer ones at 0, 1 give (I0 O0 I1), (O0 I1 I2), (O0 I2 O1).
void appendFeatherTriangles(const ParametricPoints& inner, const ParametricPoints& outer, double distance,
                            bool clockwise, std::list<RotoFeatherVertex>* mesh) {
    const std::vector<ParametricPoint> outerSamples(outer.begin(), outer.end());
    if (inner.empty()) return;
    auto in = inner.begin();
    std::size_t out = 0;
    RotoFeatherVertex lastInner{in->x, in->y, true};
    mesh->push_back(lastInner);
    ++in;
    RotoFeatherVertex lastOuter;
    bool hasOuter = false;
    if (!outerSamples.empty()) {
        lastOuter = offsetFeather(outerSamples, 0, distance, clockwise);
        hasOuter = true;
        mesh->push_back(lastOuter);
        ++out;
    }
    // Stands in for the parameter of an exhausted side, so that the comparison below keeps drawing
    // from the other side until that one is used up too.
    constexpr double kPastTheEnd = 2147483647.0;
    for (;;) {
        const double tIn = in != inner.end() ? in->t : kPastTheEnd;
        const double tOut = out < outerSamples.size() ? outerSamples[out].t : kPastTheEnd;
        if (in == inner.end() && out >= outerSamples.size()) break;
        // On equal parameters the inner side advances first.
        if (tIn <= tOut) {
            lastInner = {in->x, in->y, true};
            mesh->push_back(lastInner);
            ++in;
        } else {
            lastOuter = offsetFeather(outerSamples, out, distance, clockwise);
            hasOuter = true;
            mesh->push_back(lastOuter);
            ++out;
        }
        // Leaves before the shared edge is repeated, as two vertices without a third would break
        // the grouping by threes.
        if (in == inner.end() && out >= outerSamples.size()) break;
        // The next triangle starts on the edge that the last one ended with, so the band has no
        // gaps.
        if (hasOuter) mesh->push_back(lastOuter);
        mesh->push_back(lastInner);
    }
}

}  // namespace

int computeTriangles(const ShapeSample& sample, unsigned mipMapLevel, double featherDistance,
                     std::list<RotoFeatherVertex>* featherMesh, std::list<RotoTriangleFans>* fans,
                     std::list<RotoTriangles>* triangles, std::list<RotoTriangleStrips>* strips) {
    ParametricSegments featherSegments, outlineSegments;
    RotoMath::deCasteljau(sample.featherPoints, true, mipMapLevel, RotoMath::kAutomaticSampleCount, sample.transform,
                          &featherSegments, nullptr, nullptr);
    RotoMath::deCasteljau(sample.controlPoints, true, mipMapLevel, RotoMath::kAutomaticSampleCount, sample.transform,
                          &outlineSegments, nullptr, nullptr);
    // The side to move to comes from the feather's orientation alone, in offsetFeather.
    const double distance = std::fabs(featherDistance);
    auto feather = featherSegments.begin();
    // Segments are paired by position, so the two chains must list corresponding segments in the
    // same order; surplus feather segments are ignored.
    for (const ParametricPoints& outline : outlineSegments) {
        static const ParametricPoints kNone;
        const ParametricPoints& outer = feather != featherSegments.end() ? *feather++ : kNone;
        appendFeatherTriangles(outline, outer, distance, sample.featherClockwise, featherMesh);
    }

    // One contour through every sample of the outline; the vertex data and coordinates must outlive the polygon.
    std::vector<RotoTrianglePoint> vertices;
    for (const ParametricPoints& outline : outlineSegments) {
        for (const ParametricPoint& p : outline) vertices.push_back({p.x, p.y});
    }
    // Fewer than three points enclose no area. That is not an error, and the feather triangles
    // already appended stay.
    if (vertices.size() < 3) return 0;
    std::vector<GLdouble> coordinates;
    coordinates.reserve(vertices.size() * 3);
    // GLU reads three doubles per vertex; the constant z puts the whole contour in one plane,
    // facing the normal set below.
    for (const RotoTrianglePoint& v : vertices) coordinates.insert(coordinates.end(), {v.x, v.y, 1.});

    GLUtesselator* tess = gluNewTess();
    if (!tess) return GLU_OUT_OF_MEMORY;
    TessPolygonData data;
    data.fans = fans;
    data.triangles = triangles;
    data.strips = strips;
    // The _DATA variants pass the polygon's data pointer to each callback, so the state can live
    // on this stack frame instead of in globals.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&tessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&tessVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&tessEnd));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&tessError));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&tessCombine));
    // Naming the normal spares GLU from deriving a plane from the points. The winding rule stays
    // at GLU's default, odd, so an area that the outline circles twice is left empty.
    gluTessNormal(tess, 0., 0., 1.);
    gluTessBeginPolygon(tess, &data);
    gluTessBeginContour(tess);
    // The second pointer is what tessVertex gets back. Both vectors are complete by now: growing
    // one here would move its elements and leave GLU with dangling addresses.
    for (std::size_t i = 0; i < vertices.size(); ++i) gluTessVertex(tess, &coordinates[i * 3], &vertices[i]);
    gluTessEndContour(tess);
    // The primitives have all been delivered when this returns, so `data` and the points it owns
    // must live at least until here.
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return data.error;
}

}  // namespace Ombrix
