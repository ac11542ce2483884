#pragma once

#include <QGLWidget>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/time/SequenceTime.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

class TimeLineGuiPrivate;

/// The frame ruler at the bottom of a viewer pane: graduations with frame numbers or timecode, the project range,
/// the current frame, the pane's playback bounds, the frames held by the viewer cache and the keyframe marks. A
/// click or drag seeks, Control-click moves the nearer bound, middle drag pans, right drag zooms on a frame range
/// and the wheel zooms about the mouse. A native window with a context of its own, which swaps only itself.
/// Main thread, except the bounds, which any thread may read.
class TimeLineGui : public QGLWidget {
    Q_OBJECT

public:
    enum TimelineInteractionEnum {
        eTimelineInteractionNone = 0,
        eTimelineInteractionSeeking = 1,
        eTimelineInteractionMovingBound = 2,
        eTimelineInteractionPanning = 3,
        eTimelineInteractionZoomRange = 4,
    };

    /// The viewer node and the window may be null (nothing is painted without a window). The app's frame range and
    /// rate come from the viewer node's app, else the window's.
    TimeLineGui(ViewerInstance* viewerNode, const TimeLinePtr& timeline, Gui* gui, QWidget* viewerTab);
    ~TimeLineGui() override;

    void setTimeline(const TimeLinePtr& timeline);
    TimeLinePtr getTimeline() const;
    void discardGuiPointer();

    /// Makes `time` the current frame, reporting the viewer as the last one that drove the time line.
    void seek(SequenceTime time);
    SequenceTime currentFrame() const;

    /// Ignored when last < first. Marks the range as edited.
    void setBoundaries(SequenceTime first, SequenceTime last);
    /// Any thread.
    void getBounds(SequenceTime* first, SequenceTime* last) const;
    SequenceTime leftBound() const;
    SequenceTime rightBound() const;
    /// While set, changes of the project range no longer move the bounds.
    void setFrameRangeEdited(bool edited);
    bool isFrameRangeEdited() const;
    void setTimeFormatFrames(bool frames);
    /// Whether the bounds shown as the project range are the pane's own (a file dialog's preview).
    void setShowsOwnRange(bool own);

    void getVisibleRange(SequenceTime* left, SequenceTime* right) const;
    /// Shows [left, right] with no margin, as another editor propagated it; ignored for an empty range.
    void centerOn_tripleSync(SequenceTime left, SequenceTime right);

    void connectSlotsToViewerCache();
    void disconnectSlotsFromViewerCache();

    double toTimeLine(double x) const;
    double toWidget(double t) const;
    QPointF toTimeLineCoordinates(double x, double y) const;
    QPoint toWidgetCoordinates(double t, double v) const;

    QSize sizeHint() const override;
    /// Draws a frame and reads it back, then shows it.
    QImage grabFramebuffer();

    // For tests and the panes that mirror this one.
    double zoomLeft() const;
    double zoomFactor() const;
    TimelineInteractionEnum interaction() const;
    /// The frame that the cursor following the mouse shows, or -1 while it is not shown.
    SequenceTime hoveredFrame() const;
    /// A label of the graduations: its text, its box in widget pixels and its opacity.
    struct TickLabel {
        QString text;
        QRectF box;
        double alpha;
    };
    /// The graduations' labels in view, left to right.
    std::vector<TickLabel> tickLabels() const;
    /// (time, storage) of each cached-frame mark, in time order.
    std::vector<std::pair<SequenceTime, int>> cachedFrames() const;
    int paintCount() const;
    /// Frames read back from the frame buffer, for paints into an image.
    int readBackCount() const;

    /// While the pane's own viewer plays, the cursor waits for the image of its frame: the pane calls this when
    /// its viewer shows an image. However late the image, the cursor waits for it, or for the playback to report
    /// the frame handed to the viewer without one, or to stop.
    void showHeldFrame();
    /// The playback has handed the frame at `time` to the viewer: a held cursor moves to it.
    void showHandedFrame(SequenceTime time);
    /// True when a frame change of playback waits for the viewer's image.
    bool isFrameHeld() const;
    /// The frame the cursor is drawn on: that of the last change of the time line heard on the main thread, or
    /// while a frame is held the one shown before it.
    SequenceTime cursorFrame() const;

Q_SIGNALS:
    void boundariesChanged(SequenceTime first, SequenceTime last);
    /// The user moved a bound with the pointer.
    void boundariesEdited();
    /// The cursor, held for the viewer's image, moved to the frame the viewer has now (cursorFrame()).
    void heldFrameShown();

public Q_SLOTS:
    void recenterOnBounds();
    void centerOn(SequenceTime left, SequenceTime right, int margin = 5);
    void onFrameChanged(SequenceTime time, int reason);
    void onCachedFrameAdded(SequenceTime time);
    void onCachedFrameRemoved(SequenceTime time, int storage);
    void onCachedFrameStorageChanged(SequenceTime time, int oldStorage, int newStorage);
    void onMemoryCacheCleared();
    void onDiskCacheCleared();
    void clearCachedFrames();
    void onKeyframesIndicatorsChanged();
    void onProjectFrameRangeChanged(int first, int last);
    void onTimeFormatChanged(int index);
    void onKeyframeChangesUpdateTimerTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    /// A grab of the widget or of a window around it paints the frame read back into the grabbed image.
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    /// Ends the interaction whose release went elsewhere, where the pointer was last seen; a range being dragged
    /// for a zoom is dropped.
    void endLostInteraction();
    void setBoundariesInternal(SequenceTime first, SequenceTime last, bool emitSignal);
    /// The user's move of the first (or the last) bound to `frame`, told to the pane when it changes the bounds.
    void moveBoundTo(SequenceTime frame, bool firstBound);
    void startRedrawTimer();

    std::unique_ptr<TimeLineGuiPrivate> _imp;
};

/// The time line's label of a frame as timecode hh:mm:ss:ff at `fps` frames per second, counting frames modulo
/// ceil(fps) (no drop frame); a negative value reads "-" and its magnitude. A rate whose ceiling is not positive
/// counts frames modulo 1; one past every frame number, infinity included, holds them all in its first second.
QString timelineTimecode(double value, double fps);

/// The column on which a label of half width `half` is centred to stand near `column` and whole within [0, width]:
/// `column` itself unless the label would run off an end of the line.
double timelineLabelColumn(double column, double half, double width);

/// The widget column on which the hovered frame's label is centred: the pointer's column (kept whole within the
/// line by timelineLabelColumn), unless that label (half
/// width `hoverHalf`) would come nearer than `gap` pixels to the current frame's label (centred on `current`, half
/// width `currentHalf`); then just clear of it, on the pointer's side, or on the other side when only that one lies
/// within [0, width]. NaN when neither side has room.
double timelineHoverLabelColumn(double pointer, double hoverHalf, double current, double currentHalf, double gap,
                                double width);

/// The zoom after `delta` wheel units (120 a notch) from `zoom`, in [0.01, 100] pixels per frame.
double timelineWheelZoom(double zoom, int delta);

}  // namespace Ombrix
