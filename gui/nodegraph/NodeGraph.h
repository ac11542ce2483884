#pragma once

#include <QGraphicsView>
#include <memory>

#include "engine/group/NodeGraphI.h"
#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

namespace Ombrix {

/// The view of one node collection (the project's or a group's) as a graph of node items. Main thread.
class NodeGraph : public QGraphicsView, public NodeGraphI, public PanelWidget {
    Q_OBJECT

public:
    NodeGraph(Gui* gui, const std::shared_ptr<NodeCollection>& group, QGraphicsScene* scene, QWidget* parent = nullptr);
    ~NodeGraph() override;

    std::shared_ptr<NodeCollection> getGroup() const { return _group.lock(); }
    void onNodesCleared() override;

private:
    std::weak_ptr<NodeCollection> _group;
};

}  // namespace Ombrix
