/*
 * Stands in for a node's widget where a test has no window. Most calls are ignored or answered
 * with false; the few that a test may want to check leave a trace in public members, which the
 * test reads directly. Undo commands are the exception, since they are carried out. Nothing here
 * locks, so calls and reads must not overlap between threads.
 */
#pragma once

#include <vector>

#include "engine/node/NodeGuiI.h"
#include "engine/node/UndoCommand.h"

namespace Ombrix::Test {

/// A node's GUI object that shows nothing, answers no, and records a little of what it is told.
class FakeNodeGui : public NodeGuiI {
public:
    // Only ever goes from false to true; the object keeps answering and recording afterwards.
    bool destroyed = false;
    // In order of arrival, duplicates included. No call takes an entry out.
    std::vector<HostOverlayKnobsPtr> overlays;
    // One entry for each notification, even if the input is the same as before: calls with 0, 0
    // and 2 leave {0, 0, 2}.
    std::vector<int> identityInputs;

    void destroyGui() override { destroyed = true; }
    void restoreStateAfterCreation() override {}
    bool isSettingsPanelVisible() const override { return false; }
    bool isSettingsPanelMinimized() const override { return false; }
    bool getIsSelected() const override { return false; }
    bool isSelectedInParentMultiInstance(const Node*) const override { return false; }
    void setPosition(double, double) override {}
    // Writes nothing through the pointers, so the caller's variables keep what they held;
    // initialise them before the call. The same goes for getSize().
    void getPosition(double*, double*) const override {}
    void setSize(double, double) override {}
    void getSize(double*, double*) const override {}
    void setColor(double, double, double) override {}
    // False goes with three untouched components, so a caller must not read them.
    bool getColor(double*, double*, double*) const override { return false; }
    void setPluginIDAndVersion(const std::list<std::string>&, const std::string&, const std::string&,
                               const std::string&, const std::string&, unsigned int) override {}
    void onIdentityStateChanged(int inputNb) override { identityInputs.push_back(inputNb); }
    void exportGroupAsPythonScript() override {}
    void showGroupKnobAsDialog(KnobGroup*) override {}
    void onKnobDeleted(KnobI*) override {}
    // Runs the command at once, because the engine leaves the first redo() to whoever takes the
    // command. It is not stored, so nothing can be undone through this object.
    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command) override { command->redo(); }
    void addDefaultInteract(const HostOverlayKnobsPtr& knobs) override { overlays.push_back(knobs); }
    void removePositionHostOverlay(KnobI*) override {}
    // Turns true with the first addDefaultInteract() and stays so, since
    // removePositionHostOverlay() leaves the list alone. The query for a single parameter below
    // says false even then.
    bool hasHostOverlay() const override { return !overlays.empty(); }
    bool hasHostOverlayForParam(const KnobI*) const override { return false; }
    bool getOverlayColor(double*, double*, double*) const override { return false; }
    void setCurrentViewportForHostOverlays(OverlaySupport*) override {}
    void setCurrentCursor(CursorEnum) override {}
    bool setCurrentCursor(const QString&) override { return false; }
    void drawHostOverlay(double, const RenderScale&, ViewIdx) override {}
    // False from this and the other overlay handlers means that the event was not used, so a
    // caller goes on as if no overlay had been hit.
    bool onOverlayPenDownDefault(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double) override {
        return false;
    }
    bool onOverlayPenDoubleClickedDefault(double, const RenderScale&, ViewIdx, const QPointF&,
                                          const QPointF&) override {
        return false;
    }
    bool onOverlayPenMotionDefault(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&,
                                   double) override {
        return false;
    }
    bool onOverlayPenUpDefault(double, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double) override {
        return false;
    }
    bool onOverlayKeyDownDefault(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override { return false; }
    bool onOverlayKeyUpDefault(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override { return false; }
    bool onOverlayKeyRepeatDefault(double, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override {
        return false;
    }
    bool onOverlayFocusGainedDefault(double, const RenderScale&, ViewIdx) override { return false; }
    bool onOverlayFocusLostDefault(double, const RenderScale&, ViewIdx) override { return false; }
};

}  // namespace Ombrix::Test
