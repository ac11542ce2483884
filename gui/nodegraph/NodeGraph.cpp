#include "gui/nodegraph/NodeGraph.h"

namespace Ombrix {

NodeGraph::NodeGraph(Gui* gui, const std::shared_ptr<NodeCollection>& group, QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), PanelWidget(this, gui), _group(group) {}

NodeGraph::~NodeGraph() = default;

void NodeGraph::onNodesCleared() {}

}  // namespace Ombrix
