#pragma once

#include <gmock/gmock.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QUndoStack>
#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/knobs/KnobGui.h"
#include "gui/panel/KnobGuiContainerI.h"

namespace Ombrix::Test {

/// An instance that keeps the time line's keyframe markers, as the GUI's does, so that tests can read them.
class MarkersApp : public AppInstance {
public:
    using AppInstance::AppInstance;

    std::multiset<int> markers;
    int notifications = 0;

    void addKeyframeIndicator(int time) override { markers.insert(time), ++notifications; }
    void removeKeyFrameIndicator(int time) override {
        if (auto it = markers.find(time); it != markers.end()) markers.erase(it), ++notifications;
    }
    void addMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool emitSignal) override {
        for (int t : times) markers.insert(t);
        if (emitSignal && !times.empty()) ++notifications;
    }
    void removeMultipleKeyframeIndicator(const std::list<int>& times, bool emitSignal) override {
        for (int t : times) {
            if (auto it = markers.find(t); it != markers.end()) markers.erase(it);
        }
        if (emitSignal && !times.empty()) ++notifications;
    }
};

/// The parameters that the widgets are tried on, declared as a plug-in declares them.
class KnobsEffect : public EffectInstance {
public:
    explicit KnobsEffect(const NodePtr& node);

    std::string getPluginID() const override { return "test.KnobsEffect"; }
    std::string getPluginLabel() const override { return "KnobsEffect"; }
    std::string getPluginDescription() const override { return "Parameters for widget tests."; }
    void getPluginGrouping(std::list<std::string>* grouping) const override { grouping->push_back("Test"); }
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    int getNInputs() const override { return 0; }
    bool isInputOptional(int) const override { return true; }
    void addAcceptedComponents(int, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    void initializeKnobs() override;
    StatusEnum render(const RenderActionArgs&) override { return eStatusOK; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }

    KnobDoublePtr translate;  // three dimensions
    KnobDoublePtr gain;       // one dimension
    KnobBoolPtr check;        // labelled "g"
    KnobButtonPtr button;
    KnobButtonPtr toggle;     // checkable
    KnobChoicePtr choice;
    KnobColorPtr colorRGB;
    KnobColorPtr colorRGBA;
    KnobIntPtr count;
    KnobBoolPtr states[4];  // labelled by the animation state each is put in
};

/// A container as a panel is one: an undo stack and the widgets of its parameters.
class TestContainer : public KnobGuiContainerI {
public:
    TestContainer();
    ~TestContainer() override;

    Gui* getGui() const override { return nullptr; }
    const QUndoCommand* getLastUndoCommand() const override;
    void pushUndoCommand(QUndoCommand* command) override { stack.push(command); }
    KnobGuiPtr getKnobGui(const KnobIPtr& knob) const override;
    int getItemsSpacingOnSameLine() const override { return 15; }
    bool isViewerUIContainer() const override { return viewerToolBar; }

    /// Makes the widget of a parameter and its row, as the panel does, and shows it.
    template <typename Widget>
    std::shared_ptr<Widget> add(const KnobIPtr& knob) {
        auto gui = std::make_shared<Widget>(knob, this);
        place(gui);
        return gui;
    }
    void place(const KnobGuiPtr& gui);
    /// Drops every widget, as a closing panel does.
    void clear();

    /// Whether it stands for a viewer's tool bar; set before adding widgets.
    bool viewerToolBar = false;
    QUndoStack stack;
    std::unique_ptr<QWidget> window;
    std::map<KnobIPtr, KnobGuiPtr> widgets;
    std::map<KnobIPtr, QLabel*> labels;
    std::map<KnobIPtr, QLabel*> warnings;
};

/// A running engine with a windowed application, one instance whose markers are read, and a node of KnobsEffect.
class KnobsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    MarkersApp& app() const;
    std::shared_ptr<KnobsEffect> effect() const { return _effect; }
    /// Another node of KnobsEffect in the project, beside the first; null when it could not be made.
    std::shared_ptr<KnobsEffect> makeOtherEffect() const;
    void setFrame(int frame);
    /// Delivers what is queued.
    static void processEvents();
    /// Saves a screenshot of the container's window when OMBRIX_TEST_SCREENSHOTS names a folder; returns it.
    QImage screenshot(const QString& name);

    std::unique_ptr<TestContainer> container;

private:
    std::unique_ptr<AppManager> _manager;
    NodePtr _node;
    std::shared_ptr<KnobsEffect> _effect;
};

}  // namespace Ombrix::Test
