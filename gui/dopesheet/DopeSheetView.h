#pragma once

#include <QWidget>
#include <memory>
#include <utility>

#include "engine/base/time/SequenceTime.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/OverlaySupport.h"
#include "gui/dopesheet/DopeSheet.h"

class QTreeWidgetItem;

namespace Ombrix {

class DopeSheetViewPrivate;
class HierarchyView;

/// The right side of the dope sheet: keyframes and the clips of range nodes along a time axis, one row at the
/// height of each row of the hierarchy view, and the mouse edits of them. It draws with QPainter; every edit goes
/// through the model. Main thread.
class DopeSheetView : public QWidget, public OverlaySupport {
    Q_OBJECT

public:
    enum EventStateEnum {
        eEventStateNoEditingState,
        eEventStatePickKeyframe,
        eEventStateReaderLeftTrim,
        eEventStateReaderRightTrim,
        eEventStateReaderSlip,
        eEventStateSelectionRect,
        eEventStateMoveKeyframeSelection,
        eEventStateMoveCurrentFrameIndicator,
        eEventStateDraggingView,
        eEventStateZoomingView,
        eEventStateDraggingMidRightBbox,
        eEventStateDraggingMidLeftBbox,
    };

    DopeSheetView(DopeSheet* model, HierarchyView* hierarchyView, Gui* gui, const TimeLinePtr& timeline,
                  QWidget* parent);
    ~DopeSheetView() override;

    void refreshSelectionBboxAndRedraw();
    /// Shows exactly [xMin, xMax] across the view; an empty or reversed range changes nothing.
    void centerOn(double xMin, double xMax);
    /// The time span of every shown key and clip; (0, 0) when there is none.
    std::pair<double, double> getKeyframeRange() const;
    /// The visible time range.
    std::pair<double, double> getVisibleRange() const;
    /// The clip range of a row, when it has one.
    bool getNodeRange(DSNode* row, double* first, double* second) const;
    /// Recomputes one row's clip range by its kind.
    void onRangeNodeOfRowChanged(DSNode* row);
    /// The box around the selection in zoom coordinates; invalid unless x1 < x2 and y1 < y2.
    RectD getSelectedKeysBRect() const;
    /// The widget position of a time and of the centre of a tree item's row.
    QPointF keyframePosition(double time, QTreeWidgetItem* item) const;

    // OverlaySupport
    void swapOpenGLBuffers() override {}
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override { return 1.; }
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override {}
    void restoreOpenGLContext() override {}
    unsigned int getCurrentRenderScale() const override { return 0; }
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;

public Q_SLOTS:
    void onTimeLineFrameChanged(SequenceTime time, int reason);
    void onTimeLineBoundariesChanged(int first, int last);
    void onNodeAdded(DSNode* dsNode);
    void onNodeAboutToBeRemoved(DSNode* dsNode);
    void onKeyframeChanged();
    void onRangeNodeChanged(ViewSpec view, int dimension, int reason);
    /// A row's node was connected or disconnected: the clips of the time nodes, which follow the reader upstream of
    /// them, and of the groups holding them are computed again.
    void onConnectionsChanged();
    void onHierarchyViewItemExpandedOrCollapsed(QTreeWidgetItem* item);
    void onHierarchyViewScrollbarMoved(int value);
    void onKeyframeSelectionChanged();
    void onSelectedAllTriggered();
    void deleteSelectedKeyframes();
    void centerOnSelection();
    void constantInterpSelectedKeyframes();
    void linearInterpSelectedKeyframes();
    void smoothInterpSelectedKeyframes();
    void catmullRomInterpSelectedKeyframes();
    void cubicInterpSelectedKeyframes();
    void horizontalInterpSelectedKeyframes();
    void breakInterpSelectedKeyframes();
    void copySelectedKeyframes();
    void pasteKeyframes(bool relative);
    void pasteKeyframesAbsolute();
    void pasteKeyframesRelative();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    /// Listens to the inputs of the nodes that feed a time offset's or a retime's row, which decide its clip.
    void followNodesFeeding(DSNode* row);

    friend class DopeSheetViewPrivate;
    std::unique_ptr<DopeSheetViewPrivate> _imp;
};

}  // namespace Ombrix
