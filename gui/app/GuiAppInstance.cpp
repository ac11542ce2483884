#include "gui/app/GuiAppInstance.h"

#include <QPointer>
#include <climits>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

#include "gui/window/Gui.h"

namespace Ombrix {

class GuiAppInstancePrivate {
public:
    QPointer<Gui> gui;
};

GuiAppInstance::GuiAppInstance(int appID) : AppInstance(appID), _imp(std::make_unique<GuiAppInstancePrivate>()) {}

GuiAppInstance::~GuiAppInstance() {
    delete _imp->gui.data();
}

Gui* GuiAppInstance::getGui() const {
    return _imp->gui.data();
}

void GuiAppInstance::loadInternal(const CLArgs& args, bool makeEmptyInstance) {
    _imp->gui = new Gui(std::static_pointer_cast<GuiAppInstance>(shared_from_this()));
    _imp->gui->createGui();
    _imp->gui->show();
    AppInstance::loadInternal(args, makeEmptyInstance);
}

void GuiAppInstance::aboutToQuit() {
    AppInstance::aboutToQuit();
    delete _imp->gui.data();
}

void GuiAppInstance::createNodeGui(const NodePtr& node, const NodePtr& multiInstanceParent,
                                   const CreateNodeArgs& args) {
    // The node's item goes into the graph that shows its collection, when one is open.
    const NodeCollectionPtr group = node ? node->getGroup() : nullptr;
    auto* graph = group ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
    if (!graph) return;
    const NodesGuiList selected = graph->getSelectedNodes();
    const NodeGuiPtr item = graph->createNodeGUI(node, args);
    if (!item || multiInstanceParent || args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization)) {
        return;
    }
    const bool autoConnect = args.getProperty<bool>(kCreateNodeArgsPropAutoConnect) && !selected.empty();
    const double x = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 0);
    const double y = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 1);
    if (!autoConnect && x != double(INT_MIN) && y != double(INT_MIN)) {
        const QPointF p = item->parentItem() ? item->parentItem()->mapFromScene(QPointF(x, y)) : QPointF(x, y);
        item->refreshPosition(p.x(), p.y(), true, QPointF());
    } else if (!dynamic_cast<BackdropGui*>(item.get())) {
        NodeGuiPtr chosen;
        if (selected.size() == 1 && !dynamic_cast<BackdropGui*>(selected.front().get())) chosen = selected.front();
        graph->moveNodesForIdealPosition(item, chosen, autoConnect);
    }
}

void GuiAppInstance::loadProjectGui(bool isAutosave, boost::archive::xml_iarchive& archive) {
    if (Gui* gui = getGui()) gui->loadProjectGui(isAutosave, archive);
}

void GuiAppInstance::saveProjectGui(boost::archive::xml_oarchive& archive) {
    if (Gui* gui = getGui()) gui->saveProjectGui(archive);
}

}  // namespace Ombrix
