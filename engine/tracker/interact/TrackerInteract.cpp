// The interaction object itself: what it is connected to, and its answers to the context's notifications.

#include "engine/tracker/interact/TrackerInteract.h"

#include <set>

#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/interact/overlay/TrackerOverlayDraw.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"

namespace Ombrix {

// Connects the tracker's overlay to the notifications of the node and its context, and answers
// them by updating the interaction state, the tool-bar toggles and the magnifier's pictures. A
// change of selection, keyframe or placement enters through a slot, which asks the magnifier, if
// one is set, for renders and may then request a redraw; drawOverlay hands this object to the
// drawing code. The node is held weakly and locked again on use. It must already be owned by a
// shared_ptr when the constructor runs, because shared_from_this is called.
TrackerNodeInteract::TrackerNodeInteract(TrackerNode& node)
    : _node(std::static_pointer_cast<TrackerNode>(node.shared_from_this())) {
    const NodePtr owner = node.getNode();
    if (owner) {
        connect(owner.get(), &Node::s_refreshPreviewsAfterProjectLoadRequested, this,
                &TrackerNodeInteract::rebuildMarkerTextures);
    }
    // Without a context only the project-load connection above is made, and the slots for
    // selection, keyframes, placement and tracking stay unconnected.
    const TrackerContextPtr context = owner ? owner->getTrackerContext() : nullptr;
    if (!context) return;
    const TrackerContext* c = context.get();
    connect(c, &TrackerContext::selectionChanged, this, &TrackerNodeInteract::onContextSelectionChanged);
    connect(c, &TrackerContext::keyframeSetOnTrack, this, &TrackerNodeInteract::onKeyframeSetOnTrack);
    connect(c, &TrackerContext::keyframeRemovedOnTrack, this, &TrackerNodeInteract::onKeyframeRemovedOnTrack);
    connect(c, &TrackerContext::allKeyframesRemovedOnTrack, this, &TrackerNodeInteract::onAllKeyframesRemovedOnTrack);
    // These four signals share one signature, so one slot serves them all and tells them apart by
    // nothing but the marker and the reason.
    for (auto placement : {&TrackerContext::centerKnobValueChanged, &TrackerContext::offsetKnobValueChanged,
                           &TrackerContext::searchBtmLeftKnobValueChanged,
                           &TrackerContext::searchTopRightKnobValueChanged}) {
        connect(c, placement, this, &TrackerNodeInteract::onTrackPlacementChanged);
    }
    connect(c, &TrackerContext::trackingFinished, this, &TrackerNodeInteract::onTrackingEnded);
    connect(c, &TrackerContext::trackingStarted, this, &TrackerNodeInteract::onTrackingStarted);
}

// The magnifier releases its GL objects itself, while a viewer's context is current.
TrackerNodeInteract::~TrackerNodeInteract() = default;

std::shared_ptr<TrackerNode> TrackerNodeInteract::getNode() const {
    return _node.lock();
}

TrackerContextPtr TrackerNodeInteract::getContext() const {
    const std::shared_ptr<TrackerNode> effect = getNode();
    const NodePtr node = effect ? effect->getNode() : nullptr;
    return node ? node->getTrackerContext() : nullptr;
}

// The strong reference taken here ends with the return, so the pointer does not keep the node
// alive. Use it at once and do not store it.
const TrackerNodeKnobs* TrackerNodeInteract::knobs() const {
    const std::shared_ptr<TrackerNode> effect = getNode();
    return effect ? &effect->knobs() : nullptr;
}

void TrackerNodeInteract::redrawOverlay() const {
    const std::shared_ptr<TrackerNode> effect = getNode();
    if (effect && effect->getApp()) effect->redrawOverlayInteract();
}

void TrackerNodeInteract::refreshSelectedMarkerTexture() {
    if (_magnifier) _magnifier->refreshSelectedMarkerTexture();
}

void TrackerNodeInteract::drawOverlay(double time, const RenderScale& /*scale*/, ViewIdx /*view*/) {
    const std::shared_ptr<TrackerNode> effect = getNode();
    if (OverlaySupport* viewport = effect ? effect->getCurrentViewportForOverlays() : nullptr) {
        drawTrackerOverlay(*this, time, *viewport);
    }
}

// ---- The context's notifications

namespace {

/// Sets a toggle of the tool bar as the program does: the node does not take it for a press.
void setToggle(const std::weak_ptr<KnobButton>& ref, bool on) {
    // A button that no longer exists is skipped.
    if (const KnobButtonPtr button = ref.lock()) button->setValue(on, ViewSpec::all(), 0);
}

}  // namespace

void TrackerNodeInteract::onTrackingStarted(int step) {
    _state.trackingInProgress = true;
    // The sign of the step picks the button: -1 lights trackBW, 1 lights trackFW, and 0 counts as
    // backward.
    if (const TrackerNodeKnobs* k = knobs()) setToggle(step < 1 ? k->trackBW : k->trackFW, true);
}

// The notification carries no direction, so both toggles go off. The progress flag is cleared
// before the redraw, so that the drawing already finds tracking ended.
void TrackerNodeInteract::onTrackingEnded() {
    if (const TrackerNodeKnobs* k = knobs()) {
        setToggle(k->trackBW, false);
        setToggle(k->trackFW, false);
    }
    _state.trackingInProgress = false;
    redrawOverlay();
}

// The magnification window follows a selection of exactly one track. With none or several it is
// hidden, but the magnified track is remembered: after selecting A, then A and B, then A again,
// the window returns at once without a new render.
void TrackerNodeInteract::onContextSelectionChanged(int reason) {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    if (selected.size() == 1) {
        const TrackMarkerPtr& track = selected.front();
        if (_state.magnifiedTrack.lock() == track) {
            _state.magWindowVisible = true;
        } else {
            // The window shows again once the new picture has arrived.
            _state.magnifiedTrack = track;
            if (_magnifier) {
                // The magnified track has to be stored before this call, since the magnifier
                // renders whichever track the state names. The keyframe thumbnails are requested
                // along with it, one for each user keyframe.
                _magnifier->refreshSelectedMarkerTexture();
                std::set<int> keys;
                track->getUserKeyframes(&keys);
                for (int key : keys) _magnifier->makeMarkerKeyTexture(key, track);
            }
        }
    } else {
        _state.magWindowVisible = false;
    }
    // A selection change with the viewer reason asks for no redraw here; the selection rectangle
    // passes the internal reason and so gets one.
    if (reason != TrackerContext::eTrackSelectionReasonViewer) redrawOverlay();
}

void TrackerNodeInteract::onKeyframeSetOnTrack(TrackMarkerPtr marker, int key) {
    // No redraw is requested here, unlike in the two removal slots: this call only starts a
    // background render, so there is no new thumbnail to show yet.
    if (_magnifier && marker) _magnifier->makeMarkerKeyTexture(key, marker);
}

void TrackerNodeInteract::onKeyframeRemovedOnTrack(TrackMarkerPtr marker, int key) {
    if (_magnifier && marker) _magnifier->removeMarkerKeyTexture(marker, key);
    redrawOverlay();
}

void TrackerNodeInteract::onAllKeyframesRemovedOnTrack(TrackMarkerPtr marker) {
    if (_magnifier && marker) _magnifier->removeAllMarkerKeyTextures(marker);
    redrawOverlay();
}

// Only the magnified track matters here; moves of other tracks leave the picture alone. The null
// test on the marker comes before the comparison because an expired magnified track locks to null,
// and a null marker would then count as a match.
void TrackerNodeInteract::onTrackPlacementChanged(TrackMarkerPtr marker, int /*dimension*/, int reason) {
    // A move of the time line is the node's own business: it takes the picture again at the new frame itself.
    if (reason == eValueChangedReasonTimeChanged || !marker || marker != _state.magnifiedTrack.lock()) return;
    refreshSelectedMarkerTexture();
}

void TrackerNodeInteract::rebuildMarkerTextures() {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    if (_magnifier) {
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        for (const TrackMarkerPtr& track : selected) {
            std::set<int> keys;
            track->getUserKeyframes(&keys);
            for (int key : keys) _magnifier->makeMarkerKeyTexture(key, track);
        }
    }
    // Running the selection logic again makes a single selected track the magnified one, or shows
    // its window if it already is. The internal reason makes sure that a redraw follows.
    onContextSelectionChanged(TrackerContext::eTrackSelectionReasonInternal);
}

void TrackerNodeInteract::onTrackImageRenderingFinished() {
    // Qt's sender() is valid only while a slot runs in answer to a signal, so this slot and the
    // next must be reached through a connection; a direct call would pass null.
    if (_magnifier) _magnifier->onTrackImageRenderingFinished(sender());
}

void TrackerNodeInteract::onKeyFrameImageRenderingFinished() {
    if (_magnifier) _magnifier->onKeyFrameImageRenderingFinished(sender());
}

}  // namespace Ombrix
