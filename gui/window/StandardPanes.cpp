#include "gui/window/StandardPanes.h"

#include "gui/dialogs/ProgressPanel.h"

#include <QFile>
#include <QGraphicsScene>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

StandInPane::StandInPane(Gui* gui, const QString& caption, QWidget* parent) : QWidget(parent), PanelWidget(this, gui) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

ScriptEditorPane::ScriptEditorPane(Gui* gui, QWidget* parent) : QWidget(parent), PanelWidget(this, gui) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _output = new QTextEdit(this);
    _output->setObjectName(QStringLiteral("OutputScriptTextEdit"));
    _output->setReadOnly(true);
    _input = new QPlainTextEdit(this);
    layout->addWidget(_output, 1);
    layout->addWidget(_input, 1);
    connect(this, &ScriptEditorPane::appendRequested, this, &ScriptEditorPane::appendOnMainThread,
            Qt::QueuedConnection);
}

void ScriptEditorPane::appendToScriptEditor(const QString& text) {
    if (QThread::currentThread() != thread()) {
        Q_EMIT appendRequested(text);
        return;
    }
    appendOnMainThread(text);
}

void ScriptEditorPane::appendOnMainThread(const QString& text) {
    _output->append(text);
    _output->verticalScrollBar()->setValue(_output->verticalScrollBar()->maximum());
}

void ScriptEditorPane::printAutoDeclaredVariable(const QString& text) {
    appendToScriptEditor(text);
}

void ScriptEditorPane::sourceScript(const QString& filename) {
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        appendToScriptEditor(QStringLiteral("Failed to open ") + filename);
        return;
    }
    const QString script = QString::fromUtf8(file.readAll());
    _input->setPlainText(script);
    std::string error, output;
    const bool ok = Python::interpretPythonScript(script.toStdString(), &error, &output);
    appendToScriptEditor(QString::fromStdString(ok ? output : error));
}

QString ScriptEditorPane::getOutput() const {
    return _output->toPlainText();
}

PropertiesBinWrapper::PropertiesBinWrapper(Gui* gui, QWidget* parent) : QWidget(parent), PanelWidget(this, gui) {}

NodeGraph* createNodeGraphPane(Gui* gui, const NodeCollectionPtr& collection) {
    auto* scene = new QGraphicsScene(gui);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    return new NodeGraph(gui, collection, scene, gui);
}

PanelWidget* createCurveEditorPane(Gui* gui) {
    return new StandInPane(gui, Gui::tr("Curve Editor"), gui);
}

PanelWidget* createDopeSheetPane(Gui* gui) {
    return new StandInPane(gui, Gui::tr("Dope Sheet"), gui);
}

ScriptEditorPane* createScriptEditorPane(Gui* gui) {
    return new ScriptEditorPane(gui, gui);
}

ProgressPanel* createProgressPane(Gui* gui) {
    return new ProgressPanel(gui, gui);
}

PropertiesBinWrapper* createPropertiesBinPane(Gui* gui) {
    return new PropertiesBinWrapper(gui, gui);
}

DockablePanel* createProjectSettingsPanel(Gui* /*gui*/, const ProjectPtr& /*project*/, QWidget* /*parent*/) {
    // The project's GUI builds this panel in the properties bin; until it does, the bin starts empty.
    return nullptr;
}

NodeGuiPtr createNodeGuiItem(NodeGraph* graph, const NodePtr& node, const CreateNodeArgs& args) {
    return graph->createNodeGUI(node, args);
}

NodesList selectedNodesOf(NodeGraph* graph) {
    NodesList nodes;
    if (!graph) return nodes;
    for (const NodeGuiPtr& item : graph->getSelectedNodes()) {
        if (NodePtr node = item ? item->getNode() : NodePtr()) nodes.push_back(node);
    }
    return nodes;
}

ViewerTab* createViewerPane(Gui* gui, ViewerInstance* viewer, TabWidget* /*where*/) {
    return new ViewerTab(gui, viewer, gui);
}

}  // namespace Ombrix
