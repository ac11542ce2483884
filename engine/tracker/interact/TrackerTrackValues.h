#pragma once

// Reading and writing the two-dimensional parameters of a track, for the viewer's edits.

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/tracker/interact/TrackerPatternEdit.h"

namespace Ombrix {

/// The parameters of a track that its handles edit; `complete` is false when one of them is missing.
struct TrackHandleKnobs {
    KnobDoublePtr center, offset, patternTopLeft, patternTopRight, patternBottomRight, patternBottomLeft,
        searchBottomLeft, searchTopRight;

    explicit TrackHandleKnobs(const TrackMarker& track);
    bool complete() const;
    /// The four pattern corners, in the order top-left, bottom-left, bottom-right, top-right.
    KnobDoublePtr patternCornerAt(int index) const;
};

/// Dimensions 0 and 1 at `time`, in the current view.
Point pointAt(const KnobDouble& knob, double time);

/// The pattern and search window of a track at `time`, made absolute by adding `anchor`.
TrackPatternShape absoluteShape(const TrackHandleKnobs& knobs, double time, const Point& anchor);

/// Stores both dimensions as one change: a keyframe at `time` when the parameter is animated, else the value. Writes
/// nothing that is not finite; false then.
bool storePoint(KnobDouble& knob, double time, const Point& value, ViewSpec view, ValueChangedReasonEnum reason);
/// The same for one dimension.
bool storeDimension(KnobDouble& knob, double time, int dimension, double value, ViewSpec view);

/// Keys every pattern corner at `time` with its own value there, dimension by dimension.
void keyPatternAtTime(const TrackHandleKnobs& knobs, double time, ViewSpec view);

}  // namespace Ombrix
