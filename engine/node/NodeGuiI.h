#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/KeySymbols.h"

class QPointF;
class QString;

namespace Ombrix {

class UndoCommand;

/// A node's item in the node graph, with its panel and its handles in the viewer. Main thread.
/// The item reports its panel's visibility through Node::setSettingsPanelVisible().
class NodeGuiI {
public:
    virtual ~NodeGuiI() = default;

    virtual void destroyGui() = 0;
    virtual void restoreStateAfterCreation() = 0;

    virtual bool isSettingsPanelVisible() const = 0;
    virtual bool isSettingsPanelMinimized() const = 0;
    virtual bool getIsSelected() const = 0;
    virtual bool isSelectedInParentMultiInstance(const Node* node) const = 0;

    virtual void setPosition(double x, double y) = 0;
    virtual void getPosition(double* x, double* y) const = 0;
    virtual void setSize(double width, double height) = 0;
    virtual void getSize(double* width, double* height) const = 0;
    virtual void setColor(double r, double g, double b) = 0;
    /// Returns whether a colour is set. Any thread: the error log asks for it.
    virtual bool getColor(double* r, double* g, double* b) const = 0;

    virtual void setPluginIDAndVersion(const std::list<std::string>& grouping, const std::string& label,
                                       const std::string& id, const std::string& description,
                                       const std::string& iconFilePath, unsigned int version) = 0;
    /// The input that the node passes through, or -1.
    virtual void onIdentityStateChanged(int inputNb) = 0;
    virtual void exportGroupAsPythonScript() = 0;
    virtual void showGroupKnobAsDialog(KnobGroup* group) = 0;
    /// The parameter is leaving the node: whatever shows it closes.
    virtual void onKnobDeleted(KnobI* knob) = 0;
    /// Performs the command and keeps it for undo.
    virtual void pushUndoCommand(const std::shared_ptr<UndoCommand>& command) = 0;

    // Handles in the viewer. The event handlers return whether they consumed the event.

    virtual void addDefaultInteract(const HostOverlayKnobsPtr& knobs) = 0;
    virtual void removePositionHostOverlay(KnobI* knob) = 0;
    virtual bool hasHostOverlay() const = 0;
    virtual bool hasHostOverlayForParam(const KnobI* knob) const = 0;
    /// Returns whether a colour is set.
    virtual bool getOverlayColor(double* r, double* g, double* b) const = 0;
    virtual void setCurrentViewportForHostOverlays(OverlaySupport* viewport) = 0;
    virtual void setCurrentCursor(CursorEnum cursor) = 0;
    /// Returns whether the image file could be used.
    virtual bool setCurrentCursor(const QString& customCursorFile) = 0;

    virtual void drawHostOverlay(double time, const RenderScale& scale, ViewIdx view) = 0;
    virtual bool onOverlayPenDownDefault(double time, const RenderScale& scale, ViewIdx view,
                                         const QPointF& viewportPos, const QPointF& pos, double pressure) = 0;
    virtual bool onOverlayPenDoubleClickedDefault(double time, const RenderScale& scale, ViewIdx view,
                                                  const QPointF& viewportPos, const QPointF& pos) = 0;
    virtual bool onOverlayPenMotionDefault(double time, const RenderScale& scale, ViewIdx view,
                                           const QPointF& viewportPos, const QPointF& pos, double pressure) = 0;
    virtual bool onOverlayPenUpDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                       const QPointF& pos, double pressure) = 0;
    virtual bool onOverlayKeyDownDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                         KeyboardModifiers modifiers) = 0;
    virtual bool onOverlayKeyUpDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                       KeyboardModifiers modifiers) = 0;
    virtual bool onOverlayKeyRepeatDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                           KeyboardModifiers modifiers) = 0;
    virtual bool onOverlayFocusGainedDefault(double time, const RenderScale& scale, ViewIdx view) = 0;
    virtual bool onOverlayFocusLostDefault(double time, const RenderScale& scale, ViewIdx view) = 0;
};

}  // namespace Ombrix
