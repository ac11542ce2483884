/*
 * Moves values between a track's parameters and the plain points the viewer edits. Corners of the
 * pattern and search window are stored relative to an anchor, so `absoluteShape` adds it to each
 * of them on reading. `TrackHandleKnobs` gathers the parameters once; `complete` has to be true
 * before `absoluteShape` or `keyPatternAtTime` runs, since both dereference the pointers without a
 * test.
 */
#include "engine/tracker/interact/TrackerTrackValues.h"

#include <cmath>

#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackMarker.h"

namespace Ombrix {

TrackHandleKnobs::TrackHandleKnobs(const TrackMarker& track)
    : center(track.getCenterKnob()),
      offset(track.getOffsetKnob()),
      patternTopLeft(track.getPatternTopLeftKnob()),
      patternTopRight(track.getPatternTopRightKnob()),
      patternBottomRight(track.getPatternBtmRightKnob()),
      patternBottomLeft(track.getPatternBtmLeftKnob()),
      searchBottomLeft(track.getSearchWindowBottomLeftKnob()),
      searchTopRight(track.getSearchWindowTopRightKnob()) {}

bool TrackHandleKnobs::complete() const {
    return center && offset && patternTopLeft && patternTopRight && patternBottomRight && patternBottomLeft &&
           searchBottomLeft && searchTopRight;
}

KnobDoublePtr TrackHandleKnobs::patternCornerAt(int index) const {
    switch (index) {
        case 0:
            return patternTopLeft;
        case 1:
            return patternBottomLeft;
        case 2:
            return patternBottomRight;
        // Index 3, but also any index out of range, ends here, so a bad index yields the top-right
        // corner and not null.
        default:
            return patternTopRight;
    }
}

Point pointAt(const KnobDouble& knob, double time) {
    return {knob.getValueAtTime(time, 0), knob.getValueAtTime(time, 1)};
}

TrackPatternShape absoluteShape(const TrackHandleKnobs& knobs, double time, const Point& anchor) {
    const auto at = [&](const KnobDoublePtr& knob) {
        const Point p = pointAt(*knob, time);
        return Point{p.x + anchor.x, p.y + anchor.y};
    };
    return {at(knobs.patternTopLeft),    at(knobs.patternTopRight),  at(knobs.patternBottomRight),
            at(knobs.patternBottomLeft), at(knobs.searchBottomLeft), at(knobs.searchTopRight)};
}

bool storePoint(KnobDouble& knob, double time, const Point& value, ViewSpec view, ValueChangedReasonEnum reason) {
    // Both coordinates are tested before either is written; a NaN in y therefore leaves x
    // unchanged too.
    if (!std::isfinite(value.x) || !std::isfinite(value.y)) return false;
    if (knob.hasAnimation()) {
        knob.setValuesAtTime(time, value.x, value.y, view, reason);
    } else {
        knob.setValues(value.x, value.y, view, reason);
    }
    return true;
}

bool storeDimension(KnobDouble& knob, double time, int dimension, double value, ViewSpec view) {
    if (!std::isfinite(value)) return false;
    if (knob.hasAnimation()) {
        knob.setValueAtTime(time, value, view, dimension);
    } else {
        knob.setValue(value, view, dimension);
    }
    return true;
}

void keyPatternAtTime(const TrackHandleKnobs& knobs, double time, ViewSpec view) {
    for (int corner = 0; corner < 4; ++corner) {
        const KnobDoublePtr knob = knobs.patternCornerAt(corner);
        for (int dimension = 0; dimension < knob->getDimension(); ++dimension) {
            // Writes back the value the curve already has at `time`, which pins the shape there
            // before later edits change other keys. There is no `hasAnimation` test here: a
            // parameter without keys is given one as well.
            knob->setValueAtTime(time, knob->getValueAtTime(time, dimension), view, dimension);
        }
    }
}

}  // namespace Ombrix
