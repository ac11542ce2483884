#pragma once

// A dope sheet in the real windowed program: nodes made and opened as a user would, and the mouse in the view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidgetItem>
#include <functional>
#include <string>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {

class DopeSheetScene {
public:
    explicit DopeSheetScene(GuiApp& app) : app(app), instance(app.firstInstance()), window(instance->getGui()) {
        editor = window->getDopeSheetEditor();
        model = editor->getModel();
        tree = editor->getHierarchyView();
        view = editor->getDopesheetView();
        window->resize(1600, 1000);
        if (TabWidget* pane = editor->getParentPane()) pane->setCurrentWidget(editor);
        GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; });
    }

    NodePtr create(const std::string& pluginID, const NodeCollectionPtr& group = {}) {
        CreateNodeArgs args(pluginID, group ? group : instance->getProject());
        args.disableInteraction();
        return instance->createNode(args);
    }

    /// Waits until no render runs and what waited for one has landed: a parameter set while a render reads the
    /// node takes effect when the render ends, and the reader keeps its starting time and time offset in step then.
    void settle() {
        const WaitClock waited;
        for (int quiet = 0; quiet < 2 && waited.elapsedMs() < 10000;) {
            GuiApp::wait(10);
            bool working = false;
            for (ViewerTab* viewer : window->getViewersList()) {
                ViewerInstance* node = viewer->getInternalNode();
                working = working || (node && node->getRenderEngine()->hasThreadsWorking());
            }
            for (const NodePtr& node : instance->getProject()->getNodes()) working = working || node->isNodeRendering();
            quiet = working ? 0 : quiet + 1;
        }
    }

    /// A reader of `frames` PNG files, in `group` or else in the project.
    NodePtr reader(int frames, const std::string& name = "clip", const NodeCollectionPtr& group = {}) {
        for (int i = 1; i <= frames; ++i) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(QString::fromStdString(app.home().file(name + "." + std::to_string(i) + ".png")));
        }
        CreateNodeArgs args(kPluginIdRead, group ? group : instance->getProject());
        args.disableInteraction();
        return instance->createReader(app.home().file(name + ".#.png"), args);
    }

    static NodeGuiPtr item(const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); }

    void open(const NodePtr& node) {
        item(node)->setVisibleSettingsPanel(true);
        QApplication::processEvents();
    }

    void close(const NodePtr& node) {
        item(node)->setVisibleSettingsPanel(false);
        QApplication::processEvents();
    }

    DSNodePtr row(const NodePtr& node) const { return model->findDSNode(node.get()); }

    /// The frames the row of `node` spans in the view; (-1, -1) where it has no row or no range.
    std::pair<double, double> range(const NodePtr& node) const {
        double first = -1, second = -1;
        const DSNodePtr nodeRow = row(node);
        if (!nodeRow || !view->getNodeRange(nodeRow.get(), &first, &second)) return {-1, -1};
        return {first, second};
    }

    DSKnobPtr knobRow(const NodePtr& node, const std::string& knobName, int dimension) const {
        const DSNodePtr nodeRow = row(node);
        if (!nodeRow) return {};
        for (const auto& [item, knob] : nodeRow->getItemKnobMap()) {
            const KnobIPtr k = knob->getInternalKnob();
            if (k && k->getName() == knobName && knob->getDimension() == dimension) return knob;
        }
        return {};
    }

    static std::shared_ptr<Knob<double>> doubleKnob(const NodePtr& node, const std::string& name) {
        return std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName(name));
    }

    static std::shared_ptr<Knob<int>> intKnob(const NodePtr& node, const std::string& name) {
        return std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName(name));
    }

    /// The key times of one dimension of a parameter, with their values.
    static std::vector<std::pair<double, double>> keys(const NodePtr& node, const std::string& name, int dim = 0) {
        std::vector<std::pair<double, double>> out;
        const KnobIPtr knob = node->getKnobByName(name);
        const CurvePtr curve = knob ? knob->getCurve(ViewSpec(0), dim) : CurvePtr();
        if (!curve) return out;
        for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) out.emplace_back(k.getTime(), k.getValue());
        return out;
    }

    void refresh() {
        QApplication::processEvents();
        view->repaint();
    }

    QPoint keyPoint(double time, const DSKnobPtr& knob) const {
        return view->keyframePosition(time, knob->getTreeItem()).toPoint();
    }

    QPoint rowPoint(double time, QTreeWidgetItem* item) const { return view->keyframePosition(time, item).toPoint(); }

    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }

    /// Press, moves in small steps, release, all with the left button.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
        refresh();
    }

    void click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
        refresh();
    }

    /// Pixels per frame in the view.
    double pixelsPerFrame() const {
        return view->keyframePosition(1, nullptr).x() - view->keyframePosition(0, nullptr).x();
    }

    QImage grab() {
        refresh();
        return editor->grab().toImage();
    }

    GuiApp& app;
    GuiAppInstancePtr instance;
    Gui* window;
    DopeSheetEditor* editor;
    DopeSheet* model;
    HierarchyView* tree;
    DopeSheetView* view;
};

/// Runs `body` in a program of its own on the dope sheet of its window once that has loaded; the program then ends
/// well.
inline void withDopeSheet(const std::function<void(DopeSheetScene& scene)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        DopeSheetScene scene(app);
        body(scene);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace Ombrix::Test
