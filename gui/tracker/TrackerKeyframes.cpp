// The keyframe bar of the selected tracks' pattern keys, its buttons, and the keyframe and time signals that keep
// the bar, the marks on the time line and the cells up to date.

#include <QCoreApplication>
#include <cmath>
#include <iterator>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "gui/tracker/TrackerPanelPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

KeyframeBarState keyframeBarState(const std::set<int>& keys, int time) {
    if (keys.empty()) return {1., 0};
    if (time > *keys.rbegin()) return {double(keys.size()), 1};
    const auto at = keys.lower_bound(time);
    const int position = int(std::distance(keys.begin(), at)) + 1;
    if (*at == time) return {double(position), 2};
    if (at == keys.begin()) return {1., 1};
    const int next = *at;
    const int previous = *std::prev(at);
    // `previous` is key number position - 1. The differences are taken in floating point: between keys at the ends
    // of the frames they do not fit an int.
    return {position - 1 + (double(time) - double(previous)) / (double(next) - double(previous)), 1};
}

void TrackerPanelPrivate::updateTrackKeysInfoBar(int time) {
    std::list<TrackMarkerPtr> selected;
    if (const TrackerContextPtr c = context.lock()) c->getSelectedMarkers(&selected);
    std::set<int> keys;
    for (const TrackMarkerPtr& track : selected) {
        std::set<int> own;
        track->getUserKeyframes(&own);
        keys.insert(own.begin(), own.end());
    }
    prevKeyframeButton->setEnabled(!keys.empty());
    nextKeyframeButton->setEnabled(!keys.empty());
    addKeyframeButton->setEnabled(!selected.empty());
    removeKeyframeButton->setEnabled(!selected.empty());
    clearAnimationButton->setEnabled(!selected.empty());
    keyframeCountSpinBox->setValue(int(keys.size()));
    const KeyframeBarState state = keyframeBarState(keys, time);
    // Between two keys the box shows two decimals: all the digits of a long fraction would widen it past the
    // buttons beside it. A position just short of a key stays short of its number, one just past a key stays past
    // it: between two keys only the keys themselves show their numbers.
    double shown = std::round(state.position * 100.) / 100.;
    if (state.look == 1 && shown > state.position && shown == std::ceil(state.position)) shown -= 0.01;
    if (state.look == 1 && shown < state.position && shown == std::floor(state.position)) shown += 0.01;
    currentKeyframeSpinBox->setValue(shown);
    currentKeyframeSpinBox->setAnimation(state.look);
}

void TrackerPanelPrivate::refreshInfoBarIfSelected(const TrackMarkerPtr& track) {
    const TrackerContextPtr c = context.lock();
    if (c && track && c->isMarkerSelected(track)) updateTrackKeysInfoBar(currentFrame());
}

// Keyframe signals: what the panel marks for the track follows its keys, and the bar follows the time line's frame.

void TrackerPanel::onTrackKeyframeSet(const TrackMarkerPtr& marker, int key) {
    _imp->refreshTrackKeysAt(marker, key, true);
    _imp->refreshInfoBarIfSelected(marker);
}

void TrackerPanel::onTrackKeyframeRemoved(const TrackMarkerPtr& marker, int key) {
    _imp->refreshTrackKeysAt(marker, key, true);
    _imp->refreshInfoBarIfSelected(marker);
}

void TrackerPanel::onTrackAllKeyframesRemoved(const TrackMarkerPtr& marker) {
    _imp->refreshTrackKeys(marker);
    _imp->refreshInfoBarIfSelected(marker);
}

void TrackerPanel::onKeyframeSetOnTrackCenter(const TrackMarkerPtr& marker, int key) {
    _imp->refreshTrackKeysAt(marker, key, false);
}

void TrackerPanel::onKeyframeRemovedOnTrackCenter(const TrackMarkerPtr& marker, int key) {
    _imp->refreshTrackKeysAt(marker, key, false);
}

void TrackerPanel::onMultipleKeysRemovedOnTrackCenter(const TrackMarkerPtr& marker, const std::list<double>& /*keys*/) {
    _imp->refreshTrackKeys(marker);
}

void TrackerPanel::onAllKeyframesRemovedOnTrackCenter(const TrackMarkerPtr& marker) {
    _imp->refreshTrackKeys(marker);
}

void TrackerPanel::onMultipleKeyframesSetOnTrackCenter(const TrackMarkerPtr& marker,
                                                       const std::list<double>& /*keys*/) {
    _imp->refreshTrackKeys(marker);
}

// The buttons.

namespace {

/// The tracker moves the time line to the key as a playback step does; the window then catches up as after a seek.
template <typename Jump>
void jumpToPatternKey(TrackerPanelPrivate& imp, const TrackerContextPtr& context, const Jump& jump) {
    const AppInstancePtr app = imp.app();
    if (!context || !app) return;
    const int before = imp.currentFrame();
    jump(*context, before);
    if (imp.currentFrame() != before) app->catchUpAfterKeyframeJump();
}

}  // namespace

void TrackerPanel::onGoToPrevKeyframeButtonClicked() {
    jumpToPatternKey(*_imp, getContext(), [](TrackerContext& c, int time) { c.goToPreviousKeyFrame(time); });
}

void TrackerPanel::onGoToNextKeyframeButtonClicked() {
    jumpToPatternKey(*_imp, getContext(), [](TrackerContext& c, int time) { c.goToNextKeyFrame(time); });
}

namespace {

/// Edits the pattern keys of every selected track, as one undo step.
template <typename Edit>
void editSelectedTracks(const TrackerContextPtr& context, const char* label, const Edit& edit) {
    if (!context) return;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    const std::shared_ptr<PatternKeysCommand> command = PatternKeysCommand::editTracks(
        selected, QCoreApplication::translate("TrackerPanel", label).toStdString(), edit);
    const NodePtr node = command ? context->getNode() : NodePtr();
    if (node) node->pushUndoCommand(command);
}

}  // namespace

void TrackerPanel::onAddKeyframeButtonClicked() {
    if (!_imp->app()) return;
    const int frame = _imp->currentFrame();
    editSelectedTracks(getContext(), QT_TRANSLATE_NOOP("TrackerPanel", "Add Pattern Keyframe"),
                       [frame](TrackMarker& track) { track.setUserKeyframe(frame); });
}

void TrackerPanel::onRemoveKeyframeButtonClicked() {
    if (!_imp->app()) return;
    const int frame = _imp->currentFrame();
    editSelectedTracks(getContext(), QT_TRANSLATE_NOOP("TrackerPanel", "Remove Pattern Keyframe"),
                       [frame](TrackMarker& track) { track.removeUserKeyframe(frame); });
}

void TrackerPanel::onRemoveAnimationButtonClicked() {
    if (!_imp->app()) return;
    editSelectedTracks(getContext(), QT_TRANSLATE_NOOP("TrackerPanel", "Remove Pattern Animation"),
                       [](TrackMarker& track) { track.removeAllUserKeyframes(); });
}

void TrackerPanel::onTimeChanged(SequenceTime time, int reason) {
    _imp->updateTrackKeysInfoBar(time);
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    for (const TrackMarkerPtr& track : tracks) track->refreshAfterTimeChange(reason == 1, time);
    // A track that is being tracked keeps its value changes to itself until the run ends, while the time line
    // follows the tracked frames: the cells read the values of the new frame themselves.
    _imp->showValuesAt(time);
}

}  // namespace Ombrix
