// The track buttons: add, remove, select all, reset and average, and the refresh of a track's marks when the context
// copies another track into it.

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "gui/tracker/TrackerPanelPrivate.h"

namespace Ombrix {

void pushTrackCommand(const TrackerContextPtr& context, UndoCommand* command) {
    const NodePtr node = context ? context->getNode() : NodePtr();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    if (effect) {
        effect->pushUndoCommand(command);
    } else {
        delete command;
    }
}

namespace {

constexpr auto kInternal = TrackerContext::eTrackSelectionReasonInternal;

/// The longest range of frames that "Average" keys frame by frame: over an hour of footage at 24 frames a second.
constexpr double kMaxAveragedFrames = 100000;

}  // namespace

TrackMarkerPtr TrackerPanel::makeTrackInternal() {
    const TrackerContextPtr context = getContext();
    if (!context) return nullptr;
    const TrackMarkerPtr track = context->createMarker();
    if (track) pushTrackCommand(context, new AddTrackCommand(track, context));
    return track;
}

void TrackerPanel::onAddButtonClicked() {
    makeTrackInternal();
}

void TrackerPanel::onRemoveButtonClicked() {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    if (selected.empty()) return;
    pushTrackCommand(context, new RemoveTracksCommand(selected, context));
}

void TrackerPanel::onSelectAllButtonClicked() {
    if (const TrackerContextPtr context = getContext()) context->selectAll(kInternal);
}

void TrackerPanel::onResetButtonClicked() {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    if (selected.empty()) return;
    const std::string label = QCoreApplication::translate("TrackerPanel", "Reset Track(s)").toStdString();
    pushTrackCommand(context, new ResetTracksCommand(selected, context, label));
}

void TrackerPanel::onAverageButtonClicked() {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    if (selected.empty()) {
        Dialogs::warningDialog(QCoreApplication::translate("TrackerPanel", "Average").toStdString(),
                               QCoreApplication::translate("TrackerPanel", "No tracks selected").toStdString());
        return;
    }
    const TrackMarkerPtr average = makeTrackInternal();
    const KnobDoublePtr averageCenter = average ? average->getCenterKnob() : KnobDoublePtr();
    if (!averageCenter) return;

    // The range runs from the first to the last key of the selected centres' x curves; the y keys do not widen it.
    double first = 2147483647.0, last = -2147483648.0;
    for (const TrackMarkerPtr& track : selected) {
        const KnobDoublePtr center = track->getCenterKnob();
        const CurvePtr curve = center ? center->getCurve(ViewSpec(0), 0) : CurvePtr();
        if (!curve) continue;
        const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
        if (keys.empty()) continue;
        first = std::min(first, keys.begin()->getTime());
        last = std::max(last, keys.rbegin()->getTime());
    }
    const double count = double(selected.size());
    if (first > last) {
        // No centre is animated: the new track stands at the mean of their positions.
        for (int dimension = 0; dimension < 2; ++dimension) {
            double sum = 0;
            for (const TrackMarkerPtr& track : selected) {
                if (const KnobDoublePtr center = track->getCenterKnob()) {
                    sum += center->getValue(dimension, ViewSpec::current(), true) / count;
                }
            }
            averageCenter->setValue(sum, ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited, nullptr);
        }
        return;
    }
    // Every frame of the range gets a key, the fraction of the first key kept. A range longer than any shot (keys a
    // script set far apart) would take as long as its span and fill the memory: the new track is then keyed where
    // the selected ones are, inside the range.
    std::vector<double> times;
    if (last - first < kMaxAveragedFrames) {
        for (long i = 0; first + double(i) <= last; ++i) times.push_back(first + double(i));
    } else {
        std::set<double> keyed;
        for (const TrackMarkerPtr& track : selected) {
            const KnobDoublePtr center = track->getCenterKnob();
            for (int dimension = 0; center && dimension < 2; ++dimension) {
                const CurvePtr curve = center->getCurve(ViewSpec(0), dimension);
                if (!curve) continue;
                for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                    if (key.getTime() >= first && key.getTime() <= last) keyed.insert(key.getTime());
                }
            }
        }
        times.assign(keyed.begin(), keyed.end());
    }
    // The curves are built apart and put in place whole: key by key, each key would be announced and shown on its
    // own, which grows with the number of keys already there.
    // Each value is divided before it is added: the sum of positions near the largest number would overflow where
    // their mean does not.
    Curve xs, ys;
    for (const double t : times) {
        double x = 0, y = 0;
        for (const TrackMarkerPtr& track : selected) {
            const KnobDoublePtr center = track->getCenterKnob();
            if (!center) continue;
            x += center->getValueAtTime(t, 0, ViewSpec::current(), true) / count;
            y += center->getValueAtTime(t, 1, ViewSpec::current(), true) / count;
        }
        if (std::isfinite(x)) xs.addKeyFrame(KeyFrame(t, x));
        if (std::isfinite(y)) ys.addKeyFrame(KeyFrame(t, y));
    }
    const ScopedChanges changes(averageCenter->getHolder());
    averageCenter->cloneCurve(ViewSpec::all(), 0, xs);
    averageCenter->cloneCurve(ViewSpec::all(), 1, ys);
}

void TrackerPanel::onItemRightClicked(TableItem* /*item*/) {}

void TrackerPanel::onTrackAboutToClone(const TrackMarkerPtr& /*marker*/) {
    // The marks follow once the copy is done, from the keys the track has then.
}

void TrackerPanel::onTrackCloned(const TrackMarkerPtr& marker) {
    _imp->refreshTrackKeys(marker);
    _imp->refreshInfoBarIfSelected(marker);
}

}  // namespace Ombrix
