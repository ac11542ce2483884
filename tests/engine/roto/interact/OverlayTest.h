#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/geometry/Transform.h"
#include "engine/roto/interact/RotoOverlayDraw.h"
#include "engine/roto/model/BezierCP.h"
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {

using Colour = std::array<double, 4>;

/// A roto node with one closed square shape from (10, 10) to (30, 30), and the overlay state that selects it.
class RotoOverlayTest : public RotoNodeTest {
protected:
    void SetUp() override {
        RotoNodeTest::SetUp();
        node = makeRoto(true);
        context = contextOf(node);
        shape = square(context, 10, 10, 20);
        const double colour[4] = {0.1, 0.2, 0.3, 1.};
        shape->setOverlayColor(colour);
        state.paintNode = true;
        state.selectedItems = {shape};
        viewport.visible = RectD(0, 0, 100, 100);
        viewport.cursor = {-1, -1};
    }

    RotoOverlayPrimitives build() const {
        return buildRotoOverlay(state, context->getCurvesByRenderOrder(true), 0, viewport);
    }
    RotoPointPair pair(int index) const {
        return {shape->getControlPointAtIndex(index), shape->getFeatherPointAtIndex(index)};
    }
    /// Moves the feather point `index` to (x, y), its handles with it.
    void setFeather(int index, double x, double y) { shape->setPointAtIndex(true, index, 0, x, y, x, y, x, y); }

    NodePtr node;
    RotoContextPtr context;
    BezierPtr shape;
    RotoOverlayState state;
    RotoOverlayViewport viewport;
};

inline bool near(const Point& a, const Point& b, double tolerance = 1e-9) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

/// The colours of the point primitives drawn at `at`, in drawing order.
inline std::vector<Colour> pointColoursAt(const RotoOverlayPrimitives& primitives, const Point& at) {
    std::vector<Colour> colours;
    for (const RotoOverlayPrimitive& p : primitives)
        if (p.mode == RotoOverlayPrimitive::ePoints)
            for (const Point& v : p.vertices)
                if (near(v, at)) colours.push_back(p.colour);
    return colours;
}

inline std::size_t countIf(const RotoOverlayPrimitives& primitives,
                           const std::function<bool(const RotoOverlayPrimitive&)>& predicate) {
    return std::size_t(std::count_if(primitives.begin(), primitives.end(), predicate));
}

}  // namespace Ombrix::Test
