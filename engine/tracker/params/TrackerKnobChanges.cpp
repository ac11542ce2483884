// What the tracker does when one of its transform or export parameters changes.

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"

namespace Ombrix {

// Finds the changed parameter by comparing addresses with those that TrackerParams hands out, and
// runs the first branch that matches. True means that a branch took the change; a null or
// unrelated parameter gives false and leaves the tracker untouched.
bool TrackerContext::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/,
                                 double /*time*/, bool /*originatedFromMainThread*/) {
    if (!knob) return false;
    TrackerParams& p = *_params;
    // A getter returns null for a parameter that was not made or is gone; such a candidate matches
    // nothing.
    const auto is = [knob](const KnobIPtr& candidate) { return candidate && candidate.get() == knob; };

    if (is(p.exportButton())) {
        exportTrackDataFromExportOptions();
    } else if (is(p.setReferenceButton())) {
        const NodePtr node = getNode();
        const AppInstancePtr app = node ? node->getApp() : nullptr;
        if (app && p.referenceFrame()) p.referenceFrame()->setValue(app->getTimeLine()->currentFrame(), ViewSpec::all(), 0);
    } else if (is(p.transformType()) || is(p.motionType())) {
        // These two choices also decide which internal node runs and which controls show, so a
        // solve alone would leave the page stale.
        solveTransformParamsIfAutomatic();
        p.refreshVisibilityFromTransformType();
    } else if (is(p.jitterPeriod()) || is(p.smoothCornerPin()) || is(p.smooth()) || is(p.referenceFrame()) ||
               is(p.robustModel())) {
        solveTransformParamsIfAutomatic();
    } else if (is(p.computeTransform())) {
        solveTransformParams();
    } else if (is(p.setToInputRod())) {
        setFromPointsToInputRod();
        solveTransformParamsIfAutomatic();
    } else if (is(p.autoComputeTransform())) {
        solveTransformParams();
        p.refreshVisibilityFromTransformType();
    } else if (is(p.disableProcess())) {
        // Disabling changes which internal nodes run, not what was solved, so no solve is started.
        p.refreshVisibilityFromTransformType();
    } else {
        return false;
    }
    return true;
}

}  // namespace Ombrix
