#pragma once

#include <QObject>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/ChoiceOption.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/node/NodeContexts.h"
#include "engine/serialization/KnobSerialization.h"

namespace Ombrix {

class TrackList;
class TrackSelection;
class TrackerParams;
class TrackScheduler;
class TrackSolveState;
class TrackerContextSerialization;

/// The two viewer settings of a tracking run, read at every frame and set from the tracker's viewer buttons. Any
/// thread.
class TrackerParamsProvider {
public:
    virtual ~TrackerParamsProvider() = default;

    void setCenterOnTrack(bool center);
    bool isCenterViewerOnTrack() const;
    void setUpdateViewer(bool update);
    bool isUpdateViewerWhileTracking() const;

private:
    mutable std::mutex _paramsMutex;
    bool _centerViewerOnTrack = false;
    bool _updateViewerWhileTracking = false;
};

/// The tracks of one tracker node, their selection, the tracker's own parameters and internal nodes, and its
/// tracking runs. Listeners (tracker panel, overlay, scripts) connect to the context's signals only; each signal that
/// concerns a track carries it.
///
/// Made with its node by `create`, owned by the node, which it holds weakly: once the node is gone the operations that
/// need it do nothing. Lock order: the track list's lock, then the selection's, then a track's own; none is held while
/// a signal is emitted or a script runs. Operations that change the list, the selection or script attributes run on
/// the main thread; the lookups may run on any thread.
class TrackerContext : public QObject,
                       public TrackerContextI,
                       public TrackerParamsProvider,
                       public std::enable_shared_from_this<TrackerContext> {
    Q_OBJECT

public:
    /// Who changed the selection; the int of the selection signals.
    enum TrackSelectionReason {
        eTrackSelectionReasonPanel = 0,
        eTrackSelectionReasonViewer = 1,
        eTrackSelectionReasonInternal = 2,
    };

    /// Makes the tracker's parameters on the node's effect and, when the effect is a group, its internal
    /// Source -> CornerPin -> Transform -> Output chain. Throws std::runtime_error when the transform or corner-pin
    /// plug-in is missing; nothing is left behind then.
    static TrackerContextPtr create(const NodePtr& node);
    ~TrackerContext() override;

    /// Null once the node is gone.
    NodePtr getNode() const;
    TrackerParams& params() const { return *_params; }

    /// Appends the motion models, "Perspective" last and only when asked.
    static void getMotionModelsAndHelps(bool addPerspective, std::vector<ChoiceOption>* models);

    // Tracks

    /// A new plain track, appended, named trackN (first free N from 1) and centred on the input.
    TrackMarkerPtr createMarker();
    /// These two take a track that is in no context's list, such as one that an undo brings back. A track whose script
    /// name is taken meanwhile is given a free one.
    void appendMarker(const TrackMarkerPtr& track);
    /// Before the track at `index`; at the end when `index` is past it.
    void insertMarker(const TrackMarkerPtr& track, int index);
    /// Drops the track from the list, its script attribute and the selection. The track object lives on.
    void removeMarker(const TrackMarkerPtr& track);
    /// -1 when absent. Any thread.
    int getMarkerIndex(const TrackMarkerPtr& track) const;
    /// The first track of that script name. A name that is no script name finds the track that the load renamed from
    /// it, else the one named with its script form ("a b" finds "a_b"). Any thread.
    TrackMarkerPtr getMarkerByName(const std::string& name) const;
    /// `base` followed by the first number from 1 that no track has.
    std::string generateUniqueTrackName(const std::string& base) const;
    /// With `loop` the list wraps around.
    TrackMarkerPtr getPrevMarker(const TrackMarkerPtr& track, bool loop) const;
    TrackMarkerPtr getNextMarker(const TrackMarkerPtr& track, bool loop) const;
    /// Replaces the content.
    void getAllMarkers(std::vector<TrackMarkerPtr>* tracks) const;
    /// Appends the tracks enabled at their current time.
    void getAllEnabledMarkers(std::vector<TrackMarkerPtr>* tracks) const;

    // Selection. An edit runs from beginEditSelection to the matching endEditSelection; a change made outside one is
    // an edit of its own. The outermost end announces the edit once. Selecting never changes a track: the per-track
    // parameters of the tracker show the track selected last, and an edit of them is applied to every selected track.

    void beginEditSelection(TrackSelectionReason reason);
    void endEditSelection(TrackSelectionReason reason);
    void addTrackToSelection(const TrackMarkerPtr& track, TrackSelectionReason reason);
    void addTracksToSelection(const std::list<TrackMarkerPtr>& tracks, TrackSelectionReason reason);
    void removeTrackFromSelection(const TrackMarkerPtr& track, TrackSelectionReason reason);
    void removeTracksFromSelection(const std::list<TrackMarkerPtr>& tracks, TrackSelectionReason reason);
    void clearSelection(TrackSelectionReason reason);
    /// Adds every track enabled at the current frame.
    void selectAll(TrackSelectionReason reason);
    /// In selection order. Any thread.
    void getSelectedMarkers(std::list<TrackMarkerPtr>* tracks) const;
    bool isMarkerSelected(const TrackMarkerPtr& track) const;

    // Navigation and input

    /// Seek to the nearest user keyframe of the selected tracks before, or after, `time`; nothing when there is none.
    void goToPreviousKeyFrame(int time);
    void goToNextKeyFrame(int time);
    /// Sets the four "from" points to the corners of the input's region at the current frame, or of the project's
    /// format without input.
    void setFromPointsToInputRod();
    /// The tracker node's input changed. Sets the "from" points the first time.
    void inputChanged(int inputNb);

    // Parameters

    KnobPagePtr getTrackingPageKnob() const;
    KnobIntPtr getDefaultMarkerPatternWinSizeKnob() const;
    KnobIntPtr getDefaultMarkerSearchWinSizeKnob() const;
    KnobChoicePtr getDefaultMotionModelKnob() const;
    /// The tracker has no correlation score parameter: always null.
    KnobChoicePtr getCorrelationScoreTypeKnob() const { return nullptr; }
    int getTransformReferenceFrame() const;
    /// After the node's parameters were loaded, and before the node handles one of its parameter changes.
    void onKnobsLoaded();
    /// The tracker's answer to a change of one of its parameters: true when it dealt with it.
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread);

    // Solving and export, defined with the solving code. The solve runs on the calling thread; without a GUI it has
    // written its results when it returns.

    void solveTransformParams();
    /// Solves when the tracker solves automatically, else marks the transform out of date.
    void solveTransformParamsIfAutomatic();
    void exportTrackDataFromExportOptions();
    /// Where the solving code keeps the state of the running solve; null until it makes one.
    std::shared_ptr<TrackSolveState>& solveState() { return _solveState; }

    // Tracking runs

    /// Tracks the selected tracks enabled at the current frame.
    void trackSelectedMarkers(int start, int end, int frameStep, OverlaySupport* overlay);
    /// Tracks from `start` by `frameStep` up to, not including, `end`, on the tracker's own thread, then solves the
    /// transform. Returns at once; the run takes neither the main thread nor the interpreter lock. Emits
    /// trackingFinished() at once when there is nothing to track.
    void trackMarkers(const std::list<TrackMarkerPtr>& tracks, int start, int end, int frameStep,
                      OverlaySupport* overlay);
    bool isCurrentlyTracking() const;
    /// The per-track parameters show the selection's values again, as after a run. Main thread.
    void refreshPerTrackKnobs();
    /// A track's own enabled state or motion model changed: while the track is selected, the per-track parameters
    /// show it. Any thread; the refresh runs on the context's thread.
    void onTrackPerTrackKnobChanged(const TrackMarkerPtr& track);
    void abortTracking() override;
    /// Returns once the run has stopped, also on the main thread.
    void abortTracking_blocking() override;
    bool hasTrackerThreadQuit() const override;
    void quitTrackerThread_non_blocking() override;
    void quitTrackerThread_blocking(bool allowRestarts) override;

    // Scripts: the tracks are attributes of the node's `tracker` attribute, and their parameters of theirs. Names
    // never become source.

    void declareItemAsPythonField(const TrackMarkerPtr& track);
    void removeItemAsPythonField(const TrackMarkerPtr& track);
    void declarePythonFields() override;

    // Project file

    /// Appends the loaded tracks, with their names made script-friendly and unique. Emits nothing. Throws when a track
    /// cannot be made, appending none.
    void load(const TrackerContextSerialization& record);
    void save(TrackerContextSerialization* record) const;
    /// Restores the links and expressions of the tracks' parameters once every node exists. Links of a track's
    /// `enabled` or `motionModel` to the tracker's own are not restored: selecting no longer links.
    void restoreTrackLinks(const TrackerContextSerialization& record, const NodesList& allNodes,
                           const ScriptNameMapping& scriptNameChanges);

    // NodeContextI and TrackerContextI
    TrackerContextPtr asTrackerContext() override { return shared_from_this(); }
    void loadFrom(const NodeSerialization& record) override;
    void saveTo(NodeSerialization* record) const override;
    void restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                      const ScriptNameMapping& scriptNameChanges) override;
    KnobHolder* findTrackHolder(const std::string& scriptName) const override;
    KnobsVec getTracksKnobs() const override;

Q_SIGNALS:
    void keyframeSetOnTrack(TrackMarkerPtr marker, int time);
    void keyframeRemovedOnTrack(TrackMarkerPtr marker, int time);
    void allKeyframesRemovedOnTrack(TrackMarkerPtr marker);
    void keyframeSetOnTrackCenter(TrackMarkerPtr marker, int time);
    void keyframeRemovedOnTrackCenter(TrackMarkerPtr marker, int time);
    void multipleKeyframesRemovedOnTrackCenter(TrackMarkerPtr marker, std::list<double> times);
    void allKeyframesRemovedOnTrackCenter(TrackMarkerPtr marker);
    void multipleKeyframesSetOnTrackCenter(TrackMarkerPtr marker, std::list<double> times);
    /// Around TrackMarker::clone, which overwrites the track with another one.
    void trackAboutToClone(TrackMarkerPtr marker);
    void trackCloned(TrackMarkerPtr marker);
    void selectionChanged(int reason);
    void selectionAboutToChange(int reason);
    void trackInserted(TrackMarkerPtr marker, int index);
    void trackRemoved(TrackMarkerPtr marker);
    /// A track took a new script name, from the panel or from a script.
    void trackScriptNameChanged(TrackMarkerPtr marker);
    /// A track took a new label, from the panel or from a script.
    void trackLabelChanged(TrackMarkerPtr marker);
    void enabledChanged(TrackMarkerPtr marker, int reason);
    void centerKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void offsetKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void errorKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void weightKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void motionModelKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void searchBtmLeftKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void searchTopRightKnobValueChanged(TrackMarkerPtr marker, int dimension, int reason);
    void trackingStarted(int frameStep);
    void trackingFinished();
    void onNodeInputChanged(int inputNb);

public Q_SLOTS:
    void onMarkerEnabledChanged(int reason);
    void onSchedulerTrackingStarted(int frameStep);
    void onSchedulerTrackingFinished();
    void onSchedulerTrackingProgress(double progress);

private:
    explicit TrackerContext(const NodePtr& node);

    friend class TrackSelection;

    /// The track's script name, made script-friendly and free among the other tracks.
    std::string freeScriptNameFor(const TrackMarker& track) const;

    std::weak_ptr<Node> _node;
    std::unique_ptr<TrackerParams> _params;
    std::unique_ptr<TrackList> _tracks;
    std::unique_ptr<TrackSelection> _selection;
    std::shared_ptr<TrackScheduler> _scheduler;
    std::shared_ptr<TrackSolveState> _solveState;
    /// The names under which tracks are script attributes. Main thread.
    std::set<std::string> _pythonTrackNames;
    /// The tracks of the last load, in record order, for the link pass.
    std::vector<std::weak_ptr<TrackMarker>> _loadedTracks;
    /// The names of the last load that were not script names or were taken, and what they became: links, scripts and
    /// expressions saved with the old name find the track under the new one. Written by the load, while the node is
    /// being made and before any other thread can reach the context; read from any thread after.
    std::map<std::string, std::string> _loadedTrackRenames;
};

}  // namespace Ombrix
