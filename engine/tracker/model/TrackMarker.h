#pragma once

#include <QObject>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix {

class TrackerContext;
struct TrackSerialization;

/// One feature that a tracker follows: a centre tracked from frame to frame, the pattern quad around it that is
/// matched between frames, the search window in which the pattern is looked for, the motion model, the error of each
/// tracked frame and whether the track takes part in the tracker's result. All of it lives in the track's parameters,
/// in the canonical coordinates of the tracker's input; the pattern and search corners are relative to the centre
/// plus the offset.
///
/// A track reaches the rest of the program only through its tracker context, whose signals announce its changes. It
/// is always made by `create` and held by shared pointers; its context holds it while it is in the track list, undo
/// commands may hold it after. It lives on the main thread, where it is made, named, loaded and saved; a tracking run
/// reads it and writes its keyframes from other threads.
class TrackMarker : public NamedKnobHolder, public std::enable_shared_from_this<TrackMarker> {
    Q_OBJECT

public:
    /// Makes a track of that context, without parameters; KnobHolder::initializeKnobsPublic() makes them.
    static TrackMarkerPtr create(const TrackerContextPtr& context);
    ~TrackMarker() override;

    /// Null once the context is gone.
    TrackerContextPtr getContext() const;

    // Parameters; null before they are made. No lock.

    KnobDoublePtr getSearchWindowBottomLeftKnob() const { return _searchWndBtmLeft.lock(); }
    KnobDoublePtr getSearchWindowTopRightKnob() const { return _searchWndTopRight.lock(); }
    KnobDoublePtr getPatternTopLeftKnob() const { return _patternTopLeft.lock(); }
    KnobDoublePtr getPatternTopRightKnob() const { return _patternTopRight.lock(); }
    KnobDoublePtr getPatternBtmRightKnob() const { return _patternBtmRight.lock(); }
    KnobDoublePtr getPatternBtmLeftKnob() const { return _patternBtmLeft.lock(); }
    KnobDoublePtr getCenterKnob() const { return _centerPoint.lock(); }
    KnobDoublePtr getOffsetKnob() const { return _offset.lock(); }
    KnobDoublePtr getErrorKnob() const { return _errorValue.lock(); }
    /// An index into the six motion models of TrackerContext::getMotionModelsAndHelps(true, ...).
    KnobChoicePtr getMotionModelKnob() const { return _motionModel.lock(); }
    KnobBoolPtr getEnabledKnob() const { return _enabled.lock(); }

    // Names

    /// Stores the script-friendly form of `name`, unless it is empty, unchanged, or the name of another track of the
    /// context; then renames the track's script attribute. True when the name changed. The label stays.
    bool setScriptName(const std::string& name);
    /// Any thread.
    std::string getScriptName_mt_safe() const override;
    /// The script name of the tracker node, under which links to the track's parameters are saved.
    std::string getTrackerScriptName() const override;
    void setLabel(const std::string& label);
    std::string getLabel() const;

    // Enabled state and the panel's edits

    /// The track's own `enabled` at `time`. Any thread.
    bool isEnabled(double time) const;
    /// Keys `enabled` at `time`. Any thread.
    void setEnabledAtTime(double time, bool enabled);
    AnimationLevelEnum getEnabledNessAnimationLevel() const;
    /// An edit of this track's box in the tracker panel, keyed at the current time when `enabled` is animated; then
    /// the transform is solved again when the tracker solves automatically. `time` is not used.
    void setEnabledFromGui(double time, bool enabled);
    void setMotionModelFromGui(int index);

    /// Puts the centre in the middle of the tracker's input at the current frame; (0, 0) when the input has no
    /// region; unchanged without input.
    void resetCenter();

    /// The pixels of the tracker's input that the search window covers at `time`; empty without input. Main thread.
    RectI getMarkerImageRoI(int time) const;
    /// Renders `roi` of the tracker's input at `time`, full scale; the image is null on any failure. Any thread.
    std::pair<ImagePtr, RectI> getMarkerImage(int time, const RectI& roi) const;

    // User keyframes: the frames at which the user placed the track. Any thread.

    bool isUserKeyframe(int time) const;
    /// The greatest user keyframe below `time`, or INT_MIN.
    int getPreviousKeyframe(int time) const;
    /// The smallest user keyframe above `time`, or INT_MAX.
    int getNextKeyframe(int time) const;
    void getUserKeyframes(std::set<int>* keyframes) const;
    /// Announced through the context even when the frame was a keyframe already.
    void setUserKeyframe(int time);
    /// Announced only when the frame was a keyframe.
    void removeUserKeyframe(int time);
    /// Announced even when there was none.
    void removeAllUserKeyframes();

    /// The frame that a tracking step into `time` matches against: the nearest user keyframe, the later one at equal
    /// distance; without user keyframes, the frame the step comes from (`time - frameStep`). Any thread.
    int getReferenceFrame(int time, int frameStep) const;
    /// Adds the times of the centre's x keyframes.
    void getCenterKeyframes(std::set<double>* keyframes) const;
    /// Keys the centre and the four pattern corners at `time` with their values there.
    void setKeyFrameOnCenterAndPatternAtTime(int time);

    // Clearing: tracking results go, keyframes at user keyframes stay; pattern and search keys always stay.

    void clearAnimation();
    void clearAnimationBeforeTime(int time);
    void clearAnimationAfterTime(int time);
    void resetOffset();
    /// Back to the state before tracking, with the centre where it is now and no user keyframes.
    void resetTrack();

    // Tracking bracket. While one is open, centre and error value changes and new centre keyframes are not announced;
    // closing the outermost one announces the error and the centre once, then the new centre keyframes in one batch.
    // Any thread; brackets nest.

    void notifyTrackingStarted();
    void notifyTrackingEnded();
    bool isBeingTracked() const { return _trackingCounter > 0; }

    /// Tells the tracker node's effect of a link to or from one of the track's parameters.
    void onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave) override;

    /// Takes the parameters and the user keyframes of `other`, which may belong to another tracker; names and label
    /// stay. The context announces it with trackAboutToClone before and trackCloned after. Main thread.
    void clone(const TrackMarker& other);

    /// Restores label, script name, parameters and user keyframes (added to those present). Emits nothing and
    /// declares no script attribute.
    void load(const TrackSerialization& serialization);
    /// Fills a fresh record.
    void save(TrackSerialization* serialization) const;

    /// Whether the track is matched by a private pattern-matching node instead of the tracking library.
    virtual bool isPatternMatching() const { return false; }

    // A track's parameters live where its tracker node does: expressions see the node's surroundings.
    NodePtr getOwnerNode() const override;
    std::optional<ScriptLocation> getScriptLocation() const override;
    std::vector<std::string> getSiblingScriptNames() const override;
    /// A track has no change handler to run on the main thread, so tracking threads write keyframes without
    /// handing each one to it.
    bool canEndChangesOffMainThread() const override { return true; }

protected:
    /// A track is saved with the project: an edit of its parameters leaves the project with changes to save.
    void onSignificantEvaluateAboutToBeCalled(KnobI* knob) override;
    void onSavedStateEdited(KnobI* /*knob*/) override { markProjectChanged(); }

private:
    /// The project has changes to save, when the track belongs to a created node and the edit is made on the main
    /// thread; the keys a tracking run writes from its own thread are told when the run ends.
    void markProjectChanged() const;

Q_SIGNALS:
    void enabledChanged(int reason);

public Q_SLOTS:
    void onCenterKeyframeSet(double time, ViewSpec view, int dimension, int reason, bool added);
    void onCenterKeyframeRemoved(double time, ViewSpec view, int dimension, int reason);
    void onCenterMultipleKeysRemoved(std::list<double> times, ViewSpec view, int dimension, int reason);
    void onCenterKeyframeMoved(ViewSpec view, int dimension, double oldTime, double newTime);
    void onCenterKeyframesSet(std::list<double> keys, ViewSpec view, int dimension, int reason);
    void onCenterAnimationRemoved(ViewSpec view, int dimension);
    void onCenterKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onOffsetKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onErrorKnobValueChanged(ViewSpec view, int dimension, int reason);
    /// Connected to nothing: a track has no weight.
    void onWeightKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onMotionModelKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onSearchBtmLeftKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onSearchTopRightKnobValueChanged(ViewSpec view, int dimension, int reason);
    void onEnabledValueChanged(ViewSpec view, int dimension, int reason);

protected:
    explicit TrackMarker(const TrackerContextPtr& context);

    void initializeKnobs() override;

    template <typename Track>
    static std::shared_ptr<Track> make(const TrackerContextPtr& context) {
        struct MakeSharedEnabler : Track {
            explicit MakeSharedEnabler(const TrackerContextPtr& c) : Track(c) {}
        };
        return std::make_shared<MakeSharedEnabler>(context);
    }

private:
    friend class TrackerContext;

    /// Stores the name as it is; for the context, while the track's script attribute does not exist.
    void restoreScriptName(const std::string& name);

    enum class Clearing { All, Before, After };
    void clearCenterOffsetAndError(Clearing which, int time);
    /// Runs `emit` with the context and the track's own pointer, when the context still exists.
    template <typename Emit>
    void announce(const Emit& emit);
    /// While this track is selected, the tracker's per-track parameters show its enabled state and motion model.
    void showInPerTrackKnobs(int reason);
    void applyGuiEdit(KnobI& knob, double value);

    std::weak_ptr<TrackerContext> _context;
    KnobDoubleWPtr _searchWndBtmLeft;
    KnobDoubleWPtr _searchWndTopRight;
    KnobDoubleWPtr _patternTopLeft;
    KnobDoubleWPtr _patternTopRight;
    KnobDoubleWPtr _patternBtmRight;
    KnobDoubleWPtr _patternBtmLeft;
    KnobDoubleWPtr _centerPoint;
    KnobDoubleWPtr _offset;
    KnobDoubleWPtr _errorValue;
    KnobChoiceWPtr _motionModel;
    KnobBoolWPtr _enabled;

    /// Guards the user keyframes and the names.
    mutable std::mutex _markerMutex;
    std::set<int> _userKeys;
    std::string _scriptName;
    std::string _label;

    std::atomic<int> _trackingCounter{0};
    /// Centre keyframes made while a bracket is open, in the order they were made.
    std::mutex _pendingMutex;
    std::list<double> _pendingCenterKeys;
};

/// A track that a private node of the pattern-matching plug-in follows, for projects saved with such tracks. The
/// private node belongs to no graph; its input mirrors input 0 of the tracker, and its parameters follow the track's.
class TrackMarkerPM : public TrackMarker {
    Q_OBJECT

public:
    static TrackMarkerPtr create(const TrackerContextPtr& context);
    ~TrackMarkerPM() override;

    bool isPatternMatching() const override { return true; }

    /// One step into `frame` against `refFrame`: presses the private node's button for the direction and copies the
    /// centre keys it made into the track, and its score, divided by pattern area times channels, into the error.
    /// True when every dimension of the centre was keyed at `frame`. Any thread.
    bool trackMarker(bool forward, int refFrame, int frame);

    NodePtr getPrivateNode() const { return _trackerNode; }

public Q_SLOTS:
    void onTrackerNodeInputChanged(int inputNb);

protected:
    explicit TrackMarkerPM(const TrackerContextPtr& context);
    /// Throws std::runtime_error when the private node cannot be made.
    void initializeKnobs() override;

private:
    void mirrorTrackerInput();

    NodePtr _trackerNode;
    KnobButtonWPtr _trackPrevious;
    KnobButtonWPtr _trackNext;
    KnobDoubleWPtr _center;
    KnobDoubleWPtr _offset;
    KnobIntWPtr _refFrame;
    KnobChoiceWPtr _score;
    KnobDoubleWPtr _correlation;
    KnobDoubleWPtr _patternBtmLeft;
    KnobDoubleWPtr _patternTopRight;
    KnobDoubleWPtr _searchBtmLeft;
    KnobDoubleWPtr _searchTopRight;
    /// One step at a time: the private node's centre is unlinked during a step.
    std::mutex _stepMutex;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(Ombrix::TrackMarkerPtr)
