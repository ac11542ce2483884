/*
 * Joins a tracker node's parameters to two collaborators: a tracker context, which does the
 * tracking, and an interaction object, which answers the tool bar and the viewer overlay. The
 * context has to exist on the node before initializeKnobs runs, because that is where the
 * parameters and then the interaction with its magnifier are built. From then on a parameter
 * change enters through knobChanged, which handles it here, passes it to the interaction or hands
 * it to the context. Overlay events go straight to the interaction, and changes of input, hash,
 * time or evaluation ask it to refresh the selected marker's texture. Without a context there is
 * no interaction either, so the methods test for both.
 */
#include "engine/tracker/node/TrackerNode.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

#include "engine/app/PluginIds.h"
#include "engine/app/AppInstance.h"
#include "engine/base/threading/MainThread.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/overlay/TrackerMagnifier.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

EffectInstancePtr TrackerNode::BuildEffect(const NodePtr& node) {
    return std::make_shared<TrackerNode>(node);
}

// The parameter holder is allocated here but filled in initializeKnobs, so _knobs can be
// dereferenced from the start; until then its weak references lock to null.
TrackerNode::TrackerNode(const NodePtr& node)
    : NodeGroup(node, {kPluginIdTracker, "Tracker", std::string(), kPluginGroupTransform}),
      _knobs(std::make_unique<TrackerNodeKnobs>()) {}

TrackerNode::~TrackerNode() {
    // The magnifier's textures live in the viewer's OpenGL context, which only the node can still reach.
    if (const auto* interact = dynamic_cast<const TrackerNodeInteract*>(_interact.get())) {
        // Both casts give null when initializeKnobs made no interaction or the magnifier is of
        // another type, and nothing is released then.
        if (auto* magnifier = dynamic_cast<TrackerMagnifier*>(interact->magnifier())) {
            magnifier->releaseGLObjects(getCurrentViewportForOverlays());
        }
    }
}

std::string TrackerNode::getPluginDescription() const {
    // The commas decide the lines: neighbouring literals without a comma between them are joined
    // by the compiler into one entry. Dropping a comma would silently merge two lines of the text.
    static const char* const lines[] = {
        "Track one or more 2D point(s).",
        "",
        "Goal",
        "----",
        "",
        "Track one or more 2D point and use them to either make another object/image match-move their motion or to "
        "stabilize the input image.",
        "",
        "Tracking",
        "--------",
        "",
        "* Connect a Tracker node to the image containing the item you need to track",
        "* Place tracking markers with CTRL+ALT+Click on the Viewer or by clicking the **+** button below the track "
        "table in the settings panel",
        "* Setup the motion model to match the motion type of the item you need to track. By default the tracker will "
        "only assume the item is underoing a translation. Other motion models can be used for complex tracks but may "
        "be slower.",
        "* Select in the settings panel or on the Viewer the markers you want to track and then start tracking with "
        "the player buttons on the top of the Viewer.",
        "* If a track is getting lost or fails at some point, you may refine it by moving the marker at its correct "
        "position, this will force a new keyframe on the pattern which will be visible in the Viewer and on the "
        "timeline.",
        "",
        "Using the tracks data",
        "---------------------",
        "",
        "You can either use the Tracker node itself to use the track data or you may export it to another node.",
        "",
        "Using the Transform within the Tracker node",
        "-------------------------------------------",
        "",
        "Go to the Transform tab in the settings panel, and set the Transform Type to the operation you want to "
        "achieve. During tracking, the Transform Type should always been set to None if you want to correctly see the "
        "tracks on the Viewer.",
        "",
        "You will notice that the transform parameters will be set automatically when the tracking is finished. "
        "Depending on the Transform Type, the values will be computed either to match-move the motion of the tracked "
        "points or to stabilize the image.",
        "",
        "Exporting the tracking data",
        "---------------------------",
        "",
        "You may export the tracking data either to a CornerPin node or to a Transform node. The CornerPin node "
        "performs a warp that may be more stable than a Transform node when using 4 or more tracks: it retains more "
        "information than the Transform node.",
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        // The break goes before every entry except the first, so three entries give two breaks and
        // the text does not end with one.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

void TrackerNode::getPluginShortcuts(std::list<PluginActionShortcut>* shortcuts) const {
    appendTrackerShortcuts(shortcuts);
}

// Builds the parameters first and the interaction after them. When the node holds no context yet,
// it returns with nothing made, and the overlay methods then report events as not handled.
void TrackerNode::initializeKnobs() {
    const NodePtr node = getNode();
    const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    if (!context) return;
    _knobs->create(*this, *context);
    const auto interact = std::make_shared<TrackerNodeInteract>(*this);
    // The magnifier is created from an existing interaction, so it cannot be passed to that
    // object's constructor. The member is assigned last, so that other methods find either no
    // interaction or one that already has its magnifier.
    interact->setMagnifier(TrackerMagnifier::create(*interact));
    _interact = interact;
}

// The context is made for the node that owns this effect. initializeKnobs later reads it back from
// that node rather than from a member here.
std::shared_ptr<TrackerContextI> TrackerNode::createTrackerContext() {
    return TrackerContext::create(getNode());
}

namespace {

// Tells whether the changed parameter is the one a weak reference points at. The test on k keeps
// an expired reference from matching a null knob, since both would compare as null pointers.
template <typename K>
bool is(const std::weak_ptr<K>& ref, const KnobI* knob) {
    const std::shared_ptr<K> k = ref.lock();
    return k && k.get() == knob;
}

// Reads a parameter through its weak reference. An expired one gives the value-initialized result
// of its type: false for a button, 0 for a number.
template <typename K>
auto currentValue(const std::weak_ptr<K>& ref) {
    const std::shared_ptr<K> k = ref.lock();
    return k ? k->getValue() : decltype(k->getValue()){};
}

}  // namespace

// Tries the handlers in order, and the first match ends the call. The range dialog, select-all and
// removal are tested before the interaction and act whatever the reason for the change; what
// matches nothing falls through to the context. The result says whether the change was handled.
bool TrackerNode::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                              bool originatedFromMainThread) {
    const NodePtr node = getNode();
    const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    if (!context) return false;
    // Comes before any handler, so that the context has dealt with its parameters before one of
    // them is acted on. It runs again on each change, so the context's method must bear repeated
    // calls.
    context->onKnobsLoaded();

    const TrackerNodeKnobs& k = *_knobs;
    // The result is false when the dialog's values are refused, and the dialog then stays open.
    if (is(k.okButton, knob)) return trackFromRangeDialog(context);
    if (is(k.cancelButton, knob)) {
        closeRangeDialog();
        return true;
    }
    if (is(k.selectAllMenuAction, knob)) {
        context->selectAll(TrackerContext::eTrackSelectionReasonInternal);
        return true;
    }
    if (is(k.removeTracks, knob)) {
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        // The removal goes through an undo command that is given the selected tracks and the
        // context. An empty selection pushes no command, which keeps an empty step out of the undo
        // history, but the press still counts as handled.
        if (!selected.empty()) pushUndoCommand(std::make_shared<RemoveTracksCommand>(selected, context));
        return true;
    }

    // The buttons of the tool bar and the keys act on a user's press only: the node's own changes of them, such as
    // the interaction checking trackFW when a run starts, go to the context.
    if (TrackerNodeInteractI* interact = _interact.get()) {
        if (reason == eValueChangedReasonUserEdited) {
            // The two arrays are matched by index: top is (0, 1), right (1, 0), left (-1, 0) and
            // bottom (0, -1). Reordering one without the other would send a key in the wrong
            // direction.
            const std::pair<int, int> nudges[] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
            const std::weak_ptr<KnobButton>* nudgeKnobs[] = {&k.nudgeTopAction, &k.nudgeRightAction,
                                                             &k.nudgeLeftAction, &k.nudgeBottomAction};
            for (int i = 0; i < 4; ++i) {
                // Unlike the buttons below, which report true once pressed, a nudge returns the
                // interaction's own answer.
                if (is(*nudgeKnobs[i], knob)) return interact->nudgeSelectedTracks(nudges[i].first, nudges[i].second);
            }
            using Handler = void (TrackerNodeInteractI::*)();
            // Pairs each button with the member function to call. The entries hold the addresses
            // of the references in _knobs, so nothing is locked until is() tests them. A new
            // button without arguments needs just a row here.
            const std::pair<const std::weak_ptr<KnobButton>*, Handler> presses[] = {
                {&k.stopTracking, &TrackerNodeInteractI::onStopButtonClicked},
                {&k.trackBW, &TrackerNodeInteractI::onTrackBwClicked},
                {&k.trackPrevious, &TrackerNodeInteractI::onTrackPrevClicked},
                {&k.trackFW, &TrackerNodeInteractI::onTrackFwClicked},
                {&k.trackNext, &TrackerNodeInteractI::onTrackNextClicked},
                {&k.trackRange, &TrackerNodeInteractI::onTrackRangeClicked},
                {&k.trackAllKeys, &TrackerNodeInteractI::onTrackAllKeyframesClicked},
                {&k.trackCurrentKey, &TrackerNodeInteractI::onTrackCurrentKeyframeClicked},
                {&k.clearAnimation, &TrackerNodeInteractI::onClearAllAnimationClicked},
                {&k.clearAnimationBw, &TrackerNodeInteractI::onClearBwAnimationClicked},
                {&k.clearAnimationFw, &TrackerNodeInteractI::onClearFwAnimationClicked},
            };
            for (const auto& [ref, handler] : presses) {
                if (is(*ref, knob)) {
                    (interact->*handler)();
                    return true;
                }
            }
            // This button and the next pass their current value to the handler, so they do not fit
            // the tables, whose handlers take no argument.
            if (is(k.refreshViewer, knob)) {
                interact->onUpdateViewerClicked(currentValue(k.refreshViewer));
                return true;
            }
            if (is(k.centerViewer, knob)) {
                interact->onCenterViewerButtonClicked(currentValue(k.centerViewer));
                return true;
            }
            // The same scheme as the table above, for the pattern keys and the resets.
            const std::pair<const std::weak_ptr<KnobButton>*, Handler> keyPresses[] = {
                {&k.setPatternKey, &TrackerNodeInteractI::onSetKeyframeButtonClicked},
                {&k.removePatternKey, &TrackerNodeInteractI::onRemoveKeyframeButtonClicked},
                {&k.resetTrackOffset, &TrackerNodeInteractI::onResetOffsetButtonClicked},
                {&k.resetTrack, &TrackerNodeInteractI::onResetTrackButtonClicked},
            };
            for (const auto& [ref, handler] : keyPresses) {
                if (is(*ref, knob)) {
                    (interact->*handler)();
                    return true;
                }
            }
        }
        // Stands outside the test for a user's edit, so a change of this button for another reason
        // reaches the interaction as well.
        if (is(k.addTrack, knob)) {
            interact->onAddTrackClicked(currentValue(k.addTrack));
            return true;
        }
    }
    // Gets the parameters not matched above, and also the tool bar buttons when their change did
    // not come from the user.
    return context->knobChanged(knob, reason, view, time, originatedFromMainThread);
}

// Turns the dialog's inclusive range into a start and an excluded end. First 1, last 10 and step 1
// give 1 and 11; the same frames with step -1 give 10 and 0. On false, start and end are left
// untouched, so the caller must not use them.
bool TrackerNode::trackRangeFromDialog(std::int64_t first, std::int64_t last, std::int64_t step, int* start,
                                       int* end) {
    // The smallest int is a value that was never given: nothing is tracked then.
    if (step == 0 || first == INT_MIN || last == INT_MIN || step == INT_MIN) return false;
    // The frames between First and Last, both included, the end excluded. A negative step runs from the larger down
    // to the smaller, in whichever order they were given.
    std::int64_t from = first;
    // The arithmetic is in 64 bits because a last frame of INT_MAX plus one would overflow an int.
    std::int64_t to = last + 1;
    if (step < 0) {
        from = std::max(first, last);
        to = std::min(first, last) - 1;
    }
    // With a positive step the order counts: first 10 and last 1 give from 10 and to 2, which is
    // refused. A single frame passes, as first 5 and last 5 give 5 and 6. With a negative step,
    // from is at least one above to, whatever the order given.
    if ((step > 0 && from >= to) || (step < 0 && from <= to)) return false;
    // An end past the int range loses the frame at that end of the range.
    *start = static_cast<int>(from);
    *end = static_cast<int>(std::clamp<std::int64_t>(to, INT_MIN, INT_MAX));
    return true;
}

// Starts a run over the dialog's range and closes the dialog. When the values are refused it
// returns false before closing, so the user can correct them.
bool TrackerNode::trackFromRangeDialog(const TrackerContextPtr& context) {
    const TrackerNodeKnobs& k = *_knobs;
    const std::int64_t first = currentValue(k.firstFrame);
    const std::int64_t last = currentValue(k.lastFrame);
    const std::int64_t step = currentValue(k.frameStep);
    // A run still going is stopped before the values are checked, so a refused range ends it too.
    if (context->isCurrentlyTracking()) context->abortTracking();
    // Tested here, ahead of trackRangeFromDialog, so that the user is told why. The other refusals
    // return without a message.
    if (step == 0) {
        message(eMessageTypeError, QCoreApplication::translate("TrackerNode", "The Step cannot be 0").toStdString());
        return false;
    }
    int start = 0;
    int end = 0;
    if (!trackRangeFromDialog(first, last, step, &start, &end)) return false;
    context->trackSelectedMarkers(start, end, static_cast<int>(step), getCurrentViewportForOverlays());
    closeRangeDialog();
    return true;
}

// Shared by the cancel button and a successful start. It does nothing if the group no longer
// exists.
void TrackerNode::closeRangeDialog() {
    if (const KnobGroupPtr dialog = _knobs->trackRangeDialog.lock()) dialog->setValue(false, ViewSpec::all(), 0);
}

// The base class evaluates first, and the texture is refreshed after it.
void TrackerNode::evaluate(bool isSignificant, bool refreshMetadata) {
    NodeGroup::evaluate(isSignificant, refreshMetadata);
    if (_interact) _interact->refreshSelectedMarkerTexture();
}

void TrackerNode::onNodeHashChanged(std::uint64_t hash) {
    NodeGroup::onNodeHashChanged(hash);
    // Off the main thread, or with no application object to post to, the refresh is skipped rather
    // than queued.
    if (!_interact || !isMainThread() || !QCoreApplication::instance()) return;
    // Once the edit that moved the hash is through: the node upstream may still be setting what goes with it (a
    // reader's frame range after its file), and a picture asked for now would show it half done.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [interact = std::weak_ptr<TrackerNodeInteractI>(_interact)] {
            if (const auto alive = interact.lock()) alive->refreshSelectedMarkerTexture();
        },
        Qt::QueuedConnection);
}

// Refreshes the magnified picture for the new time, but not while it is hidden, during playback or
// in draft rendering, when the time can change often and each refresh would cost a picture.
void TrackerNode::refreshExtraStateAfterTimeChanged(bool isPlayback, double /*time*/) {
    if (!_interact || !_interact->isMagWindowVisible() || isPlayback) return;
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    if (app && app->isDraftRenderEnabled()) return;
    _interact->refreshSelectedMarkerTexture();
}

void TrackerNode::onInputChanged(int inputNb) {
    NodeGroup::onInputChanged(inputNb);
    const NodePtr node = getNode();
    // The context learns of the new input before the texture is asked for, so the refresh comes
    // after it has reacted.
    if (const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr) context->inputChanged(inputNb);
    if (_interact) _interact->refreshSelectedMarkerTexture();
}

// Once the parameters have loaded, the context is told first and then given the state of two
// buttons. Their handlers in knobChanged run for a user's edit, which a load is not, so the values
// are handed over here.
void TrackerNode::onKnobsLoaded() {
    NodeGroup::onKnobsLoaded();
    const NodePtr node = getNode();
    const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    if (!context) return;
    context->onKnobsLoaded();
    if (const KnobButtonPtr refresh = _knobs->refreshViewer.lock()) context->setUpdateViewer(refresh->getValue());
    if (const KnobButtonPtr center = _knobs->centerViewer.lock()) context->setCenterOnTrack(center->getValue());
}

void TrackerNode::onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) {
    NodeGroup::onEffectCreated(mayCreateFileDialog, args);
    const NodePtr node = getNode();
    // Makes the same call to the context as onKnobsLoaded does, at the end of the effect's
    // creation.
    if (const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr) context->onKnobsLoaded();
}

void TrackerNode::onInteractViewportSelectionCleared() {
    if (_interact) _interact->onInteractViewportSelectionCleared();
}

void TrackerNode::onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) {
    if (_interact) _interact->onInteractViewportSelectionUpdated(rectangle, onRelease);
}

void TrackerNode::drawOverlay(double time, const RenderScale& scale, ViewIdx view) {
    if (_interact) _interact->drawOverlay(time, scale, view);
}

// This and the overlay handlers below return false when there is no interaction, which leaves the
// event unhandled; otherwise the interaction's answer is passed on.
bool TrackerNode::onOverlayPenDown(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                   const QPointF& pos, double pressure, double timestamp, PenType pen) {
    return _interact && _interact->onOverlayPenDown(time, scale, view, viewportPos, pos, pressure, timestamp, pen);
}

bool TrackerNode::onOverlayPenDoubleClicked(double time, const RenderScale& scale, ViewIdx view,
                                            const QPointF& viewportPos, const QPointF& pos) {
    return _interact && _interact->onOverlayPenDoubleClicked(time, scale, view, viewportPos, pos);
}

bool TrackerNode::onOverlayPenMotion(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                     const QPointF& pos, double pressure, double timestamp) {
    return _interact && _interact->onOverlayPenMotion(time, scale, view, viewportPos, pos, pressure, timestamp);
}

bool TrackerNode::onOverlayPenUp(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                 const QPointF& pos, double pressure, double timestamp) {
    return _interact && _interact->onOverlayPenUp(time, scale, view, viewportPos, pos, pressure, timestamp);
}

bool TrackerNode::onOverlayKeyDown(double time, const RenderScale& scale, ViewIdx view, Key key,
                                   KeyboardModifiers modifiers) {
    return _interact && _interact->onOverlayKeyDown(time, scale, view, key, modifiers);
}

bool TrackerNode::onOverlayKeyUp(double time, const RenderScale& scale, ViewIdx view, Key key,
                                 KeyboardModifiers modifiers) {
    return _interact && _interact->onOverlayKeyUp(time, scale, view, key, modifiers);
}

bool TrackerNode::onOverlayKeyRepeat(double time, const RenderScale& scale, ViewIdx view, Key key,
                                     KeyboardModifiers modifiers) {
    return _interact && _interact->onOverlayKeyRepeat(time, scale, view, key, modifiers);
}

bool TrackerNode::onOverlayFocusGained(double time, const RenderScale& scale, ViewIdx view) {
    return _interact && _interact->onOverlayFocusGained(time, scale, view);
}

bool TrackerNode::onOverlayFocusLost(double time, const RenderScale& scale, ViewIdx view) {
    return _interact && _interact->onOverlayFocusLost(time, scale, view);
}

}  // namespace Ombrix
