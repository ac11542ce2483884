// Splitting a closed chain into patches of at most four control points.

#include <QLineF>
#include <QPointF>

#include <cmath>
#include <set>

#include "engine/roto/render/ShapeTriangulation.h"

namespace Ombrix {

namespace {

using RotoMath::ControlPointList;
using RotoMath::ControlPointValues;

/// Points that differ by less than 1e-6 on both axes count as one.
struct NearlyLess {
    bool operator()(const QPointF& a, const QPointF& b) const {
        if (std::fabs(a.x() - b.x()) >= 1e-6) return a.x() < b.x();
        if (std::fabs(a.y() - b.y()) >= 1e-6) return a.y() < b.y();
        return false;
    }
};

QPointF toQt(const Point& p) {
    return {p.x, p.y};
}

/// Whether the chord from point `i` to point `j` meets the polygon only at its own ends and its middle lies inside.
bool chordStaysInside(const ControlPointList& w, std::size_t i, std::size_t j) {
    const std::size_t m = w.size();
    double x1 = w[0].position.x, y1 = w[0].position.y, x2 = x1, y2 = y1;
    for (const ControlPointValues& p : w) {
        x1 = std::min(x1, p.position.x);
        y1 = std::min(y1, p.position.y);
        x2 = std::max(x2, p.position.x);
        y2 = std::max(y2, p.position.y);
    }
    const QLineF chord(toQt(w[i].position), toQt(w[j].position));
    std::set<QPointF, NearlyLess> crossings;
    for (std::size_t k = 0; k + 1 < m && crossings.size() <= 2; ++k) {
        QPointF at;
        if (chord.intersects(QLineF(toQt(w[k].position), toQt(w[k + 1].position)), &at) ==
            QLineF::BoundedIntersection) {
            crossings.insert(at);
        }
    }
    if (crossings.size() != 2) return false;
    const Point middle{(w[i].position.x + w[j].position.x) / 2., (w[i].position.y + w[j].position.y) / 2.};
    if (!(x1 <= middle.x && middle.x < x2 && y1 <= middle.y && middle.y < y2)) return false;
    int winding = 0;
    for (std::size_t k = 0; k < m; ++k) {
        RotoMath::point_line_intersection(w[k].position, w[(k + 1) % m].position, middle, &winding);
    }
    return winding != 0;
}

/// Each segment split at its middle; the existing points keep their handles.
ControlPointList subdivided(const ControlPointList& w) {
    ControlPointList result;
    result.reserve(w.size() * 2);
    for (std::size_t k = 0; k < w.size(); ++k) {
        const ControlPointValues& a = w[k];
        const ControlPointValues& b = w[(k + 1) % w.size()];
        const RotoMath::SplitPoints s = RotoMath::bezierFullPoint(a.position, a.right, b.left, b.position, 0.5);
        result.push_back(a);
        result.push_back({s.point, s.p0p1_p1p2, s.p1p2_p2p3});
    }
    return result;
}

}  // namespace

std::list<ControlPointList> bezulate(const ControlPointList& points) {
    std::list<ControlPointList> patches;
    ControlPointList w = points;
    int subdivisions = 0;
    while (w.size() > 4) {
        bool cut = false;
        for (const std::size_t n : {3u, 2u}) {
            for (std::size_t i = 0; i < w.size() && !cut; ++i) {
                const std::size_t j = (i + n) % w.size();
                if (!chordStaysInside(w, i, j)) continue;
                ControlPointList patch;
                for (std::size_t k = 0; k <= n; ++k) patch.push_back(w[(i + k) % w.size()]);
                patches.push_back(std::move(patch));
                ControlPointList rest;
                for (std::size_t k = 0; k < w.size(); ++k) {
                    const std::size_t after = (k + w.size() - i) % w.size();
                    if (after == 0 || after > n - 1) rest.push_back(w[k]);
                }
                w = std::move(rest);
                cut = true;
            }
            if (cut) break;
        }
        if (cut) continue;
        // No chord qualifies (all points on a line, for one): give up on splitting after a few subdivisions.
        if (subdivisions++ == kMaxBezulateSubdivisions) break;
        w = subdivided(w);
    }
    if (!w.empty()) patches.push_back(std::move(w));
    return patches;
}

}  // namespace Ombrix
