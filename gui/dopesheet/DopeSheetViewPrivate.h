#pragma once

// The state of the dope sheet view, and its geometry, drawing, clip ranges and drag steps. For the view's own
// source files only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/geometry/RectD.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/widgets/PlotProjection.h"

class QMouseEvent;
class QPainter;

namespace Ombrix {

class Menu;

/// A clip range in frames: (first, second).
using ClipFrameRange = std::pair<double, double>;

/// The images of keys: pairs (plain, selected) by interpolation, then the rolled-up key of node and root rows.
enum KeyframeTexture {
    kfTextureNone = -2,
    kfTextureInterpConstant = 0,
    kfTextureInterpConstantSelected,
    kfTextureInterpLinear,
    kfTextureInterpLinearSelected,
    kfTextureInterpCurve,
    kfTextureInterpCurveSelected,
    kfTextureInterpBreak,
    kfTextureInterpBreakSelected,
    kfTextureInterpCurveC,
    kfTextureInterpCurveCSelected,
    kfTextureInterpCurveH,
    kfTextureInterpCurveHSelected,
    kfTextureInterpCurveR,
    kfTextureInterpCurveRSelected,
    kfTextureInterpCurveZ,
    kfTextureInterpCurveZSelected,
    kfTextureRoot,
    kfTextureRootSelected,
    kfTexturesCount,
};

KeyframeTexture kfTextureFromKeyframeType(KeyframeTypeEnum type, bool selected);

/// Rows of pixels painted through every layer at a time: 64 rows of a wide view fit in a core's own cache.
constexpr int kPaintBandHeight = 64;

/// One key to draw: its image, its box in zoom coordinates, whether its time is written beside it, and the widget
/// rows its image covers.
struct KeyStamp {
    KeyframeTexture texture;
    bool drawTime;
    RectD box;
    int top;
    int bottom;
};

/// Whole frames gained since the last call of a drag: the distance rounded to the nearest frame, minus `*last`,
/// which becomes that total.
double clampedMouseOffset(double fromTime, double toTime, double* last);
/// The factor of one step of the box-edge scale, from horizontal distances to the pivot only; 0 when the step
/// must be skipped (a factor that is not positive or not finite).
double boxEdgeScaleFactor(double pivotX, double previousX, double currentX);
/// Frames the curve editor's curve view on [left, right], when the window's curve editor offers it.
void centerCurveEditorOn(Gui* gui, double left, double right);

class DopeSheetViewPrivate {
public:
    explicit DopeSheetViewPrivate(DopeSheetView* view);
    ~DopeSheetViewPrivate();

    // Geometry (widget pixels, y down; zoom coordinates, y up)
    double zoomToWidgetX(double x) const;
    double zoomToWidgetY(double y) const;
    double widgetToZoomX(double x) const;
    double widgetToZoomY(double y) const;
    QPointF toZoom(const QPointF& widget) const;
    QPointF toWidget(const QPointF& zoom) const;
    RectD getKeyFrameBoundingRectZoomCoords(double time, double y) const;
    QRectF rectToWidgetCoordinates(const RectD& r) const;
    QRectF nameItemRectToRowRect(const QRectF& r) const;
    /// The clip rectangle of a range row: (range first, row bottom, range second, row top).
    bool clipRect(DSNode* row, RectD* rect) const;
    /// The integer centre y of the row's tree item in widget pixels.
    int rowCenterY(QTreeWidgetItem* item) const;
    /// The rectangle of a tree item in the hierarchy view; during a paint, from the rows laid out once in tree
    /// order, so that a redraw costs the same for each row however many there are.
    QRect itemRect(QTreeWidgetItem* item) const;
    /// Lays out the shown rows for one paint; the rows not shown have no rectangle.
    void cacheItemRects();
    /// The rows of a node row and everything under it, in widget pixels, during a paint; empty when not shown.
    QRect nodeExtent(const DSNode* row) const;
    /// True when widget rows top to bottom (inclusive) meet the band being painted.
    bool meetsPaintBand(int top, int bottom) const { return top <= paintBand.bottom() && bottom >= paintBand.top(); }
    void clearItemRects();

    Qt::CursorShape getCursorDuringHover(const QPointF& widgetPos) const;
    Qt::CursorShape getCursorForEventState(DopeSheetView::EventStateEnum state) const;
    bool isNearbySelectedKeysBRec(const QPointF& p) const;
    bool isNearbySelectedKeysBRectRightEdge(const QPointF& p) const;
    bool isNearbySelectedKeysBRectLeftEdge(const QPointF& p) const;
    bool isNearByCurrentFrameIndicatorBottom(const QPointF& zoomPos) const;
    bool isNearByClipRectLeft(const QPointF& zoomPos, const RectD& clip) const;
    bool isNearByClipRectRight(const QPointF& zoomPos, const RectD& clip) const;
    bool isNearByClipRectBottom(const QPointF& zoomPos, const RectD& clip) const;
    std::vector<DopeSheetKey> isNearByKeyframe(const DSNodePtr& row, const QPointF& widgetPos) const;
    std::vector<DopeSheetKey> isNearByKeyframe(const DSKnobPtr& row, const QPointF& widgetPos) const;
    void computeSelectionRect(const QPointF& a, const QPointF& b);
    void computeSelectedKeysBRect();

    // Drawing
    /// Readies the background of one paint of the exposed rectangle by a painter.
    void prepareBackground(const QPainter& p, const QRect& exposed, const QColor& background);
    /// The view's background, its scale and the project bounds over the band being painted.
    void drawBackground(QPainter& p);
    void drawScale(QPainter& p) const;
    void drawProjectBounds(QPainter& p) const;
    void drawRows(QPainter& p) const;
    void drawNodeRow(QPainter& p, const DSNodePtr& row) const;
    void drawKnobRow(QPainter& p, const DSKnobPtr& row) const;
    void drawGroupOverlay(QPainter& p, const DSNodePtr& row, const DSNodePtr& group) const;
    void drawRange(QPainter& p, const DSNodePtr& row) const;
    void drawKeyframes(QPainter& p, const DSNodePtr& row) const;
    /// The keys a node row shows on its own rows, its root rows and its parameter rows, in drawing order; made
    /// once per paint.
    const std::vector<KeyStamp>& keyStamps(const DSNodePtr& row) const;
    void makeKeyStamps(const DSNodePtr& row, std::vector<KeyStamp>* stamps) const;
    void drawNodeRowSeparation(QPainter& p, const DSNodePtr& row) const;
    void drawTexturedKeyframe(QPainter& p, KeyframeTexture texture, bool drawTime, double time,
                              const QColor& textColor, const RectD& rect) const;
    void drawSelectionRect(QPainter& p) const;
    void drawSelectedKeysBRect(QPainter& p) const;
    void drawCurrentFrameIndicator(QPainter& p);
    void computeTimelinePositions();
    void renderText(QPainter& p, double x, double y, const QString& text, const QColor& color, int flags) const;

    // Clip ranges
    void computeNodeRange(DSNode* row);
    void computeReaderRange(DSNode* row);
    void computeRetimeRange(DSNode* row);
    void computeTimeOffsetRange(DSNode* row);
    void computeFRRange(DSNode* row);
    /// Throws std::logic_error for a row whose node is gone or is not a group.
    void computeGroupRange(DSNode* row);
    /// The group range from a slot: a broken precondition is dropped there.
    void computeGroupRangeSafe(DSNode* row);
    void computeRangesBelow(DSNode* row);

    // Interaction
    void onMouseLeftButtonDrag(QMouseEvent* e);
    /// Scales time by 1.00152 per step about the widget x, keeping the pixels per frame within the bounds.
    void zoomTimeAbout(double widgetX, int steps, double minScale, double maxScale);
    void moveCurrentFrameIndicator(double dt);
    void createSelectionFromRect(const RectD& rect, std::vector<DopeSheetKey>* keys, std::vector<DSNodePtr>* nodes);
    void createContextMenu();
    void updateCurveWidgetFrameRange();
    void tripleSyncAfterViewChange();
    void insertKeyAt(const DSKnobPtr& row, double time);

    DopeSheetView* view;
    DopeSheet* model = nullptr;
    HierarchyView* hierarchyView = nullptr;
    Gui* gui = nullptr;
    TimeLinePtr timeline;
    std::map<DSNode*, ClipFrameRange> nodeRanges;
    std::list<DSNode*> nodeRangesBeingComputed;
    QFont font;
    /// The visible time area: zoom x is time in frames, zoom y grows upwards (one unit a pixel).
    ViewProjection zoomContext;
    bool zoomOrPannedSinceLastFit = false;
    QPolygonF currentFrameIndicatorBottomPoly;
    RectD selectionRect;
    RectD selectedKeysBRect;
    QPointF lastPosOnMousePress;
    QPointF lastPosOnMouseMove;
    double keyDragLastMovement = 0.;
    DopeSheetView::EventStateEnum eventState = DopeSheetView::eEventStateNoEditingState;
    DSNodePtr currentEditedReader;
    Menu* contextMenu = nullptr;
    std::unordered_map<const QTreeWidgetItem*, QRect> paintRects;
    /// Each shown item's rectangle joined with those of the shown items under it.
    std::unordered_map<const QTreeWidgetItem*, QRect> paintExtents;
    bool paintRectsValid = false;
    const QTreeWidgetItem* firstShownItem = nullptr;
    /// What one paint reads many times: the node rows, the single selected time and each node row's keys.
    std::vector<std::pair<QTreeWidgetItem*, DSNodePtr>> paintNodes;
    bool paintSingleTime = false;
    double paintTime = 0.;
    mutable std::unordered_map<const DSNode*, std::vector<KeyStamp>> paintKeys;
    /// The widget pixels being painted: one band of them while the rows are laid, else the whole view.
    QRect paintBand;
    /// The background of one paint: its colour, the widget rows on which its layers repeat row after row, and a
    /// band of them painted once, made on first use.
    QColor paintBackground;
    int backgroundFirstRow = 0;
    int backgroundLastRow = -1;
    QImage backgroundBand;
};

}  // namespace Ombrix
