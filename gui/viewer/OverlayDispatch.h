#pragma once

#include <QPointF>
#include <Qt>
#include <list>
#include <memory>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/KeySymbols.h"
#include "gui/GuiFwd.h"

class QKeyEvent;

namespace Ombrix {

class OverlaySupport;

/// What the overlay dispatch needs of its viewer pane.
class OverlayDispatchHost {
public:
    virtual ~OverlayDispatchHost() = default;

    /// Null without a main window or an application instance: every event is then refused.
    virtual AppInstancePtr overlayApp() const = 0;
    /// The pane's viewer node; the overlays' times and transforms are measured from it.
    virtual ViewerInstance* overlayViewerNode() const = 0;
    /// The image widget given to the overlays as their viewport; null before it exists.
    virtual OverlaySupport* overlayViewport() const = 0;
    virtual ViewIdx overlayCurrentView() const = 0;
    /// The nodes whose overlays are shown, in the order of the window's open panels.
    virtual std::list<NodePtr> nodesEntitledForOverlays() const = 0;
    /// True when the pane shows the viewer tool bar of another node of the same plug-in: the node's overlay is
    /// then not live.
    virtual bool hasInactiveNodeViewerContext(const NodePtr& /*node*/) const { return false; }
    /// Runs the viewer tool bar shortcut of `node` that the key is bound to, if any.
    virtual bool checkNodeViewerContextShortcuts(const NodePtr& /*node*/, Qt::Key /*key*/,
                                                 Qt::KeyboardModifiers /*modifiers*/) {
        return false;
    }
    /// Whether drawing is off altogether (a file dialog's preview, or a frozen GUI without a paint stroke).
    virtual bool overlaysHidden() const { return false; }
    /// The overlays' pending redraw requests: flushed as one redraw of every viewer, then cleared.
    virtual int overlayRedrawRequests() const { return 0; }
    virtual void clearOverlayRedrawRequests() {}
};

/// The nodes of the window's open settings panels whose overlays are shown, in the panels' order.
std::list<NodePtr> nodesEntitledForOverlays(Gui* gui);

/// Hands the pointer, key and focus events of a viewer pane to the overlays of the nodes, and draws them: each node
/// at its own frame as seen from the viewer (an overlay shown at another frame is drawn locked and gets no input),
/// through the transforms between it and the viewer. Pointer and key-down events go to the node that took the last
/// one first, then, until one consumes, pointer events from the first entitled node to the last (the order in which
/// the overlays lie on the image, the first drawn over the others) and key-down events from the last to the first.
/// Main thread; drawing inside the image widget's OpenGL context.
class OverlayDispatch {
public:
    explicit OverlayDispatch(OverlayDispatchHost* host);
    ~OverlayDispatch();

    void drawOverlays(double time, const RenderScale& scale) const;
    bool notifyOverlaysPenDown(const RenderScale& scale, PenType pen, const QPointF& viewportPos, const QPointF& pos,
                               double pressure, double timestamp);
    bool notifyOverlaysPenDoubleClick(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos);
    bool notifyOverlaysPenMotion(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos,
                                 double pressure, double timestamp);
    bool notifyOverlaysPenUp(const RenderScale& scale, const QPointF& viewportPos, const QPointF& pos,
                             double pressure, double timestamp);
    bool notifyOverlaysKeyDown(const RenderScale& scale, QKeyEvent* event);
    bool notifyOverlaysKeyRepeat(const RenderScale& scale, QKeyEvent* event);
    bool notifyOverlaysKeyUp(const RenderScale& scale, QKeyEvent* event);
    bool notifyOverlaysFocusGained(const RenderScale& scale);
    bool notifyOverlaysFocusLost(const RenderScale& scale);

    /// The node whose overlay took the last pen-down, motion, double click or key-down; null when none.
    NodePtr lastOverlayNode() const;
    bool hasPenDown() const;
    bool hasCaughtPenMotionWhileDragging() const;

private:
    /// Hands the overlays the automatic release that waits for its press, if one does.
    void releaseHeldKey(const RenderScale& scale);

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
