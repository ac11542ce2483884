// The view's coordinates, row and key boxes, hit tests, hover cursors and the box around the selection.

#include <QApplication>
#include <QTreeWidgetItem>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetViewPrivate.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/widgets/Menu.h"

namespace Ombrix {

// Turns a drag into whole-frame steps. The distance from the start of the drag is rounded to the
// nearest frame, and the part already handed out, kept in last, is taken off. From 10.2 to 12.8 is
// 2.6, so total is 3; with last at 2 the step is 1. As each step comes from the full distance,
// rounding errors do not add up over many mouse moves. The caller must keep last between moves and
// pass the same fromTime throughout.
double clampedMouseOffset(double fromTime, double toTime, double* last) {
    const double total = std::floor(toTime - fromTime + 0.5);
    const double step = total - *last;
    *last = total;
    return step;
}

// Gives the ratio of the new to the old distance from the pivot. With the pivot at 10, an edge
// going from 20 to 25 gives 15 / 10 = 1.5. A result of 0 is no scale but means that the move has
// to be refused: from 20 to 5 the ratio would be 0.5, but the edge has changed sides, so 0 comes
// back.
double boxEdgeScaleFactor(double pivotX, double previousX, double currentX) {
    const double previous = std::abs(previousX - pivotX);
    // An edge lying on the pivot has no distance to divide by, so the keys keep their scale.
    if (previous == 0) return 1.;
    const double factor = std::abs(currentX - pivotX) / previous;
    // Crossing the pivot would fold the keys over it; collapsing them onto it would lose all but one.
    if (!std::isfinite(factor) || factor <= 0 || (currentX - pivotX) * (previousX - pivotX) < 0) return 0.;
    return factor;
}

DopeSheetViewPrivate::DopeSheetViewPrivate(DopeSheetView* v) : view(v) {
    if (appPTR && !appPTR->getAppFont().isEmpty()) {
        font = QFont(appPTR->getAppFont(), appPTR->getAppFontSize());
    } else {
        font = QApplication::font();
    }
    contextMenu = new Menu(view);
}

DopeSheetViewPrivate::~DopeSheetViewPrivate() = default;

// The four one-axis conversions pass 0 for the other coordinate and drop its result, which relies
// on the two axes being mapped independently of each other.
double DopeSheetViewPrivate::zoomToWidgetX(double x) const { return zoomContext.toWidget(x, 0).x(); }

double DopeSheetViewPrivate::zoomToWidgetY(double y) const { return zoomContext.toWidget(0, y).y(); }

double DopeSheetViewPrivate::widgetToZoomX(double x) const { return zoomContext.toPanel(x, 0).x(); }

double DopeSheetViewPrivate::widgetToZoomY(double y) const { return zoomContext.toPanel(0, y).y(); }

QPointF DopeSheetViewPrivate::toZoom(const QPointF& w) const { return zoomContext.toPanel(w.x(), w.y()); }

QPointF DopeSheetViewPrivate::toWidget(const QPointF& z) const { return zoomContext.toWidget(z.x(), z.y()); }

// The time is in zoom coordinates but y is in widget pixels. The box is built 7 pixels to each
// side in the widget and then converted, so it stays 14 pixels wide and high at any zoom. Widget y
// grows downwards and zoom y upwards, hence y + 7 gives the lower edge y1.
RectD DopeSheetViewPrivate::getKeyFrameBoundingRectZoomCoords(double time, double y) const {
    const double wx = zoomToWidgetX(time);
    return RectD(widgetToZoomX(wx - 7), widgetToZoomY(y + 7), widgetToZoomX(wx + 7), widgetToZoomY(y - 7));
}

// The top left corner on screen is (x1, y2), because zoom y grows upwards. The sizes are scaled by
// pixels per unit: with 800 pixels showing 200 frames, a span of 50 frames becomes 200 pixels
// wide.
QRectF DopeSheetViewPrivate::rectToWidgetCoordinates(const RectD& r) const {
    const QPointF topLeft = toWidget({r.x1, r.y2});
    return QRectF(topLeft.x(), topLeft.y(), (r.x2 - r.x1) * zoomContext.screenWidth / zoomContext.visibleWidth(),
                  (r.y2 - r.y1) * zoomContext.screenHeight / zoomContext.visibleHeight());
}

// Only the vertical extent of the item is used; the row spans the whole visible width. The height
// is negative, since lower is the smaller value in zoom coordinates: top() is the larger y and
// bottom() the smaller. Normalizing the rectangle would swap them under clipRect, which takes
// bottom() as its y1.
QRectF DopeSheetViewPrivate::nameItemRectToRowRect(const QRectF& r) const {
    const double upper = widgetToZoomY(r.top());
    const double lower = widgetToZoomY(r.top() + r.height());
    return QRectF(zoomContext.viewLeft, upper, zoomContext.visibleWidth(), lower - upper);
}

// Combines the time range of the row with its vertical place on screen, in zoom coordinates. When
// it returns false, rect is left untouched, so callers must test the result before reading it.
bool DopeSheetViewPrivate::clipRect(DSNode* row, RectD* rect) const {
    const auto found = nodeRanges.find(row);
    if (found == nodeRanges.end()) return false;
    // A row under a collapsed one has no place on screen: its clip is neither drawn nor grabbed there.
    const QRect item = itemRect(row->getTreeItem());
    if (!item.isValid()) return false;
    const QRectF rowRect = nameItemRectToRowRect(item);
    *rect = RectD(found->second.first, rowRect.bottom(), found->second.second, rowRect.top());
    return true;
}

int DopeSheetViewPrivate::rowCenterY(QTreeWidgetItem* item) const {
    const QRect r = itemRect(item);
    return r.center().y();
}

// While a snapshot from cacheItemRects is in force, it is the sole source, and an item missing
// from it counts as having no place on screen, told by an invalid rectangle. Otherwise the tree is
// asked each time.
QRect DopeSheetViewPrivate::itemRect(QTreeWidgetItem* item) const {
    if (!paintRectsValid) return hierarchyView->visualItemRect(item);
    const auto found = paintRects.find(item);
    return found == paintRects.end() ? QRect() : found->second;
}

// Takes a snapshot of the shown rows. Each row also widens the extent of its ancestors: a node at
// y 0 to 19 with children at 20 to 39 and 40 to 59 ends up with an extent of 0 to 59, while its
// entry in paintRects stays 0 to 19.
void DopeSheetViewPrivate::cacheItemRects() {
    clearItemRects();
    hierarchyView->forEachShownRow([&](QTreeWidgetItem* item, const QRect& rect) {
        if (!firstShownItem) firstShownItem = item;
        paintRects[item] = rect;
        paintExtents[item] = rect;
        // Rows come in tree order, so every item above this one in the tree is already there.
        for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
            // Looked up with find, so that an ancestor which was not reported as shown does not
            // get an entry.
            const auto found = paintExtents.find(parent);
            if (found != paintExtents.end()) found->second |= rect;
        }
    });
    // Set once the maps are full and before prepareRows, so that any itemRect call from there on
    // is answered by the snapshot.
    paintRectsValid = true;
    prepareRows();
}

// Puts itemRect back to asking the tree. The maps are keyed by plain item pointers, so a snapshot
// must not be used beyond the life of the items or a change of the layout.
void DopeSheetViewPrivate::clearItemRects() {
    paintRectsValid = false;
    paintRects.clear();
    paintExtents.clear();
    paintNodes.clear();
    paintSelectedKeys.clear();
    paintKeys.clear();
    firstShownItem = nullptr;
}

// Unlike itemRect this has no fallback to the tree: without a snapshot it gives an invalid
// rectangle for every row.
QRect DopeSheetViewPrivate::nodeExtent(const DSNode* row) const {
    const auto found = paintExtents.find(row->getTreeItem());
    return found == paintExtents.end() ? QRect() : found->second;
}

// ---- Hit tests --------------------------------------------------------------------------------------------------

namespace {

// The comparison is strict, so a box without width or height is none. Keys that all lie at one
// time therefore give no box to grab.
bool isValid(const RectD& r) { return r.x1 < r.x2 && r.y1 < r.y2; }

}  // namespace

// Takes widget pixels, as do the two edge tests below. The reach is 14 pixels above and below the
// box but nothing sideways, where the edge strips begin.
bool DopeSheetViewPrivate::isNearbySelectedKeysBRec(const QPointF& p) const {
    if (!isValid(selectedKeysBRect)) return false;
    const QRectF b = rectToWidgetCoordinates(selectedKeysBRect);
    return b.left() <= p.x() && p.x() <= b.right() && b.top() - 14 <= p.y() && p.y() <= b.bottom() + 14;
}

// The strip lies outside the box: with the right edge at 300 it covers 300 to 314. At exactly 300
// the test for the box holds too, so the order in which a caller asks decides.
bool DopeSheetViewPrivate::isNearbySelectedKeysBRectRightEdge(const QPointF& p) const {
    if (!isValid(selectedKeysBRect)) return false;
    const QRectF b = rectToWidgetCoordinates(selectedKeysBRect);
    return b.right() <= p.x() && p.x() <= b.right() + 14 && b.top() - 14 <= p.y() && p.y() <= b.bottom() + 14;
}

bool DopeSheetViewPrivate::isNearbySelectedKeysBRectLeftEdge(const QPointF& p) const {
    if (!isValid(selectedKeysBRect)) return false;
    const QRectF b = rectToWidgetCoordinates(selectedKeysBRect);
    return b.left() - 14 <= p.x() && p.x() <= b.left() && b.top() - 14 <= p.y() && p.y() <= b.bottom() + 14;
}

// Compared without conversion, so both the point and the polygon have to be in zoom coordinates.
bool DopeSheetViewPrivate::isNearByCurrentFrameIndicatorBottom(const QPointF& z) const {
    return currentFrameIndicatorBottomPoly.containsPoint(z, Qt::OddEvenFill);
}

// The point comes in zoom coordinates and is taken back to pixels, so that the reach of 14 pixels
// does not change with the zoom.
bool DopeSheetViewPrivate::isNearByClipRectLeft(const QPointF& z, const RectD& r) const {
    const QPointF p = toWidget(z);
    const QRectF w = rectToWidgetCoordinates(r);
    return w.left() - 14 <= p.x() && p.x() <= w.left() && w.top() - 14 <= p.y() && p.y() <= w.bottom() + 14;
}

bool DopeSheetViewPrivate::isNearByClipRectRight(const QPointF& z, const RectD& r) const {
    const QPointF p = toWidget(z);
    const QRectF w = rectToWidgetCoordinates(r);
    return w.right() <= p.x() && p.x() <= w.right() + 14 && w.top() - 14 <= p.y() && p.y() <= w.bottom() + 14;
}

// A band of 8 pixels to either side of the lower edge. It overlaps the strips of both side edges
// at the corners, so a caller that wants the trims to win there must test them first.
bool DopeSheetViewPrivate::isNearByClipRectBottom(const QPointF& z, const RectD& r) const {
    const QPointF p = toWidget(z);
    const QRectF w = rectToWidgetCoordinates(r);
    return w.left() - 8 <= p.x() && p.x() <= w.right() + 14 && w.bottom() - 8 <= p.y() && p.y() <= w.bottom() + 8;
}

std::vector<DopeSheetKey> DopeSheetViewPrivate::isNearByKeyframe(const DSNodePtr& row, const QPointF& p) const {
    std::vector<DopeSheetKey> keys;
    for (const auto& [item, knobRow] : row->getItemKnobMap()) {
        // Dimension -1 stands for all dimensions of a parameter and not for one curve.
        if (knobRow->getDimension() == -1) continue;
        const KnobGuiPtr gui = knobRow->getKnobGui();
        const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), knobRow->getDimension()) : CurvePtr();
        if (!curve) continue;
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
            // Only the horizontal distance counts, under 5 pixels; the caller has already picked
            // the row. Several keys can match, above all when zoomed out.
            if (std::abs(p.x() - zoomToWidgetX(key.getTime())) < 5) keys.emplace_back(knobRow, key);
        }
    }
    return keys;
}

std::vector<DopeSheetKey> DopeSheetViewPrivate::isNearByKeyframe(const DSKnobPtr& row, const QPointF& p) const {
    std::vector<DopeSheetKey> keys;
    const KnobGuiPtr gui = row->getKnobGui();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (!knob) return keys;
    // A row of dimension -1 covers every dimension: with three of them the loop runs over 0, 1 and
    // 2. A row of dimension 1 runs over 1 alone.
    const int first = row->getDimension() == -1 ? 0 : row->getDimension();
    const int last = row->getDimension() == -1 ? knob->getDimension() - 1 : row->getDimension();
    for (int d = first; d <= last; ++d) {
        // The keys as the view shows them: while the node renders, an edit is not yet in the parameter's own curve.
        const CurvePtr curve = shownCurveOf(knob, d);
        if (!curve) continue;
        DSKnobPtr context = row;
        // A key found through the row for all dimensions is reported under the row of its own
        // dimension, and dropped if that has none.
        if (row->getDimension() == -1) context = model->mapNameItemToDSKnob(row->findDimTreeItem(d));
        if (!context) continue;
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
            if (std::abs(p.x() - zoomToWidgetX(key.getTime())) < 5) keys.emplace_back(context, key);
        }
    }
    return keys;
}

// The order of the tests is the priority: the selection box, its edges, the frame indicator,
// clips, the edges of clips, and last the keys of the row under the pointer.
Qt::CursorShape DopeSheetViewPrivate::getCursorDuringHover(const QPointF& p) const {
    const QPointF z = toZoom(p);
    if (isNearbySelectedKeysBRec(p)) return Qt::OpenHandCursor;
    if (isNearbySelectedKeysBRectRightEdge(p) || isNearbySelectedKeysBRectLeftEdge(p)) return Qt::SplitHCursor;
    if (isNearByCurrentFrameIndicatorBottom(z)) return Qt::SplitHCursor;
    // A clip under the pointer first, then the edges within reach of it: the edge of a clip on the next row does
    // not take the pointer from inside a clip, a retime's either, which a press selects without a drag.
    bool onClip = false;
    for (const auto& [item, row] : model->getItemNodeMap()) {
        RectD r;
        if (!row->isRangeDrawingEnabled() || !clipRect(row.get(), &r) || !isInsideClip(r, z)) continue;
        // Nor a clip that a link, an expression or a disabled frame holds, which no drag moves.
        if (row->getItemType() != eDopeSheetItemTypeRetime && isMovableClip(row->getInternalNode())) {
            return Qt::OpenHandCursor;
        }
        // Reached for a clip that shows no hand. It switches off the whole edge loop below, and
        // the keys of the row still get their turn.
        onClip = true;
        break;
    }
    for (const auto& [item, row] : model->getItemNodeMap()) {
        RectD r;
        if (onClip || !row->isRangeDrawingEnabled() || row->getItemType() != eDopeSheetItemTypeReader ||
            !clipRect(row.get(), &r)) {
            continue;
        }
        // An end that a trim may not change shows no trim, as a press there starts none.
        if ((isNearByClipRectLeft(z, r) && model->canTrimReader(row, true)) ||
            (isNearByClipRectRight(z, r) && model->canTrimReader(row, false))) {
            return Qt::SplitHCursor;
        }
        // Comes after the trims because its band overlaps theirs at the corners; where a trim is
        // not allowed, the slip can still show there.
        if (model->canSlipReader(row) && isNearByClipRectBottom(z, r)) return Qt::SizeHorCursor;
    }
    // The x is fixed at 0 as only the row matters. Below the last row there is no item, which
    // leaves the arrow.
    QTreeWidgetItem* item = hierarchyView->itemAt(0, static_cast<int>(p.y()));
    if (!item) return Qt::ArrowCursor;
    if (const DSNodePtr row = model->mapNameItemToDSNode(item)) {
        return row->getItemType() == eDopeSheetItemTypeCommon && !isNearByKeyframe(row, p).empty() ? Qt::CrossCursor
                                                                                                  : Qt::ArrowCursor;
    }
    const DSKnobPtr knobRow = hierarchyView->getDSKnobAt(static_cast<int>(p.y()));
    return knobRow && !isNearByKeyframe(knobRow, p).empty() ? Qt::CrossCursor : Qt::ArrowCursor;
}

// Goes by the drag in progress and not by the pointer, so the shape holds when the pointer leaves
// the narrow strip where the drag began.
Qt::CursorShape DopeSheetViewPrivate::getCursorForEventState(DopeSheetView::EventStateEnum state) const {
    switch (state) {
        case DopeSheetView::eEventStateReaderLeftTrim:
        case DopeSheetView::eEventStateReaderRightTrim:
        case DopeSheetView::eEventStateMoveCurrentFrameIndicator:
        case DopeSheetView::eEventStateDraggingMidRightBbox:
        case DopeSheetView::eEventStateDraggingMidLeftBbox:
            return Qt::SplitHCursor;
        case DopeSheetView::eEventStateReaderSlip:
            return Qt::SizeHorCursor;
        case DopeSheetView::eEventStateMoveKeyframeSelection:
            return Qt::OpenHandCursor;
        default:
            return Qt::ArrowCursor;
    }
}

// The corners may come in any order: (30, 5) and (10, 20) give x from 10 to 30 and y from 5 to 20.
void DopeSheetViewPrivate::computeSelectionRect(const QPointF& a, const QPointF& b) {
    selectionRect = RectD(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()));
}

// Changes need only set the flag; however many there are, the box is computed once, at the next
// call.
void DopeSheetViewPrivate::refreshStaleSelectedKeysBRect() {
    if (selectedKeysBRectStale) computeSelectedKeysBRect();
}

// Everything is reset before the first return, so a selection that yields no box leaves none
// behind from earlier. Times are in frames, while the rows are gathered in widget pixels and
// converted at the end.
void DopeSheetViewPrivate::computeSelectedKeysBRect() {
    selectedKeysBRectStale = false;
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    model->getSelectionModel()->getCurrentSelection(&keys, &nodes);
    // A key selected anew after a move, whose undo then took the key back, is no longer where the selection has it
    // (its redo brings it there again): until then it has no place for the box to take in.
    keys.remove_if([](const DSKeyPtr& key) {
        const DSKnobPtr row = key->getContext();
        const CurvePtr curve = row ? shownCurveOf(row->getInternalKnob(), row->getDimension()) : CurvePtr();
        KeyFrame held;
        // A key without a row is kept: its time still counts below, though it adds no height.
        return row && (!curve || !curve->getKeyFrameWithTime(key->key.getTime(), &held));
    });
    selectedKeysBRect = RectD();
    selectedTimes = {0., 0.};
    // Counted after the removal above, so two selected keys of which one is no longer on its curve
    // give no box.
    if (keys.size() + nodes.size() < 2) return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Start values that any real one replaces; those still infinite afterwards tell that nothing
    // was found.
    double x1 = inf, y1 = inf, x2 = -inf, y2 = -inf;
    const auto widenY = [&](QTreeWidgetItem* item) {
        const QRect r = hierarchyView->visualItemRect(item);
        if (!r.isValid()) return;
        const double cy = (r.top() + r.bottom()) / 2;
        y1 = std::min(y1, cy);
        y2 = std::max(y2, cy);
    };
    for (const DSKeyPtr& key : keys) {
        x1 = std::min(x1, key->key.getTime());
        x2 = std::max(x2, key->key.getTime());
        if (const DSKnobPtr row = key->getContext()) widenY(row->getTreeItem());
    }
    for (const DSNodePtr& node : nodes) {
        // An empty range is no clip: it has no place in time for the box to reach.
        const auto found = nodeRanges.find(node.get());
        if (found == nodeRanges.end() || isNoClip(found->second)) continue;
        x1 = std::min(x1, found->second.first);
        x2 = std::max(x2, found->second.second);
        widenY(node->getTreeItem());
    }
    if (!std::isfinite(x1) || !std::isfinite(x2)) return;
    // The times are kept also when no selected row has a place on screen (all rolled up in collapsed rows): there
    // is then no box, but the selection can still be framed.
    selectedTimes = {x1, x2};
    if (!std::isfinite(y1) || !std::isfinite(y2)) return;
    // Widget y grows downwards, so the largest centre belongs to the lowest row. The centres serve
    // to find the rows again, whose full heights then bound the box.
    QTreeWidgetItem* lowest = hierarchyView->itemAt(0, static_cast<int>(y2));
    QTreeWidgetItem* highest = hierarchyView->itemAt(0, static_cast<int>(y1));
    if (!lowest || !highest) return;
    const double bottom = widgetToZoomY(hierarchyView->visualItemRect(lowest).bottom());
    const double top = widgetToZoomY(hierarchyView->visualItemRect(highest).top());
    RectD box(x1, bottom, x2, top);
    if (isValid(box)) {
        // Widens the box by 7 pixels on both sides, the half width of a key's box, so the
        // outermost keys fit inside. At 2 pixels per frame that is 3.5 frames: 10 to 20 becomes
        // 6.5 to 23.5. A box of no width is not widened, or it would become valid.
        const double margin = widgetToZoomX(zoomToWidgetX(x1) - 7);
        box.x2 += x1 - margin;
        box.x1 = margin;
    }
    selectedKeysBRect = box;
}

}  // namespace Ombrix
