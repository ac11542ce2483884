#pragma once

#include <QPoint>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"

class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace Ombrix {

/// Why a parameter drag may not be dropped on a target; empty when it may.
std::string refuseKnobLink(const KnobI& source, int sourceDimension, const KnobI& target, int targetDimension);

/// The expression that a Control and Shift drop sets on the target: the source's value times the target's own curve.
/// `inTargetsGroup` says whether the source's node lies inside the group that holds the target's node, where
/// `thisGroup` finds it by `nodeName`; otherwise `nodeName` is the node's fully qualified name, read from the
/// application `appID`.
std::string knobLinkExpression(bool inTargetsGroup, const std::string& appID, const std::string& nodeName,
                               const std::string& knobName, int sourceDimensionCount, int sourceDimension,
                               int targetDimension);

/// The parameter being dragged, from the start of the drag until a parameter widget takes the drop, as the
/// application instance of the widget's window records it (GuiAppInstance::getKnobDnDData); the parameter is null
/// when it is gone, or when that window has no application. Main thread.
struct KnobDragRecord {
    QDrag* drag = nullptr;
    KnobIPtr knob;
    int dimension = -1;
};
KnobDragRecord knobDragOf(const GuiAppInstancePtr& app);

/// The link handler of one widget of a parameter row (its label for all dimensions, or an editor for one): dragging
/// it with Control onto another parameter's widget links that parameter to this one; with Control and Shift, the
/// target gets an expression. The host widget hands it its events first. It also gives the host the focus on
/// mouse-over and tells whether the wheel may edit (only after a click in the host). The host hands it its events
/// through `handleEvent` from its own `event()` (and a scroll area from its `viewportEvent()` too), once it holds the
/// handler: create() already sends the host events, as it turns on mouse tracking and drops. Main thread.
class KnobWidgetDnD : public std::enable_shared_from_this<KnobWidgetDnD> {
public:
    /// Turns on mouse tracking and drops on `widget`. `dimension` -1 stands for all dimensions.
    static std::shared_ptr<KnobWidgetDnD> create(const KnobGuiPtr& knobGui, int dimension, QWidget* widget);
    ~KnobWidgetDnD();

    QWidget* getWidget() const;

    /// Hands `e` to the handler below that takes its type: press, move and release of the mouse and of keys (only
    /// while the host is enabled, as the host itself gets them), drags and drops, focus, enter and leave. True when
    /// the handler consumed the event, which the host then passes no further; false for every other event.
    bool handleEvent(QEvent* e);

    /// True when the press armed a drag: the host then consumes it.
    bool mousePress(QMouseEvent* e);
    /// Sets the link cursor and starts the drag; false, so that the host handles the move too.
    bool mouseMove(QMouseEvent* e);
    void mouseRelease(QMouseEvent* e);
    void keyPress(QKeyEvent* e);
    void keyRelease(QKeyEvent* e);
    /// True when the drag may be dropped here; the event is then accepted.
    bool dragEnter(QDragEnterEvent* e);
    bool dragMove(QDragMoveEvent* e);
    /// True when the drop was a parameter drop and was handled.
    bool drop(QDropEvent* e);
    /// Whether the user clicked into the host since it last gained or lost the focus.
    bool mouseWheel(QWheelEvent* e);
    void mouseEnter(QEvent* e);
    void mouseLeave(QEvent* e);
    void focusIn();
    void focusOut();

private:
    KnobWidgetDnD(const KnobGuiPtr& knobGui, int dimension, QWidget* widget);
    int effectiveDimension() const;
    bool canDrop(bool warn, bool setCursor) const;
    void startDrag();

    KnobGuiWPtr _knobGui;
    int _dimension;
    QPoint _dragPos;
    bool _dragging = false;
    QWidget* _widget;
    bool _userInputSinceFocusIn = false;
};

}  // namespace Ombrix
