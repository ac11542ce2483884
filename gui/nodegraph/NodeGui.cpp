// A node's item in the graph: made for its node, with an edge for each input and the items of its state, and brought
// up to the node's state; its selection, its records for the project and the clipboard, and its undo commands.

#include "gui/nodegraph/NodeGui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextDocument>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/node/UndoCommand.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/widgets/GuiScale.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// Wraps an engine command so that the item's stack can hold it.
class EngineUndoCommand : public QUndoCommand {
public:
    explicit EngineUndoCommand(std::shared_ptr<UndoCommand> command) : _command(std::move(command)) {
        setText(QString::fromUtf8(_command->getLabel().c_str()));
    }
    void undo() override { _command->undo(); }
    void redo() override { _command->redo(); }
    int id() const override { return 24; }
    /// The engine command decides whether the other one merges into it.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* engine = dynamic_cast<const EngineUndoCommand*>(other);
        return engine && _command->mergeWith(engine->_command);
    }

private:
    std::shared_ptr<UndoCommand> _command;
};

/// The angles of the disconnected input arrows, in radians counter-clockwise from +x with y up: the regular inputs
/// spread evenly over the top from the right, the first mask pointing right and the second left; later masks
/// count as regular inputs. A roto brush input gets none (NaN).
std::vector<double> inputAngles(const EffectInstance* effect, int n) {
    std::vector<double> angles(n, std::nan(""));
    int regular = 0;
    for (int i = 0; i < n; ++i) {
        if (!effect || (!effect->isInputMask(i) && !effect->isInputRotoBrush(i))) ++regular;
    }
    const double step = M_PI / (regular + 1);
    double next = step;
    int masks = 0;
    for (int i = 0; i < n; ++i) {
        if (effect && effect->isInputRotoBrush(i)) continue;
        if (effect && effect->isInputMask(i) && masks < 2) {
            angles[i] = masks++ == 0 ? 0. : M_PI;
            continue;
        }
        angles[i] = next;
        next += step;
    }
    return angles;
}

/// The angles of a node with many viewer-like inputs: a viewer's first input straight up, another node's first two
/// at 60 and 120 degrees, every later one pointing left; several masks fan out on the right from the bottom.
std::vector<double> inspectorInputAngles(const EffectInstance* effect, int n, bool viewer) {
    std::vector<double> angles(n, M_PI);
    int masks = 0;
    for (int i = 0; i < n; ++i) {
        if (effect && effect->isInputMask(i)) ++masks;
    }
    const double maskStep = masks >= 2 ? M_PI / (masks + 1) : 0.;
    double maskAngle = masks >= 2 ? -M_PI / 2. + maskStep : 0.;
    const int firsts = viewer ? 1 : 2;
    const double step = M_PI / (firsts + 1);
    double next = step;
    for (int i = 0; i < n; ++i) {
        if (effect && effect->isInputRotoBrush(i)) {
            angles[i] = std::nan("");
        } else if (effect && effect->isInputMask(i)) {
            angles[i] = maskAngle;
            maskAngle += maskStep;
        } else if (i < firsts) {
            angles[i] = next;
            next += step;
        }
    }
    return angles;
}

/// The angles of every input of the node, NaN for one that gets no arrow.
std::vector<double> inputAnglesOf(const Node& node, const EffectInstance* effect, int n) {
    if (qobject_cast<const InspectorNode*>(&node)) return inspectorInputAngles(effect, n, node.isEffectViewer());
    return inputAngles(effect, n);
}

/// An edge for each input of `item`'s node, under `parent`; hidden for an input that gets no arrow.
std::vector<Edge*> inputEdgesOf(const NodeGuiPtr& item, const Node& node, QGraphicsItem* parent) {
    const int n = node.getNInputs();
    const EffectInstancePtr effect = node.getEffectInstance();
    const std::vector<double> angles = inputAnglesOf(node, effect.get(), n);
    std::vector<Edge*> edges;
    for (int i = 0; i < n; ++i) {
        auto* edge = new Edge(i, std::isnan(angles[i]) ? 0. : angles[i], item, parent);
        if (std::isnan(angles[i])) edge->hide();
        edges.push_back(edge);
    }
    return edges;
}

}  // namespace

NodeGui::NodeGui(QGraphicsItem* parent) : QGraphicsObject(parent) {}

NodeGui::NodeGui(NodeGraph* graph, const NodePtr& node, QGraphicsItem* parent) : QGraphicsObject(parent) {
    _graph = graph;
    _node = node;
}

void NodeGui::disposeEdge(Edge* edge) {
    if (!edge) return;
    // The graph may hold the edge as the one dragged or hinted at.
    if (_graph) _graph->forgetEdge(edge);
    if (edge != _outputEdge) edge->setSourceAndDestination(nullptr, nullptr);
    delete edge;
}

NodeGui::~NodeGui() {
    removeFromScene();
    for (Edge* edge : _inputEdges) disposeEdge(edge);
    disposeEdge(_outputEdge);
    clearLinkArrows();
    delete _settingsPanel;
}

void NodeGui::initialize(NodeGraph* graph, const NodePtr& node) {
    _graph = graph;
    _node = node;
    _undoStack = new QUndoStack(this);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
    loadPluginIcon();
    {
        const EffectInstance* effect = node->getEffectInstance().get();
        _hasPassThroughSign = !dynamic_cast<const GroupInput*>(effect) && !dynamic_cast<const GroupOutput*>(effect);
    }
    int w = 0, h = 0;
    getInitialSize(&w, &h);
    _width = _requestedWidth = w;
    _height = _requestedHeight = h;
    _color = defaultColor();
    node->setNodeGuiPointer(shared_from_this());
    // The handles that the node declared before it had an item.
    node->initializeHostOverlays();
    createGui();
    refreshLabel();
    setZValue(getBaseZValue());
    createEdges();
    refreshSizeForPreview();

    connect(node.get(), &Node::labelChanged, this, [this] { onNodeLabelChanged(); });
    connect(node.get(), &Node::inputChanged, this, [this](int inputNb) {
        onInputChanged(inputNb);
        if (const NodePtr n = getNode()) updatePreviewImage(timelineFrameOf(*n));
    });
    connect(node.get(), &Node::refreshEdgesGUI, this, [this] { refreshEdges(); });
    connect(node.get(), &Node::inputsInitialized, this, &NodeGui::initializeInputs);
    connect(node.get(), &Node::nodeExtraLabelChanged, this, [this](const QString& label) { onNodeExtraLabelChanged(label); });
    connect(node.get(), &Node::availableViewsChanged, this, &NodeGui::onAvailableViewsChanged);
    // The views sign writes the views as the project names them: it follows a rename in the project's settings.
    if (const AppInstancePtr app = node->getApp()) {
        if (const ProjectPtr project = app->getProject())
            connect(project.get(), &Project::projectViewsChanged, this, &NodeGui::onAvailableViewsChanged);
    }
    connect(node.get(), &Node::outputLayerChanged, this, &NodeGui::onOutputLayerChanged);
    connect(node.get(), &Node::rightClickMenuKnobPopulated, this, &NodeGui::onRightClickMenuKnobPopulated);
    connect(node.get(), &Node::outputsChanged, this, [this] { refreshEdges(); });
    connect(node.get(), &Node::deactivated, this, [this] { onDeactivated(); });
    connect(node.get(), &Node::activated, this, [this] { onActivated(); });
    connect(node.get(), &Node::knobsLinksChanged, this, &NodeGui::onKnobsLinksChanged);
    connect(node.get(), &Node::allKnobsSlaved, this, &NodeGui::onAllKnobsSlaved);
    connect(node.get(), &Node::disabledKnobToggled, this, &NodeGui::onDisabledKnobToggled);
    connect(node.get(), &Node::hideInputsKnobChanged, this, [this] { refreshEdgesVisility(); });
    // A plug-in may rename or hide one of its inputs at any time.
    connect(node.get(), &Node::inputEdgeLabelChanged, this, &NodeGui::onInputLabelChanged);
    connect(node.get(), &Node::inputVisibilityChanged, this, [this] { refreshEdgesVisility(); });
    if (auto* inspector = qobject_cast<InspectorNode*>(node.get())) {
        connect(inspector, &InspectorNode::refreshOptionalState, this, &NodeGui::refreshDashedStateOfEdges);
    }
    // A node with a lifetime is crossed out while the time line is outside it.
    if (const AppInstancePtr app = node->getApp()) {
        if (const TimeLinePtr timeline = app->getTimeLine()) {
            connect(timeline.get(), &TimeLine::frameChanged, this, [this] {
                const NodePtr n = getNode();
                if (n && (n->isNodeDisabled() || isOutsideLifetime(*n)) != _crossVisible) {
                    onDisabledKnobToggled(n->isNodeDisabled());
                }
            });
        }
    }
    // A render that ends while the window is frozen brings the open panels up to the current frame.
    if (const auto output = std::dynamic_pointer_cast<OutputEffectInstance>(node->getEffectInstance())) {
        if (const RenderEnginePtr engine = output->getRenderEngine()) {
            connect(engine.get(), &RenderEngine::refreshAllKnobs, graph, &NodeGraph::refreshAllKnobsGui);
        }
    }
    connect(node.get(), &Node::persistentMessageChanged, this, &NodeGui::onPersistentMessageChanged);
    connect(node.get(), &Node::streamWarningsChanged, this, &NodeGui::onStreamWarningsChanged);
    connect(node.get(), &Node::previewImageChanged, this, &NodeGui::updatePreviewImage);
    connect(node.get(), &Node::previewRefreshRequested, this, &NodeGui::forceComputePreview);
    connect(node.get(), &Node::previewKnobToggled, this, [this] {
        refreshSizeForPreview();
        if (const NodePtr n = getNode()) forceComputePreview(timelineFrameOf(*n));
    });
    double x = 0, y = 0;
    node->getPosition(&x, &y);
    setPosition(x, y);
    restoreStateAfterCreation();
    // An instance of a multi-instance node lives in its parent's table, not in the graph.
    if (node->getParentMultiInstanceName().empty()) {
        // A tracker's panel is made with its item, so that its tracks have their panel from the start.
        if (dynamic_cast<TrackerNode*>(node->getEffectInstance().get())) ensurePanelCreated();
    } else {
        setVisible(false);
        refreshEdgesVisility();
        const NodePtr parent = node->getParentMultiInstance();
        const auto parentItem = parent ? std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui()) : nullptr;
        if (parentItem) {
            // The hidden item stands where its parent does, so that the instance's position is its parent's.
            connect(parentItem.get(), &NodeGui::positionChanged, this,
                    [this](int px, int py) { refreshPosition(px, py, true); });
            const QPointF at = parentItem->getPos_mt_safe();
            refreshPosition(at.x(), at.y(), true);
        }
        if (parentItem && parentItem->_multiInstancePanel && parentItem->isSettingsPanelVisible()) {
            ensurePanelCreated();
            parentItem->_multiInstancePanel->onChildCreated(node);
        }
        listInEditorsWithParent();
    }
}

void NodeGui::listInEditorsWithParent() {
    // An instance is listed in the curve editor and the dope sheet while its parent's panel is open, as the parent is.
    const NodePtr node = getNode();
    const NodePtr parent = node ? node->getParentMultiInstance() : NodePtr();
    const auto parentItem = parent ? std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui()) : nullptr;
    Gui* gui = _graph ? _graph->getGui() : nullptr;
    if (!gui || !parentItem || !parentItem->isSettingsPanelVisible()) return;
    const NodeGuiPtr self = shared_from_this();
    ensurePanelCreated();
    if (CurveEditor* editor = curveEditorOf(gui)) editor->addNode(self);
    gui->addNodeGuiToDopeSheetEditor(self);
}

bool NodeGui::isSelectedInParentMultiInstance(const Node* node) const {
    if (!_multiInstancePanel) return false;
    for (const auto& entry : _multiInstancePanel->getInstances()) {
        if (entry.first.lock().get() == node) return entry.second;
    }
    return false;
}

void NodeGui::createGui() {
    _hasStateItems = true;
}

void NodeGui::ensureStateItems() {
    if (_stateIndicator || !_hasStateItems) return;
    // The halo behind the box that tells the node's state, and the large "ERROR"/"WARNING" over it; made when a
    // node first needs them, so that a graph of many nodes is made quickly.
    // An item sized in the scene from no extent reports a change of the whole scene, which draws the whole view and
    // the navigator again: both are made outside it, with a text and a place, and enter it hidden.
    _stateIndicator = new QGraphicsRectItem();
    _stateIndicator->setFlag(QGraphicsItem::ItemStacksBehindParent, true);
    _stateIndicator->setPen(Qt::NoPen);
    _stateIndicator->hide();
    _persistentMessage = new QGraphicsSimpleTextItem(QCoreApplication::translate("NodeGui", "ERROR"));
    QFont font = QApplication::font();
    font.setPixelSize(scaledY(25));
    font.setBold(true);
    _persistentMessage->setFont(font);
    _persistentMessage->setZValue(3);
    _persistentMessage->hide();
    layoutAll();
    _stateIndicator->setParentItem(this);
    _persistentMessage->setParentItem(this);
}

void NodeGui::restoreStateAfterCreation() {
    const NodePtr node = getNode();
    if (!node) return;
    if (node->isNodeDisabled() || isOutsideLifetime(*node)) onDisabledKnobToggled(node->isNodeDisabled());
    if (!node->isMultiInstance()) onNodeExtraLabelChanged(QString::fromUtf8(node->getNodeExtraLabel().c_str()));
    onPersistentMessageChanged();
    onStreamWarningsChanged();
    onAvailableViewsChanged();
    onOutputLayerChanged();
    onKnobsLinksChanged();
    if (node->getMasterNode()) onAllKnobsSlaved(true);
    update();
}

void NodeGui::initializeInputs() {
    // The node's inputs changed: in number (a group gained an Input node), or in label or kind (a group's Input node
    // was renamed or made a mask). One edge per input again, each with the input's label and place.
    const NodePtr node = getNode();
    if (!node || !_graph) {
        refreshEdges();
        return;
    }
    for (Edge* edge : _inputEdges) disposeEdge(edge);
    _inputEdges.clear();
    for (Edge* edge : inputEdgesOf(shared_from_this(), *node, _graph->getNodeRootItem())) _inputEdges.push_back(edge);
    const bool selected = getIsSelected();
    for (Edge* edge : _inputEdges) {
        // The new edges look as the old ones did: hidden with a hidden item, white with a selected one.
        if (!isVisible()) edge->hide();
        edge->setUseSelected(selected);
    }
    // The new edges are dashed as the old ones were: the node still passes the same input through.
    refreshInputDashes();
    refreshEdges();
    refreshEdgesVisility();
}

void NodeGui::createEdges() {
    const NodePtr node = getNode();
    if (!node || !_graph) return;
    QGraphicsItem* parent = _graph->getNodeRootItem();
    for (Edge* edge : inputEdgesOf(shared_from_this(), *node, parent)) _inputEdges.push_back(edge);
    if (!node->isOutputNode() && !node->isBackdropNode()) _outputEdge = new Edge(shared_from_this(), parent);
    refreshDashedStateOfEdges();
    refreshEdges();
}

void addViewersOf(const Node& node, std::list<ViewerInstance*>* viewers) {
    std::list<ViewerInstance*> found;
    node.hasViewersConnected(&found);
    for (ViewerInstance* viewer : found) {
        if (std::find(viewers->begin(), viewers->end(), viewer) == viewers->end()) viewers->push_back(viewer);
    }
}

bool hasOutputInList(const NodesGuiList& items, const NodeGuiPtr& item) {
    const NodePtr node = item->getNode();
    if (!node) return false;
    for (const NodeWPtr& weak : node->getGuiOutputs()) {
        const NodePtr output = weak.lock();
        for (const NodeGuiPtr& other : items) {
            if (other != item && output && other->getNode() == output) return true;
        }
    }
    return false;
}

double timelineFrameOf(const Node& node) {
    const AppInstancePtr app = node.getApp();
    const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr;
    return timeline ? timeline->currentFrame() : 1.;
}

bool isOutsideLifetime(const Node& node) {
    int first = 0, last = 0;
    if (!node.isLifetimeActivated(&first, &last)) return false;
    const double frame = timelineFrameOf(node);
    return frame < first || frame > last;
}

bool NodeGui::isNodeActivated() const {
    const NodePtr node = getNode();
    return node && node->isActivated();
}

void NodeGui::setMergeHintActive(bool active) {
    if (_mergeHint == active) return;
    _mergeHint = active;
    refreshStateIndicator();
    // The box's outline shows the hint.
    update();
}

bool NodeGui::getIsSelected() const {
    const std::lock_guard lock(_stateMutex);
    return _selected;
}

void NodeGui::setUserSelected(bool selected) {
    {
        const std::lock_guard lock(_stateMutex);
        _selected = selected;
    }
    for (Edge* edge : _inputEdges) {
        if (edge) edge->setUseSelected(selected);
    }
    if (_outputEdge) _outputEdge->setUseSelected(selected);
    refreshEdgesVisility();
    refreshStateIndicator();
    if (auto* panel = dynamic_cast<NodeSettingsPanel*>(_settingsPanel)) {
        panel->setSelected(selected);
        // The viewers show the tool bars of the node the user picked, among those whose panels are open.
        Gui* gui = _graph ? _graph->getGui() : nullptr;
        if (selected && gui && !panel->isClosed()) gui->setNodeViewerInterface(shared_from_this());
    }
    update();
}

void NodeGui::serialize(NodeGuiSerialization* record) const {
    const NodePtr node = getNode();
    if (node) record->fullyQualifiedName = node->getFullyQualifiedName();
    const QPointF p = getPos_mt_safe();
    record->posX = p.x();
    record->posY = p.y();
    record->previewEnabled = node && node->isPreviewEnabled();
    const QColor color = getCurrentColor();
    record->r = color.redF();
    record->g = color.greenF();
    record->b = color.blueF();
    record->selected = getIsSelected();
    const QSize size = getSize();
    record->width = size.width();
    record->height = size.height();
    record->hasOverlayColor = _hasOverlayColor;
    if (_hasOverlayColor) {
        record->overlayR = _overlayColor.redF();
        record->overlayG = _overlayColor.greenF();
        record->overlayB = _overlayColor.blueF();
    }
    // A group's record holds those of the nodes inside it.
    NodeGroup* group = node ? node->isEffectGroup() : nullptr;
    if (!group) return;
    record->children.clear();
    NodesList inner;
    group->getActiveNodes(&inner);
    for (const NodePtr& child : inner) {
        const auto item = std::dynamic_pointer_cast<NodeGui>(child->getNodeGui());
        if (!item || !child->isPartOfProject()) continue;
        auto childRecord = std::make_shared<NodeGuiSerialization>();
        item->serialize(childRecord.get());
        record->children.push_back(childRecord);
    }
}

void NodeGui::copyFrom(const NodeGuiSerialization& record) {
    setPosition(record.posX, record.posY);
    const NodePtr node = getNode();
    if (node && node->isPreviewEnabled() != record.previewEnabled) node->togglePreview();
    // A record pasted from another program's text may hold any number: one the graph cannot hold leaves the size.
    if (record.width > 0 && record.height > 0) setSize(record.width, record.height);
}

void NodeGui::serializeInternal(std::list<NodeSerializationPtr>* records) const {
    const NodePtr node = getNode();
    if (!node || !records) return;
    records->push_back(std::make_shared<NodeSerialization>(node, false));
    if (!node->isMultiInstance()) return;
    NodesList children;
    if (_multiInstancePanel) {
        for (const auto& instance : _multiInstancePanel->getInstances()) {
            if (const NodePtr child = instance.first.lock()) children.push_back(child);
        }
    } else {
        // No panel of instances yet: the node's own list, which has the same order.
        node->getChildrenMultiInstance(&children);
    }
    for (const NodePtr& child : children) records->push_back(std::make_shared<NodeSerialization>(child, false));
}

void NodeGui::pushUndoCommand(const std::shared_ptr<UndoCommand>& command) {
    if (!command) return;
    // Beside the node's parameter edits, where the panel's undo and Control+Z reach it.
    if (_settingsPanel) {
        _settingsPanel->pushUndoCommand(new EngineUndoCommand(command));
        return;
    }
    // Without a panel, the node's own stack becomes the window's, as the panel's push would make it: the edit is
    // then the next one that the window's undo takes back.
    _undoStack->setActive(true);
    _undoStack->push(new EngineUndoCommand(command));
}

bool NodeGui::isMultiInstanceChild() const {
    const NodePtr node = getNode();
    return node && !node->getParentMultiInstanceName().empty();
}

void NodeGui::setPluginIDAndVersion(const std::list<std::string>& /*grouping*/, const std::string& label,
                                    const std::string& id, const std::string& description,
                                    const std::string& iconFilePath, unsigned int version) {
    // The node holds the new grouping and icon already, so the colour of the kind and the icon come from it.
    const bool hadIcon = hasIconColumn();
    loadPluginIcon();
    refreshSizeForPreview();
    if (!hadIcon && hasIconColumn()) {
        // The box grew by the icon column on its left: it stays centred where it was.
        const QPointF p = getPos_mt_safe();
        setPosition(p.x() - scaledX(20) / 2 - scaledX(2), p.y());
    }
    const QColor color = defaultColor();
    onSettingsPanelColorChanged(color);
    if (_settingsPanel) {
        _settingsPanel->setCurrentColor(color);
        _settingsPanel->setPluginIDAndVersion(label, id, description, version);
        const QPixmap icon(QString::fromUtf8(iconFilePath.c_str()));
        if (!icon.isNull()) {
            const int size = scaledX(20);
            _settingsPanel->setPluginIcon(std::max(icon.width(), icon.height()) == size
                                              ? icon
                                              : icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    update();
}

}  // namespace Ombrix
