// What the mouse does in the dope sheet view: presses that pick keys, clips, edges and the current frame, drags
// that move, trim, slip, scale and band-select in whole frames, zoom and pan, the double-click that sets a key,
// and the context menu.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTreeWidgetItem>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/geometry/Transform.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetViewPrivate.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {
namespace {

using Selection = DopeSheetSelectionModel;

bool isValid(const RectD& r) { return r.x1 < r.x2 && r.y1 < r.y2; }

Qt::KeyboardModifiers modifiersOf(const QInputEvent* e) {
    return e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

bool onlyShift(const QInputEvent* e) { return modifiersOf(e) == Qt::ShiftModifier; }

bool onlyControl(const QInputEvent* e) { return modifiersOf(e) == Qt::ControlModifier; }

bool alt(const QInputEvent* e) { return e->modifiers() & Qt::AltModifier; }

bool meta(const QInputEvent* e) { return e->modifiers() & Qt::MetaModifier; }

enum PressKind { ePressNothing, ePressHitTests, ePressPan, ePressZoom, ePressMenu };

PressKind classifyPress(const QMouseEvent* e) {
    const Qt::MouseButtons b = e->buttons();
    const bool a = alt(e), m = meta(e);
    if (b == Qt::LeftButton) {
        if (!a && !m) return ePressHitTests;
        if (a && !m) return ePressPan;
        if (!a && m) return ePressMenu;
        return ePressZoom;
    }
    if (b == Qt::MiddleButton) {
        if (!a && !m) return ePressPan;
        if (a && !m) return ePressZoom;
        return ePressNothing;
    }
    if (b == Qt::RightButton) return !a && !m ? ePressMenu : ePressNothing;
    if ((b & Qt::LeftButton) && (b & Qt::MiddleButton)) return ePressZoom;
    if ((b & Qt::MiddleButton) && !(b & Qt::LeftButton)) return a && !m ? ePressZoom : ePressNothing;
    if ((b & Qt::LeftButton) && !(b & Qt::MiddleButton)) return a && m ? ePressZoom : ePressNothing;
    return ePressNothing;
}

/// Far out, the view shows times beyond any frame number: the time line goes as far as it can that way.
void seek(const TimeLinePtr& timeline, double frame) {
    if (timeline) timeline->seekFrame(clampedFrame(frame), false, nullptr, eTimelineChangeReasonDopeSheetSeek);
}

void setDraft(Gui* gui, bool on) {
    if (gui) gui->setDraftRenderEnabled(on);
}

// A drag over, the viewers drop its draft and, under auto proxy, render again at full quality.
void endDraft(Gui* gui) {
    if (!gui || !gui->isDraftRenderEnabled()) return;
    gui->setDraftRenderEnabled(false);
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    if (settings && settings->isAutoProxyEnabled()) {
        if (const GuiAppInstancePtr app = gui->getApp()) app->renderAllViewers(true);
    }
}

}  // namespace

void centerCurveEditorOn(Gui* gui, double left, double right) {
    CurveEditor* editor = curveEditorOf(gui);
    if (CurveWidget* curves = editor ? editor->getCurveWidget() : nullptr) curves->centerOn(left, right);
}

void DopeSheetView::mousePressEvent(QMouseEvent* e) {
    if (DopeSheetEditor* editor = _imp->model->getEditor()) editor->onInputEventCalled();
    setFocus(Qt::MouseFocusReason);
    // Before the new gesture: a drag whose release went elsewhere ends with the gesture it was.
    _imp->model->endDrag();
    beginDopeSheetGesture();
    DopeSheetViewPrivate& d = *_imp;
    d.refreshStaleSelectedKeysBRect();
    // A drag whose release went elsewhere (a dialog that popped up mid-drag took it) ends here: the new press
    // starts its own gesture rather than carrying on with the old one.
    if (d.eventState != eEventStateNoEditingState) {
        d.eventState = eEventStateNoEditingState;
        d.currentEditedReader.reset();
        endDraft(d.gui);
    }
    d.selectionRect = RectD();
    // Pans and box-edge scales measure each step from the previous position: a press that came without a move
    // to it must not leave that at wherever the pointer was last seen.
    d.lastPosOnMouseMove = e->localPos();
    switch (classifyPress(e)) {
        case ePressNothing:
            return;
        case ePressPan:
            d.eventState = eEventStateDraggingView;
            return;
        case ePressMenu:
            d.createContextMenu();
            d.contextMenu->exec(e->globalPos());
            e->accept();
            return;
        case ePressZoom:
            d.eventState = eEventStateZoomingView;
            d.lastPosOnMousePress = d.lastPosOnMouseMove = e->localPos();
            return;
        case ePressHitTests:
            break;
    }
    const QPointF pos = e->localPos();
    const QPointF zoomPos = d.toZoom(pos);
    const bool shiftAlone = onlyShift(e);
    if (isValid(d.selectedKeysBRect) && d.isNearbySelectedKeysBRec(pos)) {
        d.eventState = eEventStateMoveKeyframeSelection;
    } else if (d.isNearByCurrentFrameIndicatorBottom(zoomPos)) {
        d.eventState = eEventStateMoveCurrentFrameIndicator;
    } else if (isValid(d.selectedKeysBRect) && d.isNearbySelectedKeysBRectLeftEdge(pos)) {
        d.eventState = eEventStateDraggingMidLeftBbox;
    } else if (isValid(d.selectedKeysBRect) && d.isNearbySelectedKeysBRectRightEdge(pos)) {
        d.eventState = eEventStateDraggingMidRightBbox;
    }
    const Selection::SelectionTypeFlags flags =
        shiftAlone ? Selection::SelectionTypeFlags(Selection::eSelectionTypeAdd)
                   : Selection::SelectionTypeFlags(Selection::eSelectionTypeClear | Selection::eSelectionTypeAdd);
    Selection* selection = d.model->getSelectionModel();
    bool onClip = false;
    if (d.eventState == eEventStateNoEditingState) {
        // A clip under the pointer first, then the edges of readers within reach: the edge of a clip on the next
        // row does not take a press inside a clip.
        for (const auto& [item, row] : d.model->getItemNodeMap()) {
            RectD r;
            if (!row->isRangeDrawingEnabled() || !d.clipRect(row.get(), &r) || !d.isInsideClip(r, zoomPos)) continue;
            selection->makeSelection({}, {row}, flags);
            onClip = true;
            if (row->getItemType() != eDopeSheetItemTypeRetime) d.eventState = eEventStateMoveKeyframeSelection;
            break;
        }
    }
    if (d.eventState == eEventStateNoEditingState && !onClip) {
        for (const auto& [item, row] : d.model->getItemNodeMap()) {
            RectD r;
            if (!row->isRangeDrawingEnabled() || row->getItemType() != eDopeSheetItemTypeReader ||
                !d.clipRect(row.get(), &r)) {
                continue;
            }
            d.currentEditedReader = row;
            if (d.isNearByClipRectLeft(zoomPos, r) && d.model->canTrimReader(row, true)) {
                selection->makeSelection({}, {row}, flags);
                d.eventState = eEventStateReaderLeftTrim;
                break;
            }
            if (d.isNearByClipRectRight(zoomPos, r) && d.model->canTrimReader(row, false)) {
                selection->makeSelection({}, {row}, flags);
                d.eventState = eEventStateReaderRightTrim;
                break;
            }
            if (d.model->canSlipReader(row) && d.isNearByClipRectBottom(zoomPos, r)) {
                selection->makeSelection({}, {row}, flags);
                d.eventState = eEventStateReaderSlip;
                break;
            }
        }
    }
    if (d.eventState == eEventStateNoEditingState) {
        std::vector<DopeSheetKey> keys;
        QTreeWidgetItem* item = d.hierarchyView->itemAt(0, static_cast<int>(pos.y()));
        if (const DSNodePtr row = item ? d.model->mapNameItemToDSNode(item) : DSNodePtr()) {
            if (row->getItemType() == eDopeSheetItemTypeCommon) keys = d.isNearByKeyframe(row, pos);
        } else if (const DSKnobPtr knobRow = d.hierarchyView->getDSKnobAt(static_cast<int>(pos.y()))) {
            keys = d.isNearByKeyframe(knobRow, pos);
        }
        if (!keys.empty()) {
            selection->makeSelection(keys, {}, flags | Selection::eSelectionTypeRecurse);
            d.eventState = eEventStateMoveKeyframeSelection;
        }
    }
    if (d.eventState == eEventStateNoEditingState) {
        // A retime's clip starts no drag, and stays selected.
        if (!shiftAlone && !onClip) {
            selection->clearKeyframeSelection();
            if (d.hierarchyView->getDSKnobAt(static_cast<int>(pos.y()))) {
                seek(d.timeline, std::floor(zoomPos.x() + 0.5));
            }
        }
        d.selectionRect = RectD(zoomPos.x(), zoomPos.y(), zoomPos.x(), zoomPos.y());
    }
    d.lastPosOnMousePress = pos;
    d.keyDragLastMovement = 0;
}

void DopeSheetView::mouseMoveEvent(QMouseEvent* e) {
    DopeSheetViewPrivate& d = *_imp;
    d.refreshStaleSelectedKeysBRect();
    ViewProjection& z = d.zoomContext;
    const QPointF pos = e->localPos();
    const Qt::MouseButtons b = e->buttons();
    if (b == Qt::NoButton) {
        setCursor(d.getCursorDuringHover(pos));
    } else if (d.eventState == eEventStateZoomingView) {
        // The drag reaches further than the wheel both ways.
        d.zoomTimeAbout(d.lastPosOnMousePress.x(), static_cast<int>(2 * (pos.x() - d.lastPosOnMouseMove.x())),
                        0.0001, 10000);
    } else if ((b == Qt::MiddleButton && !alt(e) && !meta(e)) || (b == Qt::LeftButton && alt(e) && !meta(e))) {
        z.viewLeft += d.widgetToZoomX(d.lastPosOnMouseMove.x()) - d.widgetToZoomX(pos.x());
        d.computeSelectedKeysBRect();
        update();
        d.tripleSyncAfterViewChange();
    } else if (b == Qt::LeftButton && !alt(e) && !meta(e)) {
        d.onMouseLeftButtonDrag(e);
    }
    // While a button is down the cursor tells what the drag does, not what lies under the pointer.
    if (b != Qt::NoButton) setCursor(d.getCursorForEventState(d.eventState));
    d.lastPosOnMouseMove = pos;
}

void DopeSheetViewPrivate::onMouseLeftButtonDrag(QMouseEvent* e) {
    const QPointF m = toZoom(e->localPos());
    const QPointF p = toZoom(lastPosOnMousePress);
    const double delta = clampedMouseOffset(p.x(), m.x(), &keyDragLastMovement);
    model->beginDragStep();
    switch (eventState) {
        case DopeSheetView::eEventStateNoEditingState:
            eventState = DopeSheetView::eEventStateSelectionRect;
            break;
        case DopeSheetView::eEventStateReaderLeftTrim:
        case DopeSheetView::eEventStateReaderRightTrim: {
            // Nothing moves while the pointer stays within half a frame of the press.
            if (!currentEditedReader || (delta == 0 && keyDragLastMovement == 0)) break;
            const NodePtr node = currentEditedReader->getInternalNode();
            const auto offset = std::dynamic_pointer_cast<Knob<int>>(node ? node->getKnobByName("timeOffset") : nullptr);
            if (!offset) break;
            // Then the edge goes to the frame nearest the pointer, wherever the pointer is, not only when it has
            // come another whole frame since the press, which lies between two frames. A clip's right edge is where
            // the frame after its last one would start, so the last frame is the one before.
            const bool left = eventState == DopeSheetView::eEventStateReaderLeftTrim;
            const double frame = std::floor(m.x() + 0.5 - offset->getValue(0)) - (left ? 0 : 1);
            const auto end = std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName(left ? "firstFrame" : "lastFrame"));
            if (end && end->getValue(0) == frame) break;
            setDraft(gui, true);
            if (left) {
                model->trimReaderLeft(currentEditedReader, frame);
            } else {
                model->trimReaderRight(currentEditedReader, frame);
            }
            break;
        }
        case DopeSheetView::eEventStateReaderSlip:
            if (delta == 0 || !currentEditedReader) break;
            setDraft(gui, true);
            followPointer(delta, model->slipReader(currentEditedReader, delta));
            break;
        case DopeSheetView::eEventStateSelectionRect:
            computeSelectionRect(p, m);
            view->update();
            break;
        case DopeSheetView::eEventStateMoveKeyframeSelection:
            if (delta == 0) break;
            setDraft(gui, true);
            followPointer(delta, model->moveSelectedKeysAndNodes(delta));
            break;
        case DopeSheetView::eEventStateMoveCurrentFrameIndicator:
            if (delta == 0) break;
            setDraft(gui, true);
            moveCurrentFrameIndicator(delta);
            break;
        case DopeSheetView::eEventStateDraggingMidRightBbox:
        case DopeSheetView::eEventStateDraggingMidLeftBbox: {
            setDraft(gui, true);
            const RectD& box = selectedKeysBRect;
            // The key at the other end stays where it is: the box's edge lies a margin beyond it.
            double pivotX = eventState == DopeSheetView::eEventStateDraggingMidLeftBbox ? selectedTimes.second
                                                                                         : selectedTimes.first;
            if ((e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
                pivotX = (selectedTimes.first + selectedTimes.second) / 2;
            }
            const double pivotY = (box.y1 + box.y2) / 2;
            // Times only: the factor comes from horizontal distances to the pivot, step after step, so that the
            // steps of a drag multiply to the distance now over the distance at the press.
            const double factor = boxEdgeScaleFactor(pivotX, widgetToZoomX(lastPosOnMouseMove.x()), m.x());
            if (factor == 0 || factor == 1) break;
            const Transform::Matrix3x3 matrix =
                Transform::matTransformCanonical(0, 0, factor, 1, 0, 0, true, 0, pivotX, pivotY);
            model->transformSelectedKeys(matrix);
            break;
        }
        default:
            break;
    }
    model->endDragStep();
}

void DopeSheetViewPrivate::followPointer(double asked, double moved) {
    // What the drag has moved so far, not what the pointer has: a step held back by a neighbouring key or the ends
    // of the media is made up for as soon as the pointer comes back within reach, and the keys or the clip stand
    // where the pointer says again rather than as far off as the step fell short.
    keyDragLastMovement += moved - asked;
}

void DopeSheetViewPrivate::moveCurrentFrameIndicator(double dt) {
    if (!gui || !timeline) return;
    if (const GuiAppInstancePtr app = gui->getApp()) app->setLastViewerUsingTimeline(NodePtr());
    const double frame = timeline->currentFrame() + dt;
    setDraft(gui, true);
    seek(timeline, frame);
}

void DopeSheetView::mouseReleaseEvent(QMouseEvent* e) {
    DopeSheetViewPrivate& d = *_imp;
    d.refreshStaleSelectedKeysBRect();
    d.model->endDrag();
    beginDopeSheetGesture();
    switch (d.eventState) {
        case eEventStateReaderLeftTrim:
        case eEventStateReaderRightTrim:
        case eEventStateReaderSlip:
        case eEventStateMoveKeyframeSelection:
        case eEventStateMoveCurrentFrameIndicator:
        case eEventStateDraggingMidRightBbox:
        case eEventStateDraggingMidLeftBbox:
            endDraft(d.gui);
            break;
        case eEventStateSelectionRect: {
            if (isValid(d.selectionRect)) {
                std::vector<DopeSheetKey> keys;
                std::vector<DSNodePtr> nodes;
                d.createSelectionFromRect(d.selectionRect, &keys, &nodes);
                d.model->getSelectionModel()->makeSelection(
                    keys, nodes, onlyShift(e) ? Selection::eSelectionTypeToggle : Selection::eSelectionTypeAdd);
                d.computeSelectedKeysBRect();
            }
            break;
        }
        default:
            break;
    }
    d.selectionRect = RectD();
    update();
    if (d.eventState != eEventStateNoEditingState) {
        d.eventState = eEventStateNoEditingState;
        d.currentEditedReader.reset();
    }
    // The drag's cursor gives way to the one for what is now under the pointer, without waiting for a move.
    if (e->buttons() == Qt::NoButton) setCursor(d.getCursorDuringHover(e->localPos()));
}

void DopeSheetView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a quick pair comes as a double-click: without Ctrl it is a press like the first, which
    // grabs what lies under it for the drag that may follow.
    if (!onlyControl(e)) {
        mousePressEvent(e);
        return;
    }
    DopeSheetViewPrivate& d = *_imp;
    const DSKnobPtr row = d.hierarchyView->getDSKnobAt(static_cast<int>(e->localPos().y()));
    if (!row) return;
    d.insertKeyAt(row, std::floor(d.widgetToZoomX(e->localPos().x()) + 0.5));
}

void DopeSheetViewPrivate::insertKeyAt(const DSKnobPtr& row, double time) {
    const KnobIPtr knob = row->getInternalKnob();
    // Where no frame number reaches, no time line could show the key, nor seek to it.
    if (!knob || double(clampedFrame(time)) != time) return;
    const int dims = knob->getDimension();
    const int first = row->isMultiDimRoot() ? 0 : row->getDimension();
    const int last = row->isMultiDimRoot() ? dims - 1 : row->getDimension();
    for (int dim = first; dim <= last; ++dim) {
        const CurvePtr curve = knob->getGuiCurve(ViewSpec(0), dim, false);
        KeyFrame existing;
        if (curve && curve->getKeyFrameWithTime(time, &existing)) return;
    }
    seek(timeline, time);
    // One key on each of the row's own dimensions, each with that dimension's value, as one command.
    std::vector<DopeSheetKey> keys;
    for (int dim = first; dim <= last; ++dim) {
        const DSKnobPtr context = row->isMultiDimRoot() ? model->mapNameItemToDSKnob(row->findDimTreeItem(dim)) : row;
        if (!context) continue;
        KeyFrame key(time, 0, 0, 0, eKeyframeTypeSmooth);
        DSPasteKeysCommand::setKeyValueFromKnob(knob, time, &key, dim);
        keys.emplace_back(context, key);
    }
    model->insertKeys(keys);
}

void DopeSheetView::wheelEvent(QWheelEvent* e) {
    const QPoint angle = e->angleDelta();
    if (angle.y() == 0 || std::abs(angle.x()) > std::abs(angle.y())) {
        e->ignore();
        return;
    }
    _imp->zoomTimeAbout(e->position().x(), angle.y(), 0.01, 100);
}

void DopeSheetViewPrivate::zoomTimeAbout(double widgetX, int steps, double minScale, double maxScale) {
    zoomOrPannedSinceLastFit = true;
    zoomContext.zoomXAbout(QPointF(widgetToZoomX(widgetX), 0), std::pow(1.00152, steps), minScale, maxScale);
    computeSelectedKeysBRect();
    computeTimelinePositions();
    view->update();
    tripleSyncAfterViewChange();
}

void DopeSheetViewPrivate::createSelectionFromRect(const RectD& rect, std::vector<DopeSheetKey>* keys,
                                                   std::vector<DSNodePtr>* nodes) {
    for (const auto& [item, row] : model->getItemNodeMap()) {
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
            if (knobRow->getDimension() == -1) continue;
            const KnobGuiPtr gui = knobRow->getKnobGui();
            const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), knobRow->getDimension()) : CurvePtr();
            if (!curve || knobItem->isHidden()) continue;
            // A key is drawn on its own row and rolled up on the row of its parameter and on its node's row, also
            // when those are collapsed: the band takes it wherever it is on screen.
            std::vector<int> rowsShowingIt;
            QTreeWidgetItem* root = knobItem->parent();
            QTreeWidgetItem* nodeItem = row->getItemType() == eDopeSheetItemTypeGroup ? nullptr : item;
            for (QTreeWidgetItem* shown :
                 {knobItem, root != item && model->mapNameItemToDSKnob(root) ? root : nullptr, nodeItem}) {
                if (shown && !shown->isHidden() && hierarchyView->itemIsVisibleFromOutside(shown)) {
                    rowsShowingIt.push_back(rowCenterY(shown));
                }
            }
            for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                for (const int y : rowsShowingIt) {
                    const RectD box = getKeyFrameBoundingRectZoomCoords(key.getTime(), y);
                    if (box.x1 <= rect.x2 && rect.x1 <= box.x2 && box.y1 <= rect.y2 && rect.y1 <= box.y2) {
                        keys->emplace_back(knobRow, key);
                        break;
                    }
                }
            }
        }
        // A node with no clip (an empty group, a time offset that reads nothing) has nothing at frame 0 to take.
        const auto range = nodeRanges.find(row.get());
        if (range == nodeRanges.end() || isNoClip(range->second) || !itemRect(item).isValid()) continue;
        const double x = (range->second.first + range->second.second) / 2;
        const double y = widgetToZoomY(rowCenterY(item));
        if (rect.x1 <= x && x < rect.x2 && rect.y1 <= y && y < rect.y2) nodes->push_back(row);
    }
}

void DopeSheetViewPrivate::createContextMenu() {
    contextMenu->clear();
    // The submenus of the last opening, with their entries: the menu owns them, not its list of actions.
    qDeleteAll(contextMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    struct Entry {
        const char* id;
        const char* label;
        std::optional<PixmapEnum> icon;
        void (DopeSheetView::*slot)();
    };
    constexpr std::nullopt_t none = std::nullopt;
    const std::vector<std::pair<const char*, std::vector<Entry>>> menus = {
        {QT_TRANSLATE_NOOP("DopeSheetView", "Edit"),
         {{"deleteKeys", QT_TRANSLATE_NOOP("DopeSheetView", "Delete Selected Keyframes"), none,
           &DopeSheetView::deleteSelectedKeyframes},
          {"copyselectedkeyframes", QT_TRANSLATE_NOOP("DopeSheetView", "Copy Selected Keyframes"), none,
           &DopeSheetView::copySelectedKeyframes},
          {"pastekeyframes", QT_TRANSLATE_NOOP("DopeSheetView", "Paste Keyframes"), none,
           &DopeSheetView::pasteKeyframesRelative},
          {"pastekeyframesAbs", QT_TRANSLATE_NOOP("DopeSheetView", "Paste Keyframes Absolute"), none,
           &DopeSheetView::pasteKeyframesAbsolute},
          {"selectall", QT_TRANSLATE_NOOP("DopeSheetView", "Select All"), none,
           &DopeSheetView::onSelectedAllTriggered}}},
        {QT_TRANSLATE_NOOP("DopeSheetView", "Interpolation"),
         {{"constant", QT_TRANSLATE_NOOP("DopeSheetView", "Constant Interpolation"), OMBRIX_PIXMAP_INTERP_CONSTANT,
           &DopeSheetView::constantInterpSelectedKeyframes},
          {"linear", QT_TRANSLATE_NOOP("DopeSheetView", "Linear Interpolation"), OMBRIX_PIXMAP_INTERP_LINEAR,
           &DopeSheetView::linearInterpSelectedKeyframes},
          {"smooth", QT_TRANSLATE_NOOP("DopeSheetView", "Smooth Interpolation"), OMBRIX_PIXMAP_INTERP_CURVE_Z,
           &DopeSheetView::smoothInterpSelectedKeyframes},
          {"catmullrom", QT_TRANSLATE_NOOP("DopeSheetView", "Catmull-Rom Interpolation"), OMBRIX_PIXMAP_INTERP_CURVE_R,
           &DopeSheetView::catmullRomInterpSelectedKeyframes},
          {"cubic", QT_TRANSLATE_NOOP("DopeSheetView", "Cubic Interpolation"), OMBRIX_PIXMAP_INTERP_CURVE_C,
           &DopeSheetView::cubicInterpSelectedKeyframes},
          {"horiz", QT_TRANSLATE_NOOP("DopeSheetView", "Horizontal Interpolation"), OMBRIX_PIXMAP_INTERP_CURVE_H,
           &DopeSheetView::horizontalInterpSelectedKeyframes},
          {"break", QT_TRANSLATE_NOOP("DopeSheetView", "Break"), OMBRIX_PIXMAP_INTERP_BREAK,
           &DopeSheetView::breakInterpSelectedKeyframes}}},
        {QT_TRANSLATE_NOOP("DopeSheetView", "View"),
         {{"frameonselection", QT_TRANSLATE_NOOP("DopeSheetView", "Frame on Selection"), none,
           &DopeSheetView::centerOnSelection}}},
    };
    for (const auto& [title, entries] : menus) {
        auto* menu = new Menu(QCoreApplication::translate("DopeSheetView", title), contextMenu);
        for (const Entry& entry : entries) {
            auto* action = new ActionWithShortcut(
                "DopeSheetEditor", entry.id, QCoreApplication::translate("DopeSheetView", entry.label).toStdString(),
                menu, true);
            if (entry.icon) {
                QPixmap pixmap;
                getPixmapForEnum(*entry.icon, 18, &pixmap);
                action->setIcon(QIcon(pixmap));
                action->setIconVisibleInMenu(true);
            }
            QObject::connect(action, &QAction::triggered, view, entry.slot);
            menu->addAction(action);
        }
        contextMenu->addMenu(menu);
    }
}

}  // namespace Ombrix
