#pragma once

#include <QItemSelection>
#include <QStyledItemDelegate>
#include <QWidget>
#include <list>
#include <memory>
#include <set>

#include "engine/base/time/SequenceTime.h"
#include "gui/GuiFwd.h"

class QUndoCommand;

namespace Ombrix {

class TableItem;
class TableView;
class TrackerPanel;
class TrackerPanelPrivate;

/// What the keyframe bar shows for a set of pattern keyframes at `time`: the position of `time` among the keys,
/// counted from 1 (fractional between two keys), and its look: 0 without keys, 2 on a key, 1 elsewhere.
struct KeyframeBarState {
    double position = 1.;
    int look = 0;
};
KeyframeBarState keyframeBarState(const std::set<int>& keys, int time);

/// The frames to add to, and to withdraw from, a time line that shows `shown` so that it shows `wanted`; both are
/// multisets of frames.
void indicatorChanges(const std::multiset<int>& shown, const std::multiset<int>& wanted, std::list<int>* added,
                      std::list<int>* removed);

/// The block of a tracker node's settings panel that lists its tracks: a keyframe bar for the pattern keys of the
/// selected tracks, a table of the tracks (enabled, label, motion model, centre, offset, error) and buttons that
/// add, remove, select, reset and average tracks. It mirrors the node's tracker context both ways: the context's
/// tracks, selection and values show in the table, and edits in the table reach the tracks, with track additions and
/// removals on the settings panel's undo stack. While the settings panel is open, the keyframes of the selected
/// tracks are marked on the time line, and every mark it adds is taken back when they leave the selection or the
/// panel closes. Main thread.
class TrackerPanel : public QWidget {
    Q_OBJECT

public:
    TrackerPanel(const NodeGuiPtr& nodeGui, NodeSettingsPanel* parent);
    ~TrackerPanel() override;

    /// Null once it is gone.
    TrackerContextPtr getContext() const;
    NodeGuiPtr getNode() const;

    /// Onto the node's settings-panel undo stack; deleted when the node's item or its panel is gone.
    void pushUndoCommand(QUndoCommand* command);

    // The table. Rows are in the context's order; lookups of absent rows, columns or tracks give null (or -1).

    void addTableRow(const TrackMarkerPtr& marker);
    void insertTableRow(const TrackMarkerPtr& marker, int index);
    void removeRow(int row);
    void removeMarker(const TrackMarkerPtr& marker);
    int getMarkerRow(const TrackMarkerPtr& marker) const;
    TrackMarkerPtr getRowMarker(int row) const;
    TableItem* getItemAt(int row, int column) const;
    TableItem* getItemAt(const TrackMarkerPtr& marker, int column) const;
    /// Writes the cell's dimension (-1 for the enabled and label cells) when the cell exists.
    KnobIPtr getKnobAt(int row, int column, int* dimension) const;
    TableView* getView() const;
    int rowCount() const;

    // The selection, the same in the table and in the context.

    void blockSelection();
    void unblockSelection();
    void getSelectedRows(std::set<int>* rows) const;
    void selectInternal(const std::list<TrackMarkerPtr>& tracks, int reason);
    void onSelectionAboutToChangeInternal(const std::list<TrackMarkerPtr>& tracks);

    /// A new track at the end, pushed as an undoable addition; it becomes the only selected track.
    TrackMarkerPtr makeTrackInternal();

    /// The keyframe bar's widgets, for the window and for tests: the position and count boxes, then the previous,
    /// next, add, remove and clear buttons; the track buttons "+", "-", select all, "Reset" and "Average".
    QWidget* getKeyframeBarWidget(int index) const;
    Button* getTrackButton(int index) const;

public Q_SLOTS:
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onSelectAllButtonClicked();
    void onResetButtonClicked();
    void onAverageButtonClicked();
    void onGoToPrevKeyframeButtonClicked();
    void onGoToNextKeyframeButtonClicked();
    void onAddKeyframeButtonClicked();
    void onRemoveKeyframeButtonClicked();
    void onRemoveAnimationButtonClicked();
    void onModelSelectionChanged(const QItemSelection& oldSelection, const QItemSelection& newSelection);
    void onItemDataChanged(TableItem* item);
    void onItemEnabledCheckBoxChecked(bool checked);
    void onItemMotionModelChanged(int index);
    void onItemRightClicked(TableItem* item);
    void onContextSelectionAboutToChange(int reason);
    void onContextSelectionChanged(int reason);
    void onTrackKeyframeSet(const TrackMarkerPtr& marker, int key);
    void onTrackKeyframeRemoved(const TrackMarkerPtr& marker, int key);
    void onTrackAllKeyframesRemoved(const TrackMarkerPtr& marker);
    void onKeyframeSetOnTrackCenter(const TrackMarkerPtr& marker, int key);
    void onKeyframeRemovedOnTrackCenter(const TrackMarkerPtr& marker, int key);
    void onMultipleKeysRemovedOnTrackCenter(const TrackMarkerPtr& marker, const std::list<double>& keys);
    void onAllKeyframesRemovedOnTrackCenter(const TrackMarkerPtr& marker);
    void onMultipleKeyframesSetOnTrackCenter(const TrackMarkerPtr& marker, const std::list<double>& keys);
    void onSettingsPanelClosed(bool closed);
    void onTrackAboutToClone(const TrackMarkerPtr& marker);
    void onTrackCloned(const TrackMarkerPtr& marker);
    void onTrackInserted(const TrackMarkerPtr& marker, int index);
    void onTrackRemoved(const TrackMarkerPtr& marker);
    void onTrackScriptNameChanged(const TrackMarkerPtr& marker);
    void onTrackLabelChanged(const TrackMarkerPtr& marker);
    void onEnabledChanged(const TrackMarkerPtr& marker, int reason);
    void onCenterKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason);
    void onOffsetKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason);
    void onErrorKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason);
    void onMotionModelKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason);
    void onTimeChanged(SequenceTime time, int reason);

private:
    friend class TrackerPanelPrivate;
    std::unique_ptr<TrackerPanelPrivate> _imp;
};

/// Paints the value cells of the track table: the value with six decimals over the keyframe or interpolated
/// colour of its dimension's animation at the current time. Their columns are made wide enough for that text.
class TrackerTableItemDelegate : public QStyledItemDelegate {
public:
    TrackerTableItemDelegate(TableView* view, TrackerPanel* panel);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TableView* _view;
    TrackerPanel* _panel;
};

}  // namespace Ombrix
