#include "gui/dopesheet/DopeSheetView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetViewPrivate.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/widgets/DragStepHold.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {
namespace {

bool isValid(const RectD& r) { return r.x1 < r.x2 && r.y1 < r.y2; }

}  // namespace

DopeSheetView::DopeSheetView(DopeSheet* model, HierarchyView* hierarchyView, Gui* gui, const TimeLinePtr& timeline,
                             QWidget* parent)
    : QWidget(parent), _imp(std::make_unique<DopeSheetViewPrivate>(this)) {
    _imp->model = model;
    _imp->hierarchyView = hierarchyView;
    _imp->gui = gui;
    _imp->timeline = timeline;
    setMouseTracking(true);
    // A press takes the keyboard: the panel's keys then reach the panel, not a field elsewhere in the window.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (timeline) {
        connect(timeline.get(), &TimeLine::frameChanged, this, &DopeSheetView::onTimeLineFrameChanged);
        const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
        if (const ProjectPtr project = app ? app->getProject() : ProjectPtr()) {
            connect(project.get(), &Project::frameRangeChanged, this, &DopeSheetView::onTimeLineBoundariesChanged);
        }
        onTimeLineFrameChanged(timeline->currentFrame(), 0);
    }
}

DopeSheetView::~DopeSheetView() = default;

// ---- Slots ------------------------------------------------------------------------------------------------------

void DopeSheetView::redraw() {
    // A key set or removed shows or hides rows, and so moves the rows below: the box follows its rows, from the
    // next time it is drawn or used.
    _imp->selectedKeysBRectStale = true;
    update();
}

void DopeSheetView::onTimeLineFrameChanged(SequenceTime /*time*/, int /*reason*/) {
    if (_imp->gui && _imp->gui->isGUIFrozen()) return;
    _imp->computeTimelinePositions();
    if (isVisible()) update();
}

void DopeSheetView::onTimeLineBoundariesChanged(int /*first*/, int /*last*/) {
    if (isVisible()) update();
}

void DopeSheetView::onNodeAdded(DSNode* dsNode) {
    if (!dsNode) return;
    const NodePtr node = dsNode->getInternalNode();
    const auto follow = [&](const char* name) {
        const KnobIPtr knob = node ? node->getKnobByName(name) : KnobIPtr();
        const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr;
        if (!handler) return false;
        connect(handler.get(), &KnobSignalSlotHandler::valueChanged, this, &DopeSheetView::onRangeNodeChanged,
                Qt::UniqueConnection);
        return true;
    };
    switch (dsNode->getItemType()) {
        case eDopeSheetItemTypeReader:
            if (follow("lastFrame")) follow("startingTime");
            break;
        case eDopeSheetItemTypeRetime:
            follow("speed");
            break;
        case eDopeSheetItemTypeTimeOffset:
            follow("timeOffset");
            break;
        case eDopeSheetItemTypeFrameRange:
            follow("frameRange");
            break;
        default:
            break;
    }
    // A connection made or broken at either end of a node with a row: a time offset or a retime below may now read
    // another clip, or none.
    if (node) {
        connect(node.get(), &Node::inputChanged, this, &DopeSheetView::onConnectionsChanged, Qt::UniqueConnection);
        connect(node.get(), &Node::outputsChanged, this, &DopeSheetView::onConnectionsChanged, Qt::UniqueConnection);
    }
    followNodesFeeding(dsNode);
    // Clips and group bands take their node's colour.
    if (const NodeGuiPtr gui = dsNode->getNodeGui()) {
        connect(gui.get(), &NodeGui::colorChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    }
    // The keys of every node inside a group, whatever its kind, count in the group's clip.
    if (_imp->model->isPartOfGroup(dsNode)) {
        for (const auto& [weakKnob, knobGui] : knobsOfNodeGui(dsNode->getNodeGui())) {
            const KnobIPtr knob = weakKnob.lock();
            if (!knob || !knobGui) continue;
            if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
                connect(handler.get(), &KnobSignalSlotHandler::keyFrameMoved, this, &DopeSheetView::onKeyframeChanged,
                        Qt::UniqueConnection);
            }
            connect(knobGui.get(), &KnobGui::keyFrameSet, this, &DopeSheetView::onKeyframeChanged,
                    Qt::UniqueConnection);
            connect(knobGui.get(), &KnobGui::keyFrameRemoved, this, &DopeSheetView::onKeyframeChanged,
                    Qt::UniqueConnection);
        }
    }
    _imp->computeNodeRange(dsNode);
    _imp->computeEnclosingGroupRanges(dsNode);
}

void DopeSheetView::onNodeAboutToBeRemoved(DSNode* dsNode) {
    if (!dsNode) return;
    _imp->nodeRowsLeaving.push_back(dsNode);
    _imp->computeEnclosingGroupRanges(dsNode);
    _imp->nodeRowsLeaving.remove(dsNode);
    _imp->nodeRanges.erase(dsNode);
    // A reader taken off the dope sheet while its clip's edge is dragged is trimmed or slipped no further, unseen.
    if (_imp->currentEditedReader.get() == dsNode) _imp->currentEditedReader.reset();
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::onKeyframeChanged() {
    KnobIPtr knob;
    if (auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender())) {
        knob = handler->getKnob();
    } else if (auto* knobGui = qobject_cast<KnobGui*>(sender())) {
        knob = knobGui->getKnob();
    }
    if (!knob) return;
    const DSNodePtr row = _imp->model->findDSNode(knob);
    if (!row) return;
    _imp->computeEnclosingGroupRanges(row.get());
}

void DopeSheetView::onRangeNodeChanged(ViewSpec /*view*/, int /*dimension*/, int /*reason*/) {
    auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    const KnobIPtr knob = handler ? handler->getKnob() : KnobIPtr();
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (const DSNodePtr row = node ? _imp->model->findDSNode(node.get()) : DSNodePtr()) {
        onRangeNodeOfRowChanged(row.get());
    }
}

void DopeSheetView::onConnectionsChanged() {
    const GuiAppInstancePtr app = _imp->gui ? _imp->gui->getApp() : GuiAppInstancePtr();
    const ProjectPtr project = app ? app->getProject() : ProjectPtr();
    if (project && project->isProjectClosing()) return;
    for (const auto& [item, row] : _imp->model->getItemNodeMap()) {
        const DopeSheetItemType type = row->getItemType();
        if (type != eDopeSheetItemTypeTimeOffset && type != eDopeSheetItemTypeRetime) continue;
        _imp->computeNodeRange(row.get());
        _imp->computeEnclosingGroupRanges(row.get());
        followNodesFeeding(row.get());
    }
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::followNodesFeeding(DSNode* row) {
    const DopeSheetItemType type = row->getItemType();
    if (type != eDopeSheetItemTypeTimeOffset && type != eDopeSheetItemTypeRetime) return;
    // A connection changes what the clip reads only where one of these nodes gets another input, rows or not; the
    // set is taken again after each change. A node that no longer feeds the row costs a needless recompute at most.
    for (const NodePtr& node : _imp->model->getNodesFeeding(row)) {
        connect(node.get(), &Node::inputChanged, this, &DopeSheetView::onConnectionsChanged, Qt::UniqueConnection);
    }
}

void DopeSheetView::onRangeNodeOfRowChanged(DSNode* row) {
    if (!row) return;
    _imp->computeNodeRange(row);
    // A clip inside a group changes the group's.
    _imp->computeEnclosingGroupRanges(row);
    // The time offsets after a time offset play its clip shifted by its offset too.
    if (row->getItemType() == eDopeSheetItemTypeTimeOffset) {
        const NodePtr reader = _imp->model->getNearestReader(row);
        for (const auto& [item, other] : _imp->model->getItemNodeMap()) {
            if (other.get() == row || other->getItemType() != eDopeSheetItemTypeTimeOffset || !reader ||
                _imp->model->getNearestReader(other.get()) != reader) {
                continue;
            }
            _imp->computeTimeOffsetRange(other.get());
            _imp->computeEnclosingGroupRanges(other.get());
        }
    }
    // A retime spans the frames it needs of what feeds it: a clip moved, trimmed or offset above it, a frame range
    // changed there, or the speed of a retime there, changes them, however far up.
    if (const NodePtr node = row->getInternalNode()) {
        for (const auto& [item, other] : _imp->model->getItemNodeMap()) {
            if (other.get() == row || other->getItemType() != eDopeSheetItemTypeRetime) continue;
            const std::vector<NodePtr> feeding = _imp->model->getNodesFeeding(other.get());
            if (std::find(feeding.begin(), feeding.end(), node) == feeding.end()) continue;
            _imp->computeRetimeRange(other.get());
            _imp->computeEnclosingGroupRanges(other.get());
        }
    }
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::onHierarchyViewItemExpandedOrCollapsed(QTreeWidgetItem* item) {
    if (const DSNodePtr row = _imp->model->findParentDSNode(item)) _imp->computeRangesBelow(row.get());
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::onHierarchyViewScrollbarMoved(int /*value*/) {
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::onKeyframeSelectionChanged() {
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::onSelectedAllTriggered() {
    _imp->model->getSelectionModel()->selectAll();
    if (_imp->model->getSelectionModel()->getSelectedKeyframesCount() > 1) _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetView::deleteSelectedKeyframes() {
    _imp->model->deleteSelectedKeyframes();
    update();
}

void DopeSheetView::constantInterpSelectedKeyframes() { _imp->model->setSelectedKeysInterpolation(eKeyframeTypeConstant); }
void DopeSheetView::linearInterpSelectedKeyframes() { _imp->model->setSelectedKeysInterpolation(eKeyframeTypeLinear); }
void DopeSheetView::smoothInterpSelectedKeyframes() { _imp->model->setSelectedKeysInterpolation(eKeyframeTypeSmooth); }
void DopeSheetView::catmullRomInterpSelectedKeyframes() {
    _imp->model->setSelectedKeysInterpolation(eKeyframeTypeCatmullRom);
}
void DopeSheetView::cubicInterpSelectedKeyframes() { _imp->model->setSelectedKeysInterpolation(eKeyframeTypeCubic); }
void DopeSheetView::horizontalInterpSelectedKeyframes() {
    _imp->model->setSelectedKeysInterpolation(eKeyframeTypeHorizontal);
}
void DopeSheetView::breakInterpSelectedKeyframes() { _imp->model->setSelectedKeysInterpolation(eKeyframeTypeBroken); }
void DopeSheetView::copySelectedKeyframes() { _imp->model->copySelectedKeys(); }
void DopeSheetView::pasteKeyframes(bool relative) { _imp->model->pasteKeys(relative); }
void DopeSheetView::pasteKeyframesAbsolute() { _imp->model->pasteKeys(false); }
void DopeSheetView::pasteKeyframesRelative() { _imp->model->pasteKeys(true); }

void DopeSheetView::refreshSelectionBboxAndRedraw() {
    // An edit of the dope sheet may have changed the keys inside a group: while the node renders, its keys change
    // in the widget's curve with no signal at all.
    for (const auto& [item, row] : _imp->model->getItemNodeMap()) {
        if (row->getItemType() == eDopeSheetItemTypeGroup) _imp->computeGroupRangeSafe(row.get());
    }
    _imp->computeSelectedKeysBRect();
    update();
}

// ---- Framing ----------------------------------------------------------------------------------------------------

void DopeSheetView::centerOn(double xMin, double xMax) {
    ViewProjection& z = _imp->zoomContext;
    if (z.visibleHeight() <= 0 || !(xMax > xMin) || z.screenWidth <= 0 || !std::isfinite(xMax - xMin)) return;
    z.viewLeft = xMin;
    z.aspectRatio = z.screenWidth / ((xMax - xMin) * z.zoomFactor);
    _imp->computeTimelinePositions();
    // The box round the selection stands a few pixels out from the keys at the new zoom too.
    _imp->computeSelectedKeysBRect();
    update();
}

std::pair<double, double> DopeSheetView::getKeyframeRange() const {
    std::vector<double> firsts, lasts;
    for (const auto& [item, row] : _imp->model->getItemNodeMap()) {
        if (item->treeWidget() && item->isHidden()) continue;
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
            if (knobItem->treeWidget() && knobItem->isHidden()) continue;
            const KnobGuiPtr gui = knobRow->getKnobGui();
            const KnobIPtr knob = knobRow->getInternalKnob();
            if (!gui || !knob) continue;
            for (int d = 0; d < knob->getDimension(); ++d) {
                const CurvePtr curve = gui->getCurve(ViewSpec(0), d);
                if (!curve) continue;
                const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
                if (keys.empty()) continue;
                firsts.push_back(keys.begin()->getTime());
                lasts.push_back(keys.rbegin()->getTime());
            }
        }
        // A node with no clip to show (an empty group, a time node that reads nothing) has an empty range at 0,
        // where there is nothing to frame.
        const auto range = _imp->nodeRanges.find(row.get());
        if (range != _imp->nodeRanges.end() && !isNoClip(range->second)) {
            firsts.push_back(range->second.first);
            lasts.push_back(range->second.second);
        }
    }
    if (firsts.empty() || lasts.empty()) return {0, 0};
    return {*std::min_element(firsts.begin(), firsts.end()), *std::max_element(lasts.begin(), lasts.end())};
}

std::pair<double, double> DopeSheetView::getVisibleRange() const {
    return {_imp->zoomContext.viewLeft, _imp->zoomContext.right()};
}

bool DopeSheetView::getNodeRange(DSNode* row, double* first, double* second) const {
    const auto range = _imp->nodeRanges.find(row);
    if (range == _imp->nodeRanges.end()) return false;
    *first = range->second.first;
    *second = range->second.second;
    return true;
}

RectD DopeSheetView::getSelectedKeysBRect() const {
    _imp->refreshStaleSelectedKeysBRect();
    return _imp->selectedKeysBRect;
}


QPointF DopeSheetView::keyframePosition(double time, QTreeWidgetItem* item) const {
    return {_imp->zoomToWidgetX(time), item ? double(_imp->rowCenterY(item)) : 0.};
}

void DopeSheetView::centerOnSelection() {
    _imp->refreshStaleSelectedKeysBRect();
    const int n = _imp->model->getSelectionModel()->getSelectedKeyframesCount();
    if (n == 1) return;
    double first, last;
    if (n > 1) {
        // The times of the selection, not its box: the box reaches a few pixels further, which at the zoom before
        // may be many frames, and has no place on screen when the selected rows are all collapsed.
        std::tie(first, last) = _imp->selectedTimes;
    } else {
        std::tie(first, last) = getKeyframeRange();
    }
    if (first == last) return;
    double width = last - first;
    if (width < 10) {
        first -= (10 - width) / 2;
        width = 10;
    }
    ViewProjection& z = _imp->zoomContext;
    // A view without a width keeps its zoom: the next resize frames it again.
    if (z.screenWidth <= 0 || !std::isfinite(width) || !std::isfinite(first)) return;
    // A key's image stands across its time: the framed range keeps a key's width of room at each end, so that the
    // first and the last keys show whole instead of cut in half by the view's edges.
    const double margin = z.screenWidth > 4 * kKeyImageSize ? kKeyImageSize : 0;
    z.aspectRatio = (z.screenWidth - 2 * margin) / (width * z.zoomFactor);
    z.viewLeft = first - margin / (z.aspectRatio * z.zoomFactor);
    _imp->computeTimelinePositions();
    // The box stands a few pixels out at the new zoom: also round selected clips, framed with every key when no key
    // is selected.
    _imp->computeSelectedKeysBRect();
    update();
}

void DopeSheetViewPrivate::updateCurveWidgetFrameRange() {
    centerCurveEditorOn(gui, zoomContext.viewLeft, zoomContext.right());
}

void DopeSheetViewPrivate::tripleSyncAfterViewChange() {
    if (!gui || !gui->isTripleSyncEnabled()) return;
    updateCurveWidgetFrameRange();
    gui->centerOpenedViewersOn(timeLineRangeFrame(zoomContext.viewLeft), timeLineRangeFrame(zoomContext.right()));
}

// ---- OverlaySupport ---------------------------------------------------------------------------------------------

void DopeSheetView::getViewportSize(double& width, double& height) const {
    width = this->width();
    height = this->height();
}

void DopeSheetView::getPixelScale(double& xScale, double& yScale) const {
    xScale = 1. / (_imp->zoomContext.zoomFactor * _imp->zoomContext.aspectRatio);
    yScale = 1. / _imp->zoomContext.zoomFactor;
}

void DopeSheetView::getBackgroundColour(double& r, double& g, double& b) const {
    r = g = b = 0;
    if (appPTR && appPTR->getCurrentSettings()) appPTR->getCurrentSettings()->getCurveEditorBGColor(&r, &g, &b);
}

RectD DopeSheetView::getViewportRect() const {
    const ViewProjection& z = _imp->zoomContext;
    return RectD(z.viewLeft, z.viewBottom, z.right(), z.top());
}

void DopeSheetView::getCursorPosition(double& x, double& y) const {
    const QPointF z = _imp->toZoom(mapFromGlobal(QCursor::pos()));
    x = z.x();
    y = z.y();
}

void DopeSheetView::toWidgetCoordinates(double* x, double* y) const {
    *x = _imp->zoomToWidgetX(*x);
    *y = _imp->zoomToWidgetY(*y);
}

void DopeSheetView::toCanonicalCoordinates(double* x, double* y) const {
    *x = _imp->widgetToZoomX(*x);
    *y = _imp->widgetToZoomY(*y);
}

int DopeSheetView::getWidgetFontHeight() const { return QFontMetrics(_imp->font).height(); }

int DopeSheetView::getStringWidthForCurrentFont(const std::string& text) const {
    return QFontMetrics(_imp->font).horizontalAdvance(QString::fromUtf8(text.c_str()));
}

// ---- Painting and size ------------------------------------------------------------------------------------------

void DopeSheetView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width();
    const int h = height() == 0 ? 1 : height();
    ViewProjection& z = _imp->zoomContext;
    if (w > 0 && h > 0) {
        z.screenWidth = w;
        z.screenHeight = h;
    } else {
        z.screenWidth = z.screenHeight = 0;
    }
    _imp->computeTimelinePositions();
    // The box round the selection is kept in zoom coordinates, whose top follows the height: it takes its rows again.
    _imp->computeSelectedKeysBRect();
    if (h != 1 && !_imp->zoomOrPannedSinceLastFit) centerOnSelection();
}

void DopeSheetView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    double r = 0.2, g = 0.2, b = 0.2;
    if (appPTR && appPTR->getCurrentSettings()) appPTR->getCurrentSettings()->getDopeSheetEditorBackgroundColor(&r, &g, &b);
    const QColor background = QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
    const QRect exposed = e->rect() & rect();
    const ViewProjection& z = _imp->zoomContext;
    if (z.zoomFactor <= 0 || z.viewLeft == z.right() || z.viewBottom == z.top()) {
        p.fillRect(rect(), background);
        return;
    }
    _imp->refreshStaleSelectedKeysBRect();
    _imp->cacheItemRects();
    _imp->prepareBackground(p, exposed, background);
    _imp->prepareKeys(p, exposed);
    _imp->prepareLines(exposed);
    _imp->planLines(exposed);
    _imp->layPlannedLines();
    // The layers up to the rows are laid band by band, each band through all of them before the next: the pixels
    // of one band stay in the processor's cache, where a tall view would stream its whole picture through memory
    // once for each layer. Every pixel gets the same layers in the same order as in one pass.
    _imp->paintBandIndex = 0;
    for (int top = exposed.top(); top <= exposed.bottom(); top += kPaintBandHeight, ++_imp->paintBandIndex) {
        _imp->paintBand =
            QRect(exposed.left(), top, exposed.width(), std::min(kPaintBandHeight, exposed.bottom() + 1 - top));
        p.setClipRect(_imp->paintBand);
        _imp->paintBandLaid = _imp->paintBandsLaid[_imp->paintBandIndex];
        if (!_imp->paintBandLaid) _imp->drawBackground(p);
        _imp->drawRows(p);
    }
    p.setClipping(false);
    _imp->paintBand = rect();
    _imp->paintBandLaid = false;
    if (_imp->eventState == eEventStateSelectionRect) _imp->drawSelectionRect(p);
    if (isValid(_imp->selectedKeysBRect)) _imp->drawSelectedKeysBRect(p);
    _imp->drawCurrentFrameIndicator(p);
    _imp->clearItemRects();
}

void DopeSheetView::focusInEvent(QFocusEvent* e) { QWidget::focusInEvent(e); }

void DopeSheetView::focusOutEvent(QFocusEvent* e) {
    // A dialog that takes the keyboard mid-drag takes the release too: the drag's step goes to the stack now, where
    // an undo finds it.
    _imp->model->endDrag();
    QWidget::focusOutEvent(e);
}

bool DopeSheetView::event(QEvent* e) {
    // Undo or redo pressed mid-drag: the drag's step goes to the stack before the shortcut reaches it.
    if (DragStepHold::isUndoOrRedoKey(e)) _imp->model->endDrag();
    return QWidget::event(e);
}

}  // namespace Ombrix
