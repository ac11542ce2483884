// A track that a private node of the pattern-matching plug-in follows.

#include <cmath>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

namespace {

// Dimension i follows dimension i, and the loop is bounded by the slave alone, so the master must
// have at least as many dimensions. A null knob on either side is skipped in silence, so a
// parameter that the plug-in lacks is left unlinked.
void linkAllDimensions(const KnobIPtr& slave, const KnobIPtr& master) {
    if (!slave || !master) return;
    for (int i = 0; i < slave->getDimension(); ++i) slave->slaveTo(i, master, i, false);
}

// Relies on the key index being negative when the curve of that dimension has no key exactly at
// `time`.
bool hasKeyAt(const KnobI& knob, int dimension, double time) {
    return knob.getKeyFrameIndex(ViewSpec::current(), dimension, time) >= 0;
}

}  // namespace

TrackMarkerPM::TrackMarkerPM(const TrackerContextPtr& context) : TrackMarker(context) {}

TrackMarkerPM::~TrackMarkerPM() = default;

TrackMarkerPtr TrackMarkerPM::create(const TrackerContextPtr& context) { return make<TrackMarkerPM>(context); }

// The base call comes first because the links below need the track's own knobs, and
// linkAllDimensions passes over null ones without a word. Throws when the private node cannot be
// created, so the code after that check can use the node freely.
void TrackMarkerPM::initializeKnobs() {
    TrackMarker::initializeKnobs();
    const TrackerContextPtr context = getContext();
    if (context) {
        connect(context.get(), &TrackerContext::onNodeInputChanged, this, &TrackMarkerPM::onTrackerNodeInputChanged);
    }

    CreateNodeArgs args(kPluginIdOfxPointTracker, nullptr);
    args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
    args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, "ZururidERNode");
    const AppInstancePtr app = getApp();
    _trackerNode = app ? app->createNode(args) : nullptr;
    if (!_trackerNode) throw std::runtime_error(std::string("Couldn't create plug-in ") + kPluginIdOfxPointTracker);
    // The signal connected above reports only later changes, so the input that the tracker has now
    // must be copied once by hand.
    mirrorTrackerInput();

    const Node& node = *_trackerNode;
    // Each lookup gives null if the parameter is missing or has another type. Nothing fails here:
    // trackMarker locks these pointers at each step and returns false without a button or a
    // centre.
    _trackPrevious = std::dynamic_pointer_cast<KnobButton>(node.getKnobByName("trackPrevious"));
    _trackNext = std::dynamic_pointer_cast<KnobButton>(node.getKnobByName("trackNext"));
    _center = std::dynamic_pointer_cast<KnobDouble>(node.getKnobByName("center"));
    linkAllDimensions(_center.lock(), getCenterKnob());
    _offset = std::dynamic_pointer_cast<KnobDouble>(node.getKnobByName("offset"));
    linkAllDimensions(_offset.lock(), getOffsetKnob());
    // Unlike the centre and the offset, this one is not linked to a knob of the track: trackMarker
    // writes it before each step.
    _refFrame = std::dynamic_pointer_cast<KnobInt>(node.getKnobByName("refFrame"));
    if (const auto enableRefFrame = std::dynamic_pointer_cast<KnobBool>(node.getKnobByName("enableRefFrame"))) {
        enableRefFrame->setValue(true, ViewSpec::all(), 0);
    }
    // The tracker has no score type of its own: the plug-in keeps its default.
    _score = std::dynamic_pointer_cast<KnobChoice>(node.getKnobByName("score"));
    _correlation = std::dynamic_pointer_cast<KnobDouble>(node.getKnobByName("correlation"));
    // Pairs the member that remembers a plug-in knob with the track's knob that drives it. The
    // order must match boxNames, since the loop below joins the two arrays by index.
    const std::pair<KnobDoubleWPtr TrackMarkerPM::*, KnobDoublePtr> boxes[] = {
        {&TrackMarkerPM::_patternBtmLeft, getPatternBtmLeftKnob()},
        {&TrackMarkerPM::_patternTopRight, getPatternTopRightKnob()},
        {&TrackMarkerPM::_searchBtmLeft, getSearchWindowBottomLeftKnob()},
        {&TrackMarkerPM::_searchTopRight, getSearchWindowTopRightKnob()},
    };
    const char* const boxNames[] = {"patternBoxBtmLeft", "patternBoxTopRight", "searchBoxBtmLeft",
                                    "searchBoxTopRight"};
    for (int i = 0; i < 4; ++i) {
        const auto box = std::dynamic_pointer_cast<KnobDouble>(node.getKnobByName(boxNames[i]));
        this->*boxes[i].first = box;
        linkAllDimensions(box, boxes[i].second);
    }
}

// Brings input 0 of the private node in line with input 0 of the tracker. It can be called at any
// moment: without a context, a tracker node or a private node it does nothing.
void TrackMarkerPM::mirrorTrackerInput() {
    const TrackerContextPtr context = getContext();
    const NodePtr tracker = context ? context->getNode() : nullptr;
    if (!tracker || !_trackerNode) return;
    const NodePtr input = tracker->getInput(0);
    // Also covers the case where both are null. Otherwise the old connection is removed first, and
    // a null input then simply leaves the node disconnected.
    if (_trackerNode->getRealInput(0) == input) return;
    // The private node always reads what the tracker reads, also after the input is replaced or disconnected.
    if (_trackerNode->getRealInput(0)) _trackerNode->disconnectInput(0);
    if (input) _trackerNode->connectInput(input, 0);
}

// The input number can be ignored: a change on another input leaves input 0 as it was, and the
// comparison in mirrorTrackerInput ends the call.
void TrackMarkerPM::onTrackerNodeInputChanged(int /*inputNb*/) { mirrorTrackerInput(); }

// Makes one step by triggering the plug-in's own button on the private node, then copies the keys
// found on the private centre to the track's curves. Returns true only if each dimension of the
// private centre has a key at `frame`.
bool TrackMarkerPM::trackMarker(bool forward, int refFrame, int frame) {
    // A step unlinks, reads and relinks knobs of the one private node, so two steps of the same
    // track must not overlap.
    const std::lock_guard step(_stepMutex);
    const KnobButtonPtr button = forward ? _trackNext.lock() : _trackPrevious.lock();
    const KnobDoublePtr privateCenter = _center.lock();
    const KnobDoublePtr center = getCenterKnob();
    const EffectInstancePtr effect = _trackerNode ? _trackerNode->getEffectInstance() : nullptr;
    // This return has to stay ahead of the unlinking below, so that an early exit leaves the links
    // as they were.
    if (!button || !privateCenter || !center || !effect) return false;

    if (const KnobIntPtr reference = _refFrame.lock()) {
        reference->setValue(refFrame, ViewSpec::all(), 0, eValueChangedReasonOmbrixInternalEdited, nullptr);
    }
    // While linked, the private centre follows the track's centre. It is freed here so that the
    // plug-in's result can be read from its own curve.
    for (int i = 0; i < privateCenter->getDimension(); ++i) privateCenter->unSlave(i, true);

    // Calls the change handler directly instead of queuing an edit, because the keys that it
    // produces are read right after it returns.
    effect->onKnobValueChanged_public(button.get(), eValueChangedReasonOmbrixInternalEdited, frame, ViewSpec(0), true);

    bool keyed = true;
    for (int i = 0; i < privateCenter->getDimension(); ++i) {
        if (!hasKeyAt(*privateCenter, i, frame)) {
            keyed = false;
            break;
        }
        // The step into `frame` may also have keyed the reference frame. With refFrame 10 and
        // frame 11, the value at 11 is copied, and the one at 10 only if the private centre has a
        // key there.
        for (const int time : {frame, refFrame}) {
            if (time != frame && !hasKeyAt(*privateCenter, i, time)) continue;
            const double value = privateCenter->getValueAtTime(time, i);
            if (std::isfinite(value)) {
                center->setValueAtTime(time, value, ViewSpec::current(), i, eValueChangedReasonOmbrixInternalEdited,
                                       nullptr);
            }
        }
    }

    const KnobDoublePtr correlation = _correlation.lock();
    const KnobDoublePtr btmLeft = _patternBtmLeft.lock();
    const KnobDoublePtr topRight = _patternTopRight.lock();
    const KnobDoublePtr error = getErrorKnob();
    if (keyed && correlation && btmLeft && topRight && error && hasKeyAt(*correlation, 0, frame)) {
        // The error is the correlation divided by pattern area times the number of components. A
        // box from (-10, -10) to (10, 10) has area 400; with 3 components the divisor is 1200, so
        // a correlation of 60 gives an error of 0.05.
        double area = (topRight->getValueAtTime(frame, 0) - btmLeft->getValueAtTime(frame, 0)) *
                      (topRight->getValueAtTime(frame, 1) - btmLeft->getValueAtTime(frame, 1));
        if (const NodePtr input = _trackerNode->getInput(0)) {
            if (const EffectInstancePtr inputEffect = input->getEffectInstance()) {
                ImagePlaneDesc plane;
                inputEffect->getMetadataComponents(-1, &plane);
                area *= plane.getNumComponents();
            }
        }
        // A pattern without area gives no error rather than an infinite one.
        const double value = correlation->getValueAtTime(frame, 0) / area;
        // Testing after the division works because a floating-point division by zero yields
        // infinity or NaN rather than a trap. The sign test also rejects a box whose corners are
        // swapped in one direction, such as -20 by 20.
        if (area > 0. && std::isfinite(value)) {
            error->setValueAtTime(frame, value, ViewSpec::current(), 0, eValueChangedReasonOmbrixInternalEdited,
                                  nullptr);
        }
    }

    // Runs whether or not the step was keyed, so that later changes of the track's centre reach
    // the plug-in again. It must follow the copy above, which needs the private centre's own
    // values.
    linkAllDimensions(privateCenter, center);
    return keyed;
}

}  // namespace Ombrix
