#pragma once

#include <list>

#include "engine/node/NodeContexts.h"

namespace Ombrix {

/// The sub-strokes of a paint stroke in drawing order; each is a list of positions with the pen pressure (nominally
/// 0 to 1) at them.
using StrokeList = std::list<StrokePoints>;

/// The brush of an item as read at one time.
struct BrushSettings {
    /// Diameter in pixels at full scale.
    double size = 25.;
    /// Distance between dots, as a fraction of the dot's diameter.
    double spacing = 0.1;
    /// 1 draws hard discs; lower values fade the dots out towards their edge.
    double hardness = 0.2;
    /// The part of each stroke drawn, as fractions of its point count.
    double visibleStart = 0.;
    double visibleEnd = 1.;
    bool pressureAffectsOpacity = false;
    bool pressureAffectsSize = false;
    bool pressureAffectsHardness = false;
    /// Dots accumulate; otherwise overlapping dots keep the strongest value.
    bool buildUp = false;
};

}  // namespace Ombrix
