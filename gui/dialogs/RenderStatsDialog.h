#pragma once

// The "Render statistics" window: a row a node that took part in the viewer's renders, with the time it spent and,
// in advanced mode, how it rendered. Statistics accumulate over frames or show the last one. Main thread.

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/base/geometry/ViewIdx.h"
#include "engine/render/RenderStats.h"
#include "gui/GuiFwd.h"
#include "gui/filedialog/TableModel.h"

class QCheckBox;

namespace Ombrix {

class Label;
class LineEdit;

/// The rows of the dialog: row i belongs to node i. Sorting by time or by tile counts compares numbers.
class StatsTableModel : public TableModel {
public:
    enum Column {
        eColName, eColPluginID, eColTimeSpent, eColTilesSupport, eColRenderScaleSupport, eColMipMapLevels,
        eColChannels, eColOutputPremult, eColRoD, eColIdentity, eColIdentityTiles, eColRenderedTiles,
        eColRenderedPlanes, eColCacheHits, eColCacheHitsHigherScale, eColCacheMisses, eColCount
    };
    enum Role { eRoleTime = 100, eRoleIdentityCount, eRoleIdentityList, eRoleRenderedCount, eRoleRenderedList };

    explicit StatsTableModel(TableView* view);

    /// Adds the node's row, or adds one frame's statistics to it.
    void editNodeRow(const NodePtr& node, const NodeRenderStats& stats);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    /// Removes every row, cells and node alike.
    void clearRows();
    const std::vector<std::weak_ptr<Node>>& rowNodes() const { return _rows; }

private:
    TableView* _view;
    std::vector<std::weak_ptr<Node>> _rows;
};

class RenderStatsDialog : public QWidget {
    Q_OBJECT

public:
    explicit RenderStatsDialog(Gui* gui);
    ~RenderStatsDialog() override;

    void addStats(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats);
    TableView* view() const { return _view; }
    StatsTableModel* model() const { return _model; }
    QCheckBox* accumulateBox() const { return _accumulateBox; }
    QCheckBox* advancedBox() const { return _advancedBox; }
    QCheckBox* wildcardsBox() const { return _wildcardsBox; }
    LineEdit* nameFilter() const { return _nameFilter; }
    LineEdit* idFilter() const { return _idFilter; }
    QString totalTimeText() const;

public Q_SLOTS:
    void resetStats();
    void refreshAdvancedColsVisibility();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateVisibleRows();
    void onNameLineEditChanged(const QString& filter);
    void onIDLineEditChanged(const QString& filter);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void updateVisibleRowsInternal(const QString& nameFilter, const QString& idFilter);

    Gui* _gui;
    QCheckBox* _accumulateBox;
    QCheckBox* _advancedBox;
    Label* _timeValue;
    double _totalTime = 0;
    LineEdit* _nameFilter;
    LineEdit* _idFilter;
    QCheckBox* _wildcardsBox;
    TableView* _view;
    StatsTableModel* _model;
    bool _restoringSelection = false;
};

}  // namespace Ombrix
