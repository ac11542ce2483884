#include <QAction>
#include <QCoreApplication>
#include <climits>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/StandardPanes.h"

namespace Ombrix {

namespace {

/// Whether the writer renders already, or waits for its turn: a render command passes over it rather than render
/// its whole sequence a second time once that render ends.
bool rendersAlready(const AppInstance& app, OutputEffectInstance& writer) {
    return writer.areKnobsFrozen() || app.isRenderWaitingOrRunning(&writer);
}

/// Whether the writer's switch turns it off for good. One that an expression, keys or a lifetime turn off at the time
/// line's frame is left to the render queue, which reads its switch at each frame of the range.
bool isOffAtEveryFrame(const Node& node) {
    return node.isNodeDisabled() && !node.isDisabledStateTimeDependent();
}

}  // namespace

void Gui::renderAllWriters() {
    const GuiAppInstancePtr app = getApp();
    if (!app) return;
    // A render started from a key renders the value being typed.
    commitFieldWithFocus();
    // The writers by name, less those that render already. With none that could render, the instance is asked for
    // every writer, and says that the project has none.
    std::list<OutputEffectInstance*> writers;
    app->getProject()->getWriters(&writers);
    std::list<std::string> names;
    bool rendering = false;
    for (OutputEffectInstance* writer : writers) {
        const NodePtr node = writer ? writer->getNode() : NodePtr();
        if (!node || !node->isActivated() || isOffAtEveryFrame(*node)) continue;
        if (rendersAlready(*app, *writer)) {
            rendering = true;
            continue;
        }
        names.push_back(node->getFullyQualifiedName());
    }
    if (names.empty() && rendering) return;
    try {
        app->startWritersRenderingFromNames(areRenderStatsEnabled(), false, names, {});
    } catch (const std::exception& error) {
        warningDialog(QCoreApplication::translate("Gui", "Render").toStdString(), error.what(), false);
    }
}

void Gui::renderSelectedNode() {
    const GuiAppInstancePtr app = getApp();
    NodeGraph* graph = getLastSelectedGraph() ? getLastSelectedGraph() : _imp->nodeGraph;
    if (!app || !graph) return;
    commitFieldWithFocus();
    const NodesList selection = selectedNodesOf(graph);
    if (selection.empty()) {
        warningDialog(QCoreApplication::translate("Gui", "Render").toStdString(),
                      QCoreApplication::translate("Gui", "You must select a node to render first!").toStdString(),
                      false);
        return;
    }
    const bool stats = areRenderStatsEnabled();
    std::list<AppInstance::RenderWork> requests;
    bool nonWriter = false;
    bool disabledWriter = false;
    bool renderingWriter = false;
    for (const NodePtr& node : selection) {
        const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
        if (!effect) continue;
        if (!effect->isWriter()) {
            nonWriter = true;
            continue;
        }
        auto* writer = dynamic_cast<OutputEffectInstance*>(effect.get());
        if (!writer) continue;
        if (rendersAlready(*app, *writer)) {
            renderingWriter = true;
            continue;
        }
        // The render queue passes over a disabled writer without a word.
        if (isOffAtEveryFrame(*node)) {
            disabledWriter = true;
            continue;
        }
        AppInstance::RenderWork work;
        work.writer = writer;
        work.firstFrame = INT_MIN;
        work.lastFrame = INT_MAX;
        work.frameStep = INT_MIN;
        work.useRenderStats = stats;
        requests.push_back(work);
    }
    // A writer made on the spot would have no file and no input: the user is told to choose one instead.
    if (requests.empty() && nonWriter && selection.size() == 1) {
        warningDialog(
            QCoreApplication::translate("Gui", "Render").toStdString(),
            QCoreApplication::translate("Gui", "The selected node is not a writer. Select a Write node to render.")
                .toStdString(),
            false);
        return;
    }
    // A selected writer that renders already is rendered: the others being disabled is then nothing to warn about.
    if (requests.empty() && disabledWriter && !renderingWriter) {
        warningDialog(
            QCoreApplication::translate("Gui", "Render").toStdString(),
            QCoreApplication::translate("Gui", "Every selected writer is disabled. Enable a writer to render it.")
                .toStdString(),
            false);
        return;
    }
    app->startWritersRendering(false, requests);
}

bool Gui::areRenderStatsEnabled() const {
    QMutexLocker guard(&_imp->renderStatsMutex);
    return _imp->renderStatsEnabled;
}

void Gui::setRenderStatsEnabled(bool enabled) {
    {
        QMutexLocker guard(&_imp->renderStatsMutex);
        _imp->renderStatsEnabled = enabled;
    }
    if (_imp->actionEnableRenderStats) _imp->actionEnableRenderStats->setChecked(enabled);
    if (enabled) {
        RenderStatsDialog* dialog = getOrCreateRenderStatsDialog();
        dialog->show();
        dialog->raise();
    } else if (_imp->renderStatsDialog) {
        _imp->renderStatsDialog->hide();
    }
}

RenderStatsDialog* Gui::getRenderStatsDialog() const {
    return _imp->renderStatsDialog;
}

RenderStatsDialog* Gui::getOrCreateRenderStatsDialog() {
    if (!_imp->renderStatsDialog) _imp->renderStatsDialog = new RenderStatsDialog(this);
    return _imp->renderStatsDialog;
}

void Gui::onEnableRenderStatsActionTriggered() {
    setRenderStatsEnabled(_imp->actionEnableRenderStats->isChecked());
}

namespace {

/// The pane that receives a standard panel brought into view: the node graph's, else the first one.
TabWidget* receivingPane(Gui* gui, NodeGraph* nodeGraph) {
    if (nodeGraph && nodeGraph->getParentPane()) return nodeGraph->getParentPane();
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    return panes.empty() ? nullptr : panes.front();
}

}  // namespace

PanelWidget* Gui::ensureProgressPanelVisible() {
    PanelWidget* panel = _imp->progressPanel;
    if (!panel) return nullptr;
    if (TabWidget* pane = panel->getParentPane()) {
        PanelWidget* previous = pane->currentWidget();
        pane->setCurrentWidget(panel);
        return previous;
    }
    TabWidget* pane = receivingPane(this, _imp->nodeGraph);
    if (!pane) return nullptr;
    PanelWidget* previous = pane->currentWidget();
    // A render shows its progress: no change of the project.
    TabWidget::moveTab(panel, panel, pane, false);
    pane->setCurrentWidget(panel);
    return previous;
}

void Gui::ensureScriptEditorVisible() {
    PanelWidget* editor = _imp->scriptEditor;
    if (!editor) return;
    if (TabWidget* pane = editor->getParentPane()) {
        pane->setCurrentWidget(editor);
        return;
    }
    // Brought up to show what a script printed or why it failed: as with the progress panel, no change of the
    // project's layout that the user would be asked to save.
    if (TabWidget* pane = receivingPane(this, _imp->nodeGraph)) {
        TabWidget::moveTab(editor, editor, pane, false);
        pane->setCurrentWidget(editor);
    }
}

}  // namespace Ombrix
