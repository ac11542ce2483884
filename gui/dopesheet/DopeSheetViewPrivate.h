#pragma once

// The state of the dope sheet view, and its geometry, drawing, clip ranges and drag steps. For the view's own
// source files only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <array>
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

/// The range a row holds when it has no clip to show (an empty group, a time node that reads nothing); a clip of
/// one frame elsewhere, as a frame range of 5 to 5, is still a clip.
inline bool isNoClip(const ClipFrameRange& range) { return range.first == 0. && range.second == 0.; }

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

/// The side of a key's image, in pixels.
constexpr int kKeyImageSize = 14;

/// What a line of pixels of a row is made of, below what the row draws on it.
enum PaintLineKind : quint8 { kLineBackground = 0, kLineRootRow = 1, kLineKnobRow = 2 };

/// Rows of pixels painted through every layer at a time: 64 rows of a wide view fit in a core's own cache.
constexpr int kPaintBandHeight = 64;

/// One key to draw: its image, its box in zoom coordinates, whether its time is written beside it, and the widget
/// pixel of its image's top-left corner with the last row it covers.
struct KeyStamp {
    KeyframeTexture texture;
    bool drawTime;
    RectD box;
    int left;
    int top;
    int bottom;
};

/// The keys of one node row for one paint, in drawing order, with for each band of the paint the keys that meet
/// it: `bandKeys[bandStart[b]]` to `bandKeys[bandStart[b + 1]]` (exclusive), in drawing order.
struct NodeKeyStamps {
    std::vector<KeyStamp> stamps;
    std::vector<int> bandStart;
    std::vector<int> bandKeys;
};

/// A node row as one paint lays it out: whether it is drawn at all, the rows it and everything under it cover, the
/// row backgrounds to fill in drawing order, and its group's band.
struct PaintNode {
    QTreeWidgetItem* item = nullptr;
    DSNodePtr row;
    bool drawn = false;
    QRect extent;
    std::vector<std::pair<QRect, QColor>> fills;
    DSNodePtr group;
    /// Where the node's top edge is drawn as a separation from the row above, when it is.
    bool separated = false;
    int top = 0;
};

/// A run of keys of one row, drawn together line by line: the keys and their first device line.
struct KeyRun {
    const NodeKeyStamps* keys = nullptr;
    const int* begin = nullptr;
    const int* end = nullptr;
    int top = 0;
};

/// The lines of a run of keys over the line under them, across the columns painted, with what makes the run: the
/// line's kind, then each key's image and place.
struct RunStrip {
    std::vector<quint64> keys;
    std::vector<quint32> pixels;
};

/// How many strips of runs one paint keeps for the runs alike that follow.
constexpr size_t kKeptRunStrips = 64;
/// Lines laid whole beyond this many bytes are shared among up to kLayThreads threads.
constexpr size_t kSharedLayBytes = 4u << 20;
constexpr unsigned kLayThreads = 4;

/// The image that one paint draws into, when the keys can be written straight into its pixels: a raster image of
/// 32-bit pixels that the painter reaches through a whole-pixel shift, with no opacity and no clip of more than
/// one rectangle. Elsewhere keys go through the painter.
struct KeyTarget {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QPoint shift;
    /// The device pixels the paint may change.
    QRect clip;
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
    /// Whether the zoom point lies on the clip: within its frames, and on one of its row's pixel rows. Zoom y grows
    /// upwards, so the row's top edge is its own and its bottom edge, the first pixel row of the next row, is not.
    static bool isInsideClip(const RectD& clip, const QPointF& z) {
        return clip.x1 <= z.x() && z.x() < clip.x2 && clip.y1 < z.y() && z.y() <= clip.y2;
    }
    /// The integer centre y of the row's tree item in widget pixels.
    int rowCenterY(QTreeWidgetItem* item) const;
    /// The rectangle of a tree item in the hierarchy view; during a paint, from the rows laid out once in tree
    /// order, so that a redraw costs the same for each row however many there are.
    QRect itemRect(QTreeWidgetItem* item) const;
    /// Lays out the shown rows for one paint; the rows not shown have no rectangle.
    void cacheItemRects();
    /// What the rows of one paint draw, read once: the node rows, their row backgrounds, colours and selection.
    void prepareRows();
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
    /// Recomputes the box when a change of keys left it out of date (see selectedKeysBRectStale).
    void refreshStaleSelectedKeysBRect();

    // Drawing
    /// Readies the background of one paint of the exposed rectangle by a painter.
    void prepareBackground(const QPainter& p, const QRect& exposed, const QColor& background);
    /// The view's background, its scale and the project bounds over the band being painted.
    void drawBackground(QPainter& p);
    void drawScale(QPainter& p) const;
    void drawProjectBounds(QPainter& p) const;
    void drawRows(QPainter& p) const;
    /// The backgrounds of a node's own row and of its parameter rows shown.
    void drawNodeRow(QPainter& p, const PaintNode& node) const;
    void drawGroupOverlay(QPainter& p, const DSNodePtr& row, const DSNodePtr& group) const;
    void drawRange(QPainter& p, const DSNodePtr& row) const;
    void drawKeyframes(QPainter& p, const DSNodePtr& row) const;
    /// The keys a node row shows on its own rows, its root rows and its parameter rows, in drawing order; made
    /// once per paint.
    const NodeKeyStamps& keyStamps(const DSNodePtr& row) const;
    void makeKeyStamps(const DSNodePtr& row, std::vector<KeyStamp>* stamps) const;
    /// Readies the keys of one paint of the exposed rectangle by a painter: its bands, and whether keys are
    /// written straight into the image painted.
    void prepareKeys(const QPainter& p, const QRect& exposed);
    /// Readies the lines of one paint that are laid whole: which kind each line is, and where something reaches
    /// past its own rows.
    void prepareLines(const QRect& exposed);
    /// Plans the band's lines, background, row colours and keys, to be laid in one copy when nothing drawn before
    /// its keys is missing from them; false when the band must be drawn layer by layer.
    bool planBandLines();
    /// Plans every band of the paint of the exposed rectangle, before the painter starts.
    void planLines(const QRect& exposed);
    /// Lays the lines planned.
    void layPlannedLines();
    void makeBackgroundBand();
    /// The kind of the widget lines top to bottom, or -1 when they are not all of one kind.
    int lineKindOf(int top, int bottom) const;
    /// The end of the run that starts at `index`: the keys that share its rows, up to the first whose time is
    /// written.
    static const int* nextRun(const NodeKeyStamps& keys, const int* index, const int* end);
    /// One device line of a run of keys into `line`, whose first pixel is device column `origin`, within the
    /// clip's columns.
    void stampRunLine(const KeyRun& run, int row, quint32* line, int origin, const QRect& clip) const;
    /// The lines of a run in a band laid whole, across the clip's columns; none when the paint keeps no more.
    const quint32* runStrip(const KeyRun& run, const QRect& clip);
    /// Whether the key of `row` at `time` is selected, during a paint.
    bool paintKeyIsSelected(const DSKnob* row, double time) const;
    void drawNodeRowSeparation(QPainter& p, const PaintNode& node) const;
    void drawTexturedKeyframe(QPainter& p, KeyframeTexture texture, bool drawTime, double time, const QColor& textColor,
                              const RectD& rect) const;
    /// The time written to the right of a key's box.
    void drawKeyTime(QPainter& p, double time, const QColor& textColor, const RectD& rect) const;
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
    /// The ranges of the group rows around `row`, from the innermost out: a group's clip holds those inside it.
    void computeEnclosingGroupRanges(DSNode* row);
    void computeRangesBelow(DSNode* row);

    // Interaction
    void onMouseLeftButtonDrag(QMouseEvent* e);
    /// Scales time by 1.00152 per step about the widget x, keeping the pixels per frame within the bounds.
    void zoomTimeAbout(double widgetX, int steps, double minScale, double maxScale);
    void moveCurrentFrameIndicator(double dt);
    /// After a drag step asked to move `asked` frames and moved `moved`: the next step starts from what was moved.
    void followPointer(double asked, double moved);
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
    /// Rows on their way out of the dope sheet: their node may still be in its group, with its panel open (a node
    /// that a script deletes), but its clip and keys no longer count in the group's.
    std::list<DSNode*> nodeRowsLeaving;
    QFont font;
    /// The visible time area: zoom x is time in frames, zoom y grows upwards (one unit a pixel).
    ViewProjection zoomContext;
    bool zoomOrPannedSinceLastFit = false;
    QPolygonF currentFrameIndicatorBottomPoly;
    RectD selectionRect;
    RectD selectedKeysBRect;
    /// The first and last time of the selection, without the margin that its box is drawn with; kept also when the
    /// selection has no box because its rows are all collapsed.
    std::pair<double, double> selectedTimes{0., 0.};
    /// Set when keys were set or removed since the box was computed: a paste or a deletion of thousands of keys
    /// tells of each key, and the box is computed once, when it is next drawn or used, instead of at each one.
    bool selectedKeysBRectStale = false;
    QPointF lastPosOnMousePress;
    QPointF lastPosOnMouseMove;
    /// The whole frames of the drag so far; for moves and slips, those that the edits made.
    double keyDragLastMovement = 0.;
    DopeSheetView::EventStateEnum eventState = DopeSheetView::eEventStateNoEditingState;
    DSNodePtr currentEditedReader;
    Menu* contextMenu = nullptr;
    std::unordered_map<const QTreeWidgetItem*, QRect> paintRects;
    /// Each shown item's rectangle joined with those of the shown items under it.
    std::unordered_map<const QTreeWidgetItem*, QRect> paintExtents;
    bool paintRectsValid = false;
    const QTreeWidgetItem* firstShownItem = nullptr;
    /// What one paint reads many times: the node rows, the colours, the single selected time, the selected keys'
    /// times by row (sorted) and each node row's keys.
    std::vector<PaintNode> paintNodes;
    QColor paintRootRowColor;
    QColor paintKnobRowColor;
    QColor paintSelectionColor;
    int paintSeparationWidth = 4;
    bool paintSingleTime = false;
    double paintTime = 0.;
    std::unordered_map<const DSKnob*, std::vector<double>> paintSelectedKeys;
    mutable std::unordered_map<const DSNode*, NodeKeyStamps> paintKeys;
    /// The widget pixels being painted: one band of them while the rows are laid, else the whole view; the
    /// band's number, counted from the top of the exposed rectangle, and how many bands the paint has.
    QRect paintBand;
    int paintBandIndex = 0;
    int paintBandCount = 0;
    int paintTop = 0;
    int paintExposedBottom = -1;
    bool paintKeysDirect = false;
    KeyTarget paintTarget;
    /// The lines laid whole: their kinds from the top of the exposed rectangle, the widget rows around what
    /// reaches past its own rows, the three lines (one of each kind), and whether the band being painted was laid.
    bool paintLinesReady = false;
    bool paintBandLaid = false;
    std::vector<quint8> paintLineKinds;
    std::vector<std::pair<int, int>> paintLineZones;
    QImage paintLines;
    /// The runs of keys of the band being laid, and the strips of runs laid so far, by their keys' hash.
    std::vector<KeyRun> paintRuns;
    std::unordered_map<quint64, RunStrip> paintStrips;
    /// The lines planned for the bands laid whole: each device line with the line it is copied from, all of one
    /// width; and which bands are laid.
    std::vector<std::pair<quint32*, const quint32*>> paintLaidLines;
    int paintLaidWidth = 0;
    std::vector<char> paintBandsLaid;
    /// The background of one paint: its colour, the widget rows on which its layers repeat row after row, and a
    /// band of them painted once, made on first use.
    QColor paintBackground;
    int backgroundFirstRow = 0;
    int backgroundLastRow = -1;
    QImage backgroundBand;
};

}  // namespace Ombrix
