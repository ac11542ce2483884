/*
 * Creates a Transform or CornerPin node from the solved parameters of a tracker, matching the
 * parameters of the two nodes by name. All checks that can refuse the export come before the node
 * is created. Each parameter is then linked, copied or set as a constant on its own, and one that
 * is missing on either side is skipped while the rest go on.
 */
#include "engine/tracker/export/TrackDataExport.h"

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"

namespace Ombrix {

namespace {

/// The created node's parameter of that name and type, or null.
template <typename K>
std::shared_ptr<K> knobOf(const Node& node, const std::string& name) {
    // The cast gives null for a parameter of another type as well as for a missing one, and
    // linkOrCopy accepts both.
    return std::dynamic_pointer_cast<K>(node.getKnobByName(name));
}

/// Links every listed dimension of `target` to the same one of `source`, or copies `source` whole.
void linkOrCopy(const KnobIPtr& target, const KnobIPtr& source, bool link, int dimensions = -1) {
    if (!target || !source) return;
    if (!link) {
        target->cloneAndUpdateGui(source.get(), -1, -1);
        return;
    }
    // By default the smaller dimension count is used, so 2 against 3 links two. An explicit count
    // is taken as given: both parameters must have that many dimensions.
    const int count = dimensions < 0 ? std::min(target->getDimension(), source->getDimension()) : dimensions;
    for (int d = 0; d < count; ++d) target->slaveTo(d, source, d, false);
}

// For parameters that are not linked to the tracker even when `exportLink` is on.
void copy(const KnobIPtr& target, const KnobIPtr& source) {
    linkOrCopy(target, source, false);
}

}  // namespace

NodePtr exportTrackDataFromExportOptions(const TrackerContext& context) {
    const NodePtr trackerNode = context.getNode();
    const AppInstancePtr app = trackerNode ? trackerNode->getApp() : nullptr;
    // Past this point `trackerNode` is not null either, since the application was reached through
    // it.
    if (!app) return nullptr;
    const TrackerParams& params = context.params();
    // A choice parameter that is absent counts as entry 0, here and for the motion type.
    const int type = params.transformType() ? params.transformType()->getValue() : 0;
    const int motion = params.motionType() ? params.motionType()->getValue() : 0;
    // Tested before anything is created, so a refused export adds no node.
    if (motion == eTrackerMotionTypeNone) {
        Dialogs::errorDialog(QCoreApplication::translate("TrackerContext", "Tracker Export").toStdString(),
                             QCoreApplication::translate("TrackerContext",
                                                         "Please select the export mode with the Motion Type parameter")
                                 .toStdString(),
                             false);
        return nullptr;
    }
    const bool link = params.exportLink() && params.exportLink()->getValue();
    const bool cornerPin = type == eTrackerTransformNodeCornerPin;

    CreateNodeArgs args(cornerPin ? kPluginIdOfxCornerPin : kPluginIdOfxTransform, trackerNode->getGroup());
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    const NodePtr created = app->createNode(args);
    if (!created) return nullptr;

    double x = 0., y = 0., w = 0., h = 0.;
    trackerNode->getPosition(&x, &y);
    trackerNode->getSize(&w, &h);
    // A tracker at x = 100 that is 80 wide puts the new node at x = 260, at the same height.
    created->setPosition(x + 2. * w, y);

    const int reference = context.getTransformReferenceFrame();
    if (cornerPin) {
        for (int i = 0; i < 4; ++i) {
            // The points count from 0 here but the parameter names from 1: point 0 goes to "from1"
            // and "to1".
            const std::string number = std::to_string(i + 1);
            const KnobDoublePtr trackerFrom = params.fromPoint(i);
            if (const KnobDoublePtr from = knobOf<KnobDouble>(*created, "from" + number); from && trackerFrom) {
                // Reads one frame of the tracker's point, whatever the link option says, and only
                // the dimensions that both parameters have.
                for (int d = 0; d < from->getDimension() && d < trackerFrom->getDimension(); ++d) {
                    from->setValue(trackerFrom->getValueAtTime(reference, d), ViewSpec(0), d);
                }
            }
            linkOrCopy(knobOf<KnobDouble>(*created, "to" + number), params.toPoint(i), link);
        }
        // The matrix is copied, while the "to" points above can be links.
        copy(knobOf<KnobDouble>(*created, "transform"), params.cornerPinMatrix());
    } else {
        linkOrCopy(knobOf<KnobDouble>(*created, "translate"), params.translate(), link, 2);
        linkOrCopy(knobOf<KnobDouble>(*created, "scale"), params.scale(), link, 2);
        linkOrCopy(knobOf<KnobDouble>(*created, "rotate"), params.rotate(), link, 1);
        copy(knobOf<KnobDouble>(*created, "center"), params.center());
    }
    // Both node kinds share the parameters from here on. Only "invert" can be linked; the motion
    // blur settings are copied.
    linkOrCopy(knobOf<KnobBool>(*created, "invert"), params.invert(), link, 1);
    copy(knobOf<KnobDouble>(*created, "motionBlur"), params.motionBlur());
    copy(knobOf<KnobDouble>(*created, "shutter"), params.shutter());
    copy(knobOf<KnobChoice>(*created, "shutterOffset"), params.shutterOffset());
    copy(knobOf<KnobDouble>(*created, "shutterCustomOffset"), params.shutterCustomOffset());
    return created;
}

// The qualified name is needed: inside the member, the plain name would find the member itself and
// not the free function. The new node is not passed on.
void TrackerContext::exportTrackDataFromExportOptions() {
    Ombrix::exportTrackDataFromExportOptions(*this);
}

}  // namespace Ombrix
