#pragma once

// The state of a curve view, shared by its painting, its interaction and its editing routines.

#include <QColor>
#include <QLineF>
#include <QPoint>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveTypes.h"
#include "gui/viewer/TextRenderer.h"
#include "gui/widgets/DragStepHold.h"
#include "gui/widgets/PlotProjection.h"

class QFont;
class QUndoStack;

namespace Ombrix {

class CurveWidget;
class Menu;
class OfxParamOverlayInteract;

/// The drag in progress in a curve view.
enum InteractionStateEnum {
    eInteractionStatePanning = 0,
    eInteractionStateMovingKeys,
    eInteractionStateRubberBand,
    eInteractionStateMovingTangent,
    eInteractionStateScrubbing,
    eInteractionStateZooming,
    eInteractionStateScalingTopLeft,
    eInteractionStateScalingMidLeft,
    eInteractionStateScalingBtmLeft,
    eInteractionStateScalingMidBtm,
    eInteractionStateScalingBtmRight,
    eInteractionStateScalingMidRight,
    eInteractionStateScalingTopRight,
    eInteractionStateScalingMidTop,
    eInteractionStateIdle,
};

class CurveWidgetPrivate {
public:
    CurveWidgetPrivate(CurveWidget* widget, Gui* gui, CurveSelection* selection, const TimeLinePtr& timeline);
    ~CurveWidgetPrivate();

    // Painting
    void drawScale();
    void refreshTimelinePositions();
    void drawTimelineMarkers();
    void drawSelectedKeyFramesBbox();
    void drawCurves();
    void drawSelectionRectangle();

    // Hit tests, in widget pixels
    std::list<CurveGuiPtr>::const_iterator isNearbyCurve(const QPoint& pt, double* x = nullptr,
                                                        double* y = nullptr) const;
    bool isNearbyKeyFrame(const QPoint& pt, CurveGuiPtr* curve, KeyFrame* key, bool* hasPrevious,
                          KeyFrame* previous, bool* hasFollowing, KeyFrame* following) const;
    std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> isNearbyTangent(const QPoint& pt) const;
    /// Whether the point is near a key of a shown curve or a tangent handle of a selected key.
    bool isNearbyKeyFrameOrTangent(const QPoint& pt) const;
    SelectedKeyPtr isNearbyKeyFrameText(const QPoint& pt) const;
    std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> isNearbySelectedTangentText(
        const QPoint& pt) const;
    bool isNearbySelectedKeyFramesCrossWidget(const QPoint& pt) const;
    /// The scaling state of the box handle under the point, or idle.
    InteractionStateEnum isNearbyBboxHandle(const QPoint& pt) const;
    bool isNearbyTimelineTopPoly(const QPoint& pt) const;
    bool isNearbyTimelineBtmPoly(const QPoint& pt) const;

    // Editing
    /// Whether the curve's keys stay as they are: its parameter is disabled or linked in the curve's dimension. No
    /// edit of the view adds, removes, moves or retypes them.
    static bool isFrozenCurve(const CurveGuiPtr& curve);
    /// Adds a key on the curve under `pos`, where it crosses the pointer's frame, ready to be dragged; false when no
    /// curve is near.
    bool addKeyOnCurveAt(const QPoint& pos);
    void selectCurve(const CurveGuiPtr& curve);
    void insertSelectedKeyFrameConditionnaly(const SelectedKeyPtr& key);
    void keyFramesWithinRect(const QRectF& rect, KeySelection* keys) const;
    void refreshSelectionRectangle(double x, double y);
    void moveSelectedKeyFrames(const QPointF& oldPos, const QPointF& newPos);
    void transformSelectedKeyFrames(const QPointF& oldPos, const QPointF& newPos, bool shift);
    void moveSelectedTangent(const QPointF& pos);
    void setSelectedKeysInterpolation(KeyframeTypeEnum type);
    void refreshKeyTangents(const SelectedKeyPtr& key);
    /// Switches the viewers to draft renders for the drag in progress.
    void startDraftRender();
    /// The release of a drag that pushed edits: the owners of the edited parameters evaluate once.
    void evaluateEditedOwners(InteractionStateEnum state);
    /// The drag's step goes to the stack, or goes altogether when it changes nothing.
    void releaseDragStep();
    /// Ends any drag; the release does this, and so does a loss of focus.
    void endDrag();

    void createMenu();
    void updateDopeSheetViewFrameRange();
    void syncOthersAfterViewChange();
    void zoomBy(double delta, const QPointF& at, Qt::KeyboardModifiers modifiers);
    /// Whether `p` shows a part of the curve space of some width and height, its edges and scales finite. Far out
    /// (a framing of values near the largest number), a zoom or a pan step could leave none: such a step is not taken.
    static bool showsFiniteSpace(const ViewProjection& p);
    SelectedKeyPtr makeSelectedKey(const CurveGuiPtr& curve, const KeyFrame& key) const;
    /// Stops drawing the selected keys' box when no key is selected.
    void hideBoxWithoutKeys();
    bool renderOnEditingFinished() const;

    std::weak_ptr<OfxParamOverlayInteract> customInteract;
    QPoint lastMousePosition;
    ViewProjection zoomCtx;
    /// The factors, powers of two, by which curve coordinates are multiplied on their way to OpenGL in the paint in
    /// progress: 1 on an axis whose visible values single precision holds.
    QPointF glScale{1, 1};
    InteractionStateEnum interactionState = eInteractionStateIdle;
    Menu* rightClickMenu = nullptr;
    QColor selectedCurveColor{255, 255, 89};
    QColor nextCurveColor;
    TextRenderer textRenderer;
    QFont* textFont = nullptr;
    std::list<CurveGuiPtr> curves;
    KeySelection selectedKeyFrames;
    bool dragAxisPending = false;
    int dragAxisX = 0, dragAxisY = 0;
    std::vector<KeyFrame> keyClipboard;
    /// The text of each copied key of an animated text parameter, in the order of `keyClipboard`.
    std::vector<std::optional<std::string>> keyClipboardTexts;
    QRectF selectionRectangle;
    QPointF dragStartPosition;
    bool showSelectedKeysBox = false;
    QRectF selectedKeysBox;
    QLineF boxCrossVertical, boxCrossHorizontal;
    TimeLinePtr timeline;
    bool showTimeMarkers = false;
    std::pair<MoveTangentCommand::SelectedTangentEnum, SelectedKeyPtr> selectedTangent{
        MoveTangentCommand::eSelectedTangentLeft, nullptr};
    bool evaluateOnRelease = false;
    /// The drag in progress switched the viewers to draft renders, which its end switches off again.
    bool draftRenderStarted = false;
    QPointF lastDragMovement;
    unsigned int editGesture = 0;
    std::unique_ptr<QUndoStack> undoStack;
    /// The step of a key drag, run and merged here while the stack holds steps to redo; a key drag's move is being
    /// applied (`dragStep`).
    DragStepHold dragHold;
    bool dragStep = false;
    Gui* gui;
    unsigned int boundTextureBackup = 0;
    QSize sizeHintValue{-1, -1};
    bool viewChangedSinceFit = false;
    QPolygonF timelineTopPoly, timelineBtmPoly;
    CurveWidget* widget;
    CurveSelection* selectionModel;
};

}  // namespace Ombrix
