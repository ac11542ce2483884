#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/tracker/TrackerPanel.h"

namespace Ombrix {

class ClickableLabel;
class ComboBox;
class KnobChoice;
class SpinBox;
class TableItemEditorFactory;
class TableModel;
class UndoCommand;

/// The tool tip of a track's label cell: its script name, then what the label is.
QString trackLabelToolTip(const TrackMarker& marker);

/// Shows the track's motion model in its row's menu. A model that the menu does not offer (one a script gave) shows by
/// its name with no entry current, so that whichever entry is picked replaces it.
void showMotionModel(ComboBox& menu, const KnobChoice& model);

/// Hands an engine undo command to the tracker's node, which puts it on its settings panel's undo stack and runs
/// it; without the node it is deleted unrun.
void pushTrackCommand(const TrackerContextPtr& context, UndoCommand* command);

/// The columns of the track table.
enum TrackerColumn {
    kColumnEnabled = 0,
    kColumnLabel,
    kColumnMotionModel,
    kColumnCenterX,
    kColumnCenterY,
    kColumnOffsetX,
    kColumnOffsetY,
    kColumnError,
    kColumnCount
};

struct CellData {
    TableItem* item = nullptr;  // Owned by the model.
    KnobIWPtr knob;
    int dimension = -1;
};

/// One table row: its cells in column order and its track.
struct TrackDatas {
    std::vector<CellData> cells;
    std::weak_ptr<TrackMarker> marker;
};

/// The panel's account of what it marks on the time line for one track. While `visible`, exactly the frames of
/// `userKeys` are in the time line's user keyframe marks and the frames of `centerKeys`, truncated, in its keyframe
/// marks, added by this panel; hidden records mark nothing.
struct TrackKeys {
    std::set<int> userKeys;
    std::set<double> centerKeys;
    bool visible = false;
};

class TrackerPanelPrivate {
public:
    TrackerPanelPrivate(TrackerPanel* panel, const NodeGuiPtr& nodeGui);
    ~TrackerPanelPrivate();

    TrackerPanel* trackerPanel;
    NodeGuiWPtr nodeGui;
    std::weak_ptr<TrackerContext> context;
    std::vector<TrackDatas> rows;
    QVBoxLayout* mainLayout = nullptr;
    TableView* view = nullptr;
    TableModel* model = nullptr;
    std::unique_ptr<TableItemEditorFactory> itemEditorFactory;
    QWidget* buttonsContainer = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    Button* addTrackButton = nullptr;
    Button* removeTracksButton = nullptr;
    Button* selectAllTracksButton = nullptr;
    Button* resetTracksButton = nullptr;
    Button* averageTracksButton = nullptr;
    int selectionBlocked = 0;
    int selectionRecursion = 0;
    std::map<std::weak_ptr<TrackMarker>, TrackKeys, std::owner_less<std::weak_ptr<TrackMarker>>> trackKeys;
    ClickableLabel* trackKeyframeLabel = nullptr;
    SpinBox* currentKeyframeSpinBox = nullptr;
    ClickableLabel* ofLabel = nullptr;
    SpinBox* keyframeCountSpinBox = nullptr;
    Button* prevKeyframeButton = nullptr;
    Button* nextKeyframeButton = nullptr;
    Button* addKeyframeButton = nullptr;
    Button* removeKeyframeButton = nullptr;
    Button* clearAnimationButton = nullptr;
    int cellUpdatesBlocked = 0;
    /// Whether the settings panel is open: only then are keyframes marked on the time line.
    bool panelOpen = false;

    // The table.
    void makeTrackRowItems(const TrackMarker& marker, int row, TrackDatas& data);
    /// Writes the parameters' values at `time` into every value cell.
    void showValuesAt(double time);
    int rowOfCellWidget(int column, const QWidget* widget) const;

    // The selection.
    void markersToSelection(const std::list<TrackMarkerPtr>& tracks, QItemSelection* out) const;
    void selectionFromIndexList(const QList<QModelIndex>& indexes, std::list<TrackMarkerPtr>* out) const;

    // The time line's marks.
    AppInstancePtr app() const;
    int currentFrame() const;
    void setVisibleItemKeyframes(const std::list<int>& keys, bool visible, bool emitSignal);
    void setVisibleItemUserKeyframes(const std::list<int>& keys, bool visible, bool emitSignal);
    /// Marks the track's current keys, unless its record marks them already.
    void showTrackKeys(const TrackMarkerPtr& track);
    /// Takes back what the record marks.
    void hideTrackKeys(TrackKeys& record);
    /// Brings what a marked record marks to the track's current keys.
    void refreshTrackKeys(const TrackMarkerPtr& track);
    /// The same for the keys of one frame alone, its pattern key (`user`) or the centre keys that fall on it: a key
    /// set, removed or moved costs as little as the keys of its frame, so that a drag of thousands of keys in the
    /// curve editor or the dope sheet is not a walk of all the track's keys for each of them.
    void refreshTrackKeysAt(const TrackMarkerPtr& track, int frame, bool user);
    /// Marks exactly the keys of the context's selected tracks while the panel is open, nothing while it is closed.
    void syncMarksToSelection();
    void updateTrackKeysInfoBar(int time);
    void refreshInfoBarIfSelected(const TrackMarkerPtr& track);

    void redrawViewers() const;
};

}  // namespace Ombrix
