#include "gui/nodegraph/AddMultipleNodesCommand.h"

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

AddMultipleNodesCommand::AddMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes, QUndoCommand* parent)
    : QUndoCommand(parent), _graph(graph), _nodes(nodes.begin(), nodes.end()) {
    // A node is recorded as soon as it is made, before it is placed and connected.
    const NodePtr first = nodes.empty() ? nullptr : nodes.front()->getNode();
    _viewerSides.record(first ? first->getGroup() : nullptr);
}

AddMultipleNodesCommand::~AddMultipleNodesCommand() {
    if (!_isUndone) return;
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (node) node->destroyNode(false, false);
    }
}

void AddMultipleNodesCommand::undo() {
    _isUndone = true;
    // Judged before any node goes, as the making as a whole left them.
    _viewerSides.judgeLeft();
    std::list<ViewerInstance*> viewers;
    AppInstancePtr app;
    NodesList nodes;
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        if (const NodePtr node = item ? item->getNode() : nullptr) nodes.push_back(node);
    }
    _ties.record(nodes);
    _viewerSidesDone.clear();
    if (!nodes.empty()) _viewerSidesDone.record(nodes.front()->getGroup());
    _inputsLeft.clear();
    for (const NodeGuiWPtr& weak : _nodes) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        if (!app) app = node->getApp();
        addViewersOf(*node, &viewers);
        std::vector<InputLeft> fed;
        for (const NodeWPtr& weakOutput : node->getGuiOutputs()) {
            const NodePtr output = weakOutput.lock();
            for (int i = 0; output && i < output->getNInputs(); ++i) {
                if (output->getRealGuiInput(i) == node) fed.push_back({output, i, NodeWPtr()});
            }
        }
        _inputsLeft.emplace_back(node, std::move(fed));
        // Reconnecting gives the consumers of a node that was inserted their former input back.
        node->deactivate({}, true, true, true, false, true);
    }
    // As the undo as a whole left them.
    for (auto& [node, fed] : _inputsLeft) {
        for (InputLeft& input : fed) {
            if (const NodePtr output = input.output.lock()) input.left = output->getRealGuiInput(input.inputNb);
        }
    }
    // A reader's file that set the project format or frame range set it as part of its creation.
    if (app) {
        _formatChoice = app->getProject()->withdrawReaderFormatChoice(nodes);
        _rangeChoice = app->getProject()->withdrawReaderRangeChoice(nodes);
    }
    // A node that a script moved since stays where the script put it.
    for (const Moved& moved : _placementMoves) {
        const NodeGuiPtr item = moved.item.lock();
        if (item && item->standsAt(moved.after)) item->setPosition(moved.before.x(), moved.before.y());
    }
    _ties.noteLeft();
    // The viewers render below.
    _viewerSides.restore(false);
    _viewerSidesDone.recordLeft();
    if (_graph) _graph->clearSelection();
    if (app) app->triggerAutoSave();
    for (ViewerInstance* viewer : viewers) viewer->renderCurrentFrame(true);
    setText(tr("Add node"));
}

void AddMultipleNodesCommand::redo() {
    _isUndone = false;
    NodesGuiList items;
    for (const NodeGuiWPtr& weak : _nodes) {
        if (const NodeGuiPtr item = weak.lock(); item && item->getNode()) items.push_back(item);
    }
    if (_firstRedoCalled) {
        // A clone or a link that a script tied since the undo stays as it is.
        _ties.forgetChangedSince();
        _viewerSidesDone.judgeLeft();
        // The sides as the redo finds them, a choice made since the undo with them, are what the next undo gives back.
        _viewerSides.clear();
        if (!items.empty()) _viewerSides.record(items.front()->getNode()->getGroup());
        // Judged before any node comes back: the outputs whose inputs still hold what the undo left there.
        std::vector<std::pair<NodePtr, NodesList>> restored;
        for (const auto& [weak, fed] : _inputsLeft) {
            const NodePtr node = weak.lock();
            if (!node) continue;
            NodesList outputs;
            std::vector<NodePtr> touched;
            for (const InputLeft& input : fed) {
                const NodePtr output = input.output.lock();
                if (!output) continue;
                const bool holds =
                    input.inputNb < output->getNInputs() && output->getRealGuiInput(input.inputNb) == input.left.lock();
                if (!holds) touched.push_back(output);
                if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) outputs.push_back(output);
            }
            outputs.remove_if([&](const NodePtr& output) {
                return std::find(touched.begin(), touched.end(), output) != touched.end();
            });
            restored.emplace_back(node, std::move(outputs));
        }
        for (const NodeGuiPtr& item : items) {
            const NodePtr node = item->getNode();
            const auto found =
                std::find_if(restored.begin(), restored.end(), [&](const auto& entry) { return entry.first == node; });
            node->activate(found != restored.end() ? found->second : NodesList(), false, false);
        }
        for (const Moved& moved : _placementMoves) {
            const NodeGuiPtr item = moved.item.lock();
            if (item && item->standsAt(moved.before)) item->setPosition(moved.after.x(), moved.after.y());
        }
        // The undo let go of them all: a tie found now was made since, and stays.
        _ties.restore();
        // The viewers render below.
        _viewerSidesDone.restore(false);
        const ProjectPtr project = items.empty() ? nullptr : items.front()->getNode()->getApp()->getProject();
        if (project && _formatChoice) project->restoreReaderFormatChoice(*_formatChoice);
        if (project && _rangeChoice) project->restoreReaderRangeChoice(*_rangeChoice);
        _formatChoice.reset();
        _rangeChoice.reset();
    }
    const AppInstancePtr app = items.empty() ? nullptr : items.front()->getNode()->getApp();
    // A Python plug-in's group is placed beside the selection once its script has filled it, and is selected then;
    // every other new node (a plain group, a Write) is the selection at once.
    const bool placedLater = !_firstRedoCalled && items.size() == 1 && items.front()->getNode()->isEffectGroup() &&
                             app && app->isCreatingPythonGroup();
    if (_graph && !placedLater) _graph->setSelection(items);
    if (app) {
        app->recheckInvalidExpressions();
        app->triggerAutoSave();
    }
    std::list<ViewerInstance*> viewers;
    for (const NodeGuiPtr& item : items) addViewersOf(*item->getNode(), &viewers);
    for (ViewerInstance* viewer : viewers) {
        if (viewer->getUiContext()) viewer->renderCurrentFrame(true);
    }
    _viewerSides.recordLeft();
    _firstRedoCalled = true;
    setText(tr("Add node"));
}

void AddMultipleNodesCommand::noteViewerSidesLeft() {
    _viewerSides.recordLeft();
}

bool AddMultipleNodesCommand::holds(const NodeGui* item) const {
    return std::any_of(_nodes.begin(), _nodes.end(), [item](const NodeGuiWPtr& weak) {
        const NodeGuiPtr held = weak.lock();
        return held && held.get() == item;
    });
}

void AddMultipleNodesCommand::addPlacementMove(const NodeGuiPtr& item, const QPointF& before, const QPointF& after) {
    for (Moved& moved : _placementMoves) {
        if (moved.item.lock() == item) {
            moved.after = after;
            return;
        }
    }
    _placementMoves.push_back({item, before, after});
}

}  // namespace Ombrix
