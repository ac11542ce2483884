#include "gui/curves/CurveEditor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditorTree.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/RotoCurveEditorContext.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The panels that exist: a window deletes its panes before the nodes that would still call them.
std::set<const PanelWidget*>& livePanels() {
    static std::set<const PanelWidget*> panels;
    return panels;
}

}  // namespace

CurveEditor* curveEditorOf(const Gui* gui, bool whileClosing) {
    if (!gui || (gui->isAboutToClose() && !whileClosing)) return nullptr;
    PanelWidget* pane = gui->getCurveEditor();
    if (!pane || !livePanels().count(pane)) return nullptr;
    return dynamic_cast<CurveEditor*>(pane);
}

// ---- Tree --------------------------------------------------------------------------------------------------------

CurveEditorTreeWidget::CurveEditorTreeWidget(Gui* gui, QWidget* parent) : QTreeWidget(parent), _gui(gui) {}

void CurveEditorTreeWidget::resizeEvent(QResizeEvent* e) {
    QTreeWidget::resizeEvent(e);
    // With triple sync the dope sheet's tree follows this width.
    if (_resizeSync && _gui && _gui->isTripleSyncEnabled()) _gui->setDopeSheetTreeWidth(e->size().width());
}

// ---- Construction ------------------------------------------------------------------------------------------------

CurveEditor::CurveEditor(Gui* gui, const TimeLinePtr& timeline, QWidget* parent)
    : QWidget(parent), PanelWidget(this, gui) {
    livePanels().insert(this);
    setObjectName(QStringLiteral("CurveEditor"));
    _mainLayout = new QVBoxLayout(this);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    _mainLayout->setSpacing(0);
    _splitter = new QSplitter(Qt::Horizontal, this);
    _splitter->setObjectName(QStringLiteral("CurveEditorSplitter"));

    _leftPane = new QWidget(_splitter);
    _leftPaneLayout = new QVBoxLayout(_leftPane);
    _leftPaneLayout->setContentsMargins(0, 0, 0, 0);
    _filterContainer = new QWidget(_leftPane);
    _filterLayout = new QHBoxLayout(_filterContainer);
    _filterLayout->setContentsMargins(0, 0, 0, 0);
    const QString filterTip = QCoreApplication::translate(
        "CurveEditor", "Show in the curve editor only nodes containing the following filter");
    _filterLabel = new Label(QCoreApplication::translate("CurveEditor", "Filter:"), _filterContainer);
    _filterLabel->setToolTip(filterTip);
    _filterEdit = new LineEdit(_filterContainer);
    _filterEdit->setToolTip(filterTip);
    connect(_filterEdit, &QLineEdit::textChanged, this, &CurveEditor::onFilterTextChanged);
    _filterLayout->addWidget(_filterLabel);
    _filterLayout->addWidget(_filterEdit);
    _tree = new CurveEditorTreeWidget(gui, _leftPane);
    _tree->setObjectName(QStringLiteral("tree"));
    _tree->setColumnCount(1);
    _tree->header()->close();
    _tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tree->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    _leftPaneLayout->addWidget(_filterContainer);
    _leftPaneLayout->addWidget(_tree);

    _curveWidget = new CurveWidget(gui, this, timeline, _splitter);
    _curveWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _splitter->addWidget(_leftPane);
    _splitter->addWidget(_curveWidget);
    _splitter->setStretchFactor(1, 1);

    _expressionContainer = new QWidget(this);
    _expressionLayout = new QHBoxLayout(_expressionContainer);
    _expressionLayout->setContentsMargins(0, 0, 0, 0);
    _knobLabel = new Label(_expressionContainer);
    _knobLineEdit = new LineEdit(_expressionContainer);
    _resultLabel = new Label(_expressionContainer);
    _expressionLayout->addWidget(_knobLabel);
    _expressionLayout->addWidget(_knobLineEdit);
    _expressionLayout->addWidget(_resultLabel);
    clearExpressionBar();
    connect(_knobLineEdit, &QLineEdit::editingFinished, this, &CurveEditor::onExprLineEditFinished);

    _mainLayout->addWidget(_splitter);
    _mainLayout->addWidget(_expressionContainer);

    // The actions follow the stack that receives the panel's commands: the view's.
    _undoAction =
        _curveWidget->getUndoStack()->createUndoAction(this, QCoreApplication::translate("CurveEditor", "&Undo"));
    _undoAction->setShortcuts(QKeySequence::Undo);
    _redoAction =
        _curveWidget->getUndoStack()->createRedoAction(this, QCoreApplication::translate("CurveEditor", "&Redo"));
    _redoAction->setShortcuts(QKeySequence::Redo);

    connect(_tree, &QTreeWidget::itemSelectionChanged, this, &CurveEditor::onItemSelectionChanged);
    connect(_tree, &QTreeWidget::itemDoubleClicked, this, &CurveEditor::onItemDoubleClicked);
    // The result of the selected curve's expression is that of the current frame.
    if (timeline) {
        connect(timeline.get(), &TimeLine::frameChanged, this, [this] {
            const std::shared_ptr<KnobCurveGui> curve = getSelectedCurve();
            const KnobIPtr knob = curve ? curve->getInternalKnob() : KnobIPtr();
            if (!knob || _resultLabel->getAltered()) return;
            // Only the result follows the frame: an expression being typed (during a playback) stays as typed,
            // and its result is shown once it is set. Without an expression, the curve's value, shown once the bar
            // was refreshed, follows as well; a curve just selected shows none.
            const std::string expression = knob->getExpression(curve->getDimension());
            if (_knobLineEdit->text().toStdString() != expression) return;
            if (expression.empty() && _resultLabel->text() == QLatin1String("= ")) return;
            showResult();
        });
    }
}

CurveEditor::~CurveEditor() {
    livePanels().erase(this);
    // The rows that the contexts take along change the tree's selection: there is nothing left to show it in.
    disconnect(_tree, &QTreeWidget::itemSelectionChanged, this, &CurveEditor::onItemSelectionChanged);
    // The view goes with the splitter after the contexts, which remove their curves from it. Each context leaves
    // the list before it goes, so that no lookup meets one that has gone.
    while (!_nodes.empty()) {
        NodeCurveEditorContext* context = _nodes.front();
        _nodes.pop_front();
        delete context;
    }
    while (!_rotos.empty()) {
        RotoCurveEditorContext* context = _rotos.front();
        _rotos.pop_front();
        delete context;
    }
}

// ---- Nodes -------------------------------------------------------------------------------------------------------

bool CurveEditor::isNodeListed(const NodeGui* node) const {
    for (const NodeCurveEditorContext* context : _nodes)
        if (context->getNode().get() == node) return true;
    for (const RotoCurveEditorContext* context : _rotos)
        if (context->getNode().get() == node) return true;
    return false;
}

void CurveEditor::addNode(const NodeGuiPtr& node) {
    if (!node || isNodeListed(node.get())) return;
    const NodePtr internal = node->getNode();
    if (!internal || internal->getKnobs().empty() || !node->getSettingsPanel() || !internal->getGroup()) return;
    const KnobsVec& knobs = internal->getKnobs();
    if (std::none_of(knobs.begin(), knobs.end(), [](const KnobIPtr& k) { return k && k->canAnimate(); })) return;
    if (internal->getRotoContext()) {
        _rotos.push_back(new RotoCurveEditorContext(this, _tree, node));
    } else {
        auto* context = new NodeCurveEditorContext(_tree, this, node);
        _nodes.push_back(context);
        // The first listing of a node learns of its keys as its parameter widgets are built, which selects and frames
        // its curves when no row is selected. A node listed again, its panel reopened or its deletion undone, has
        // its widgets already: its animated rows are decided the same way, or the view would show none of them.
        if (_tree->selectedItems().isEmpty()) {
            for (NodeCurveEditorElement* element : context->getElements()) {
                if (element->getCurve()) element->checkVisibleState(true);
            }
        }
    }
    // A node listed while a filter is typed follows it as the others do.
    reapplyFilter();
}

void CurveEditor::removeNode(NodeGui* node) {
    // Every node that goes, or whose panel closes, comes here: one that the editor did not list leaves the view
    // where the user put it.
    if (!isNodeListed(node)) return;
    for (auto it = _rotos.begin(); it != _rotos.end(); ++it) {
        if ((*it)->getNode().get() != node) continue;
        delete *it;
        _rotos.erase(it);
        break;
    }
    for (auto it = _nodes.begin(); it != _nodes.end(); ++it) {
        if ((*it)->getNode().get() != node) continue;
        const std::shared_ptr<KnobCurveGui> selected = getSelectedCurve();
        if (selected && (*it)->findElement(selected.get())) {
            _selectedKnobCurve.reset();
            clearExpressionBar();
        }
        delete *it;
        _nodes.erase(it);
        break;
    }
    // A curve whose item went with the node leaves the bar empty too.
    if (!getSelectedCurve()) clearExpressionBar();
    _curveWidget->centerOn(-10, 500, -10, 10);
}

// ---- Filter and selection ----------------------------------------------------------------------------------------

namespace {

/// Whether the filter lets the node's rows show: its label holds the filter, whatever the case.
bool passesFilter(const NodeGuiPtr& node, const QString& filter) {
    const NodePtr internal = node ? node->getNode() : NodePtr();
    return filter.isEmpty() ||
           (internal && QString::fromStdString(internal->getLabel()).contains(filter, Qt::CaseInsensitive));
}

}  // namespace

bool CurveEditor::filterLeavesOut(const NodeCurveEditorElement* element, RotoItemEditorContext** item) const {
    const QString filter = _filterEdit->text();
    if (filter.isEmpty() || !element) return false;
    auto holds = [element](const std::list<NodeCurveEditorElement*>& elements) {
        return std::find(elements.begin(), elements.end(), element) != elements.end();
    };
    for (const NodeCurveEditorContext* context : _nodes)
        if (holds(context->getElements())) return !passesFilter(context->getNode(), filter);
    for (const RotoCurveEditorContext* context : _rotos) {
        for (RotoItemEditorContext* itemContext : context->getElements()) {
            if (!holds(itemContext->getElements())) continue;
            if (item) *item = itemContext;
            return !passesFilter(context->getNode(), filter);
        }
    }
    return false;
}

bool CurveEditor::keepOutOfFilter(NodeCurveEditorElement* element) {
    RotoItemEditorContext* item = nullptr;
    if (!filterLeavesOut(element, &item)) return false;
    // As the filter does: a node's rows hide, a roto node's item rows.
    if (item) {
        item->getItem()->setHidden(true);
    } else {
        element->setVisible(false);
    }
    return true;
}

void CurveEditor::reapplyFilter() {
    if (!_filterEdit->text().isEmpty()) onFilterTextChanged(_filterEdit->text());
}

void CurveEditor::onFilterTextChanged(const QString& filter) {
    auto passes = [&](const NodeGuiPtr& node) { return passesFilter(node, filter); };
    for (NodeCurveEditorContext* context : _nodes) {
        const bool pass = passes(context->getNode());
        for (NodeCurveEditorElement* element : context->getElements()) {
            if (pass) {
                element->checkVisibleState(false);
            } else {
                element->setVisible(false);
            }
        }
    }
    for (RotoCurveEditorContext* context : _rotos) context->setVisible(passes(context->getNode()));
    // Rows keep their selection while hidden: the view shows the curves of the selected rows the filter lets through.
    onItemSelectionChanged();
}

void CurveEditor::recursiveSelect(QTreeWidgetItem* row, std::vector<CurveGuiPtr>* curves, bool inspectRotos) {
    if (!row) return;
    if (!row->isSelected()) row->setSelected(true);
    for (NodeCurveEditorContext* context : _nodes) {
        NodeCurveEditorElement* element = context->findElement(row);
        if (!element) continue;
        if (element->getTreeItem()->isHidden()) continue;
        if (element->getCurve() &&
            std::find(curves->begin(), curves->end(), element->getCurve()) == curves->end())
            curves->push_back(element->getCurve());
        break;
    }
    for (int i = 0; i < row->childCount(); ++i) recursiveSelect(row->child(i), curves, false);
    if (!inspectRotos) return;
    // The roto node that owns the row brings in the curves of the row and of the rows below it.
    for (RotoCurveEditorContext* context : _rotos) {
        if (!context->ownsRow(row)) continue;
        context->recursiveSelectRoto(row, curves);
        break;
    }
}

void CurveEditor::onItemSelectionChanged() {
    _tree->blockSignals(true);
    std::vector<CurveGuiPtr> curves;
    const QList<QTreeWidgetItem*> selected = _tree->selectedItems();
    for (QTreeWidgetItem* row : selected) {
        row->setSelected(false);
        recursiveSelect(row, &curves, true);
    }
    _curveWidget->showCurvesAndHideOthers(curves);
    _tree->blockSignals(false);
}

void CurveEditor::getSelectedCurves(std::vector<CurveGuiPtr>* selection) {
    for (QTreeWidgetItem* row : _tree->selectedItems()) recursiveSelect(row, selection, true);
}

void CurveEditor::onItemDoubleClicked(QTreeWidgetItem* item, int) {
    NodeGuiPtr owner;
    for (NodeCurveEditorContext* context : _nodes) {
        if (context->getItem() == item || context->findElement(item)) {
            owner = context->getNode();
            break;
        }
    }
    if (!owner) {
        for (RotoCurveEditorContext* context : _rotos) {
            if (context->getItem() == item) {
                owner = context->getNode();
                break;
            }
            bool found = false;
            for (RotoItemEditorContext* itemContext : context->getElements()) {
                QTreeWidgetItem* animRow = nullptr;
                CurveGuiPtr anim;
                itemContext->getAnimCurveAndItem(&animRow, &anim);
                if (animRow == item) continue;
                if (itemContext->getItem() == item || itemContext->ownsRow(item)) found = true;
            }
            if (found) {
                owner = context->getNode();
                break;
            }
        }
    }
    if (!owner) return;
    // A track of a tracker has no item of its own in the graph and no panel shown apart: its tracker's item and
    // panel stand for it.
    if (const NodePtr parent = owner->getNode() ? owner->getNode()->getParentMultiInstance() : NodePtr()) {
        if (auto parentGui = std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui())) owner = parentGui;
    }
    owner->ensurePanelCreated();
    if (owner->getSettingsPanel() && owner->isVisible()) {
        owner->setVisibleSettingsPanel(true);
        owner->beginEditKnobs();
        if (getGui()) getGui()->putSettingsPanelFirst(owner->getSettingsPanel());
        if (getGui() && getGui()->getApp()) getGui()->getApp()->redrawAllViewers();
    }
}

// ---- Curves of a parameter ---------------------------------------------------------------------------------------

std::list<CurveGuiPtr> CurveEditor::findCurve(const KnobGuiPtr& knob, int dimension) const {
    std::list<CurveGuiPtr> result;
    const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr();
    auto* effect = param ? dynamic_cast<EffectInstance*>(param->getHolder()) : nullptr;
    if (!effect) return result;
    const NodePtr node = effect->getNode();
    if (node && node->getRotoContext()) {
        for (RotoCurveEditorContext* context : _rotos) {
            if (context->getRotoContext() != node->getRotoContext()) continue;
            for (NodeCurveEditorElement* element : context->findElement(knob, dimension))
                if (element->getCurve()) result.push_back(element->getCurve());
            if (!result.empty()) return result;
        }
    }
    for (NodeCurveEditorContext* context : _nodes) {
        if (NodeCurveEditorElement* element = context->findElement(knob, dimension)) {
            if (element->getCurve()) result.push_back(element->getCurve());
            return result;
        }
    }
    return result;
}

std::list<CurveGuiPtr> CurveEditor::findKeyedCurves(const KnobGuiPtr& knob, int dimension) const {
    std::list<CurveGuiPtr> result = findCurve(knob, dimension);
    const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr();
    auto* effect = param ? dynamic_cast<EffectInstance*>(param->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    const RotoContextPtr roto = node ? node->getRotoContext() : RotoContextPtr();
    if (!roto) return result;
    const std::string name = param->getName();
    for (const RotoDrawableItemPtr& item : roto->getSelectedCurves()) {
        const std::list<KnobIPtr>& knobs = item->getKnobs();
        const auto own =
            std::find_if(knobs.begin(), knobs.end(), [&](const KnobIPtr& k) { return k && k->getName() == name; });
        if (own == knobs.end()) continue;
        const bool listed = std::any_of(result.begin(), result.end(), [&](const CurveGuiPtr& curve) {
            const auto* knobCurve = dynamic_cast<const KnobCurveGui*>(curve.get());
            return knobCurve && knobCurve->getInternalKnob() == *own;
        });
        const CurvePtr curve = listed ? CurvePtr() : (*own)->getCurve(ViewSpec(0), dimension);
        if (!curve) continue;
        result.push_back(std::make_shared<KnobCurveGui>(_curveWidget, curve, *own, roto, dimension,
                                                        QString::fromStdString(item->getLabel()), QColor(), 1));
    }
    return result;
}

void CurveEditor::hideCurve(const KnobGuiPtr& knob, int dimension) {
    for (NodeCurveEditorContext* context : _nodes) {
        NodeCurveEditorElement* element = context->findElement(knob, dimension);
        if (!element) continue;
        // Its selected keys go with it: no delete or drag may reach keys that the view no longer shows.
        if (element->getCurve()) element->getCurve()->setVisibleAndRefresh(false);
        element->getTreeItem()->setHidden(true);
        if (element->getTreeItem()->parent()) hideEmptyAncestors(_tree, element->getTreeItem()->parent());
        break;
    }
    _curveWidget->update();
}

void CurveEditor::hideCurves(const KnobGuiPtr& knob) {
    const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr();
    if (!param) return;
    for (int i = 0; i < param->getDimension(); ++i) hideCurve(knob, i);
}

void CurveEditor::showCurve(const KnobGuiPtr& knob, int dimension) {
    for (NodeCurveEditorContext* context : _nodes) {
        NodeCurveEditorElement* element = context->findElement(knob, dimension);
        if (!element) continue;
        const CurvePtr internal = element->getCurve() ? element->getCurve()->getInternalCurve() : CurvePtr();
        if (!internal || !internal->isAnimated() || filterLeavesOut(element)) break;
        element->getCurve()->setVisible(true);
        revealRow(element->getTreeItem());
        break;
    }
    _curveWidget->update();
}

void CurveEditor::showCurves(const KnobGuiPtr& knob) {
    const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr();
    if (!param) return;
    for (int i = 0; i < param->getDimension(); ++i) showCurve(knob, i);
}

void CurveEditor::centerOn(const std::vector<CurvePtr>& curves) {
    std::vector<CurveGuiPtr> items;
    // Row by row, the selection handler would select again the rows below a row still selected from before, and the
    // tree would end up showing those rows selected while the view shows only the given curves.
    const QSignalBlocker quiet(_tree);
    auto pick = [&](const std::list<NodeCurveEditorElement*>& elements) {
        for (NodeCurveEditorElement* element : elements) {
            const CurveGuiPtr& curve = element->getCurve();
            // A row that the filter hides stays unselected and its curve out of the view: the two show the same.
            const bool wanted = curve && std::find(curves.begin(), curves.end(), curve->getInternalCurve()) != curves.end() &&
                                !filterLeavesOut(element);
            element->getTreeItem()->setSelected(wanted);
            if (wanted) items.push_back(curve);
        }
    };
    for (NodeCurveEditorContext* context : _nodes) pick(context->getElements());
    // The parameters of a roto node's shapes and strokes are rows of their own item.
    for (RotoCurveEditorContext* context : _rotos)
        for (RotoItemEditorContext* item : context->getElements()) pick(item->getElements());
    _curveWidget->centerOn(items, true);
    _curveWidget->showCurvesAndHideOthers(items);
}

CurveWidget* CurveEditor::getCurveWidget() const {
    return _curveWidget;
}

QTreeWidget* CurveEditor::getTreeWidget() const {
    return _tree;
}

LineEdit* CurveEditor::getFilterLineEdit() const {
    return _filterEdit;
}

LineEdit* CurveEditor::getExpressionLineEdit() const {
    return _knobLineEdit;
}

Label* CurveEditor::getKnobLabel() const {
    return _knobLabel;
}

Label* CurveEditor::getResultLabel() const {
    return _resultLabel;
}

void CurveEditor::setTreeWidgetWidth(int width) {
    _tree->setResizeSyncEnabled(false);
    _splitter->setSizes({width, _curveWidget->width()});
    _tree->setResizeSyncEnabled(true);
}

// ---- Expression bar ----------------------------------------------------------------------------------------------

void CurveEditor::clearExpressionBar(const QString& message) {
    _knobLabel->setAltered(true);
    _knobLabel->setText(message.isEmpty() ? QCoreApplication::translate("CurveEditor", "No curve selected") : message);
    _knobLineEdit->clear();
    _knobLineEdit->setReadOnly_NoFocusRect(true);
    _resultLabel->setAltered(true);
    _resultLabel->setText(QStringLiteral("= "));
}

std::shared_ptr<KnobCurveGui> CurveEditor::getSelectedCurve() const {
    return _selectedKnobCurve.lock();
}

namespace {

/// The item of `roto` whose parameter `knob` is; null when none is.
RotoDrawableItemPtr itemOwning(const RotoContext& roto, const KnobIPtr& knob) {
    for (const RotoLayerPtr& layer : roto.getLayers()) {
        for (const RotoItemPtr& item : layer->getItems_mt_safe()) {
            const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
            if (!drawable) continue;
            const std::list<KnobIPtr>& knobs = drawable->getKnobs();
            if (std::find(knobs.begin(), knobs.end(), knob) != knobs.end()) return drawable;
        }
    }
    return nullptr;
}

/// Whether the dimension takes no expression from the bar: disabled, or linked to another parameter, as its own
/// widget's menu offers none then.
bool refusesExpression(const KnobI& knob, int dimension) {
    return !knob.isEnabled(dimension) || knob.isSlave(dimension);
}

/// The node and the nodes it lies in, innermost first: a multi-instance child's parent, a group's node.
std::vector<NodePtr> namePath(NodePtr node) {
    std::vector<NodePtr> path;
    while (node) {
        path.push_back(node);
        NodePtr parent = node->getParentMultiInstance();
        if (!parent) {
            const auto* group = dynamic_cast<const NodeGroup*>(node->getGroup().get());
            parent = group ? group->getNode() : NodePtr();
        }
        node = parent;
    }
    return path;
}

double currentFrame(Gui* gui) {
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    const TimeLinePtr timeline = app ? app->getTimeLine() : TimeLinePtr();
    return timeline ? double(timeline->currentFrame()) : 0.;
}

}  // namespace

void CurveEditor::setSelectedCurve(const CurveGuiPtr& curve) {
    auto knobCurve = std::dynamic_pointer_cast<KnobCurveGui>(curve);
    if (curve && !knobCurve) return;
    _selectedKnobCurve = knobCurve;
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    for (const QMetaObject::Connection& connection : _selectedKnobWatch) disconnect(connection);
    _selectedKnobWatch.clear();
    if (const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr) {
        // The field takes typing as long as the parameter takes an expression.
        const auto follow = [this] {
            const std::shared_ptr<KnobCurveGui> selected = getSelectedCurve();
            const KnobIPtr param = selected ? selected->getInternalKnob() : KnobIPtr();
            if (!param || _resultLabel->getAltered()) return;
            _knobLineEdit->setReadOnly_NoFocusRect(refusesExpression(*param, selected->getDimension()));
        };
        _selectedKnobWatch.push_back(connect(handler.get(), &KnobSignalSlotHandler::enabledChanged, this, follow));
        _selectedKnobWatch.push_back(connect(handler.get(), &KnobSignalSlotHandler::knobSlaved, this, follow));
    }
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    NodePtr node = effect ? effect->getNode() : NodePtr();
    // A roto item's parameter belongs to no node: the bar names it after its node and its item.
    const RotoContextPtr roto = knobCurve && !node ? knobCurve->getRotoContext() : RotoContextPtr();
    const RotoDrawableItemPtr owner = roto ? itemOwning(*roto, knob) : nullptr;
    if (owner) node = roto->getNode();
    if (!node) {
        // Kept selected, but nothing to show or edit in the bar.
        clearExpressionBar();
        return;
    }
    const int dimension = knobCurve->getDimension();
    const auto fullName = [node = NodeWPtr(node), item = std::weak_ptr<RotoDrawableItem>(owner), byItem = bool(owner),
                           knob = KnobIWPtr(knob), dimension] {
        const NodePtr named = node.lock();
        const KnobIPtr param = knob.lock();
        const RotoDrawableItemPtr drawable = item.lock();
        if (!named || !param || (byItem && !drawable)) return QString();
        const std::string itemName = drawable ? drawable->getScriptName() + "." : std::string();
        QString name = QString::fromStdString(named->getFullyQualifiedName() + "." + itemName + param->getName());
        if (param->getDimension() > 1)
            name += QLatin1Char('.') + QString::fromStdString(param->getDimensionName(dimension));
        return name;
    };
    _knobLabel->setText(fullName());
    // The full name is made of the names of the node, of the nodes it lies in, of the roto item and of the dimension:
    // it follows their renames.
    const std::weak_ptr<KnobCurveGui> shown = knobCurve;
    const auto rename = [this, shown, fullName] {
        const std::shared_ptr<KnobCurveGui> selected = getSelectedCurve();
        if (!selected || selected != shown.lock() || _knobLabel->getAltered()) return;
        const QString name = fullName();
        if (!name.isEmpty()) _knobLabel->setText(name);
    };
    for (const NodePtr& named : namePath(node))
        _selectedKnobWatch.push_back(connect(named.get(), &Node::scriptNameChanged, this, rename));
    if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler())
        _selectedKnobWatch.push_back(connect(handler.get(), &KnobSignalSlotHandler::dimensionNameChanged, this, rename));
    if (owner) _selectedKnobWatch.push_back(connect(roto.get(), &RotoContext::itemScriptNameChanged, this, rename));
    _knobLabel->setAltered(false);
    const std::string expression = knob->getExpression(dimension);
    if (!expression.empty()) {
        _knobLineEdit->setText(QString::fromStdString(expression));
        const double value = knob->getValueAtWithExpression(currentFrame(getGui()), ViewSpec(0), dimension);
        _resultLabel->setText(QStringLiteral("= ") + QString::number(value, 'g', 6));
    } else {
        _knobLineEdit->clear();
        _resultLabel->setText(QStringLiteral("= "));
    }
    _knobLineEdit->setReadOnly_NoFocusRect(refusesExpression(*knob, dimension));
    _resultLabel->setAltered(false);
}

void CurveEditor::refreshCurrentExpression() {
    const std::shared_ptr<KnobCurveGui> curve = getSelectedCurve();
    const KnobIPtr knob = curve ? curve->getInternalKnob() : KnobIPtr();
    if (!knob) return;
    _knobLineEdit->setText(QString::fromStdString(knob->getExpression(curve->getDimension())));
    showResult();
}

void CurveEditor::showResult() {
    const std::shared_ptr<KnobCurveGui> curve = getSelectedCurve();
    const KnobIPtr knob = curve ? curve->getInternalKnob() : KnobIPtr();
    if (!knob) return;
    const int dimension = curve->getDimension();
    // With or without an expression: without one, the curve's own value.
    const double value = knob->getValueAtWithExpression(currentFrame(getGui()), ViewSpec(0), dimension);
    _resultLabel->setText(QStringLiteral("= ") + QString::number(value, 'g', 6));
}

void CurveEditor::setSelectedCurveExpression(const QString& expression) {
    const std::shared_ptr<KnobCurveGui> curve = getSelectedCurve();
    if (!curve) return;
    // The curve's own parameter, whether or not it has a widget (a roto item's parameter has none).
    const KnobIPtr knob = curve->getInternalKnob();
    if (!knob) {
        clearExpressionBar(QCoreApplication::translate("CurveEditor", "The curve's parameter is gone"));
        return;
    }
    const int dimension = curve->getDimension();
    if (refusesExpression(*knob, dimension)) {
        // Disabled or linked since it was selected: the bar shows the expression as it stands.
        refreshCurrentExpression();
        return;
    }
    const std::string text = expression.toStdString();
    // The expression as it stands (a Return, or the field left unchanged) is no edit; the result shows again what
    // an error may have replaced.
    if (text == knob->getExpression(dimension)) {
        if (text.empty()) {
            _resultLabel->setText(QStringLiteral("= "));
        } else {
            refreshCurrentExpression();
        }
        return;
    }
    if (!text.empty()) {
        std::string result;
        try {
            knob->validateExpression(text, dimension, false, &result);
        } catch (...) {
            _resultLabel->setText(QCoreApplication::translate("CurveEditor", "Error"));
            return;
        }
    }
    pushUndoCommand(new SetExpressionCommand(knob, false, dimension, text));
    refreshCurrentExpression();
}

void CurveEditor::onExprLineEditFinished() {
    if (_knobLineEdit->isReadOnly()) return;
    setSelectedCurveExpression(_knobLineEdit->text());
}

// ---- Undo, keys and focus ----------------------------------------------------------------------------------------

QUndoStack* CurveEditor::getUndoStack() const {
    return _curveWidget ? _curveWidget->getUndoStack() : nullptr;
}

void CurveEditor::onInputEventCalled() {
    takeClickFocus();
}

void CurveEditor::keyPressEvent(QKeyEvent* e) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    if (registry && registry->matchesKeybind("Viewer", "fitViewer", e->modifiers(), e->key())) {
        _filterEdit->setFocus(Qt::OtherFocusReason);
        takeClickFocus();
        e->accept();
        return;
    }
    handleUnCaughtKeyPressEvent(e);
    QWidget::keyPressEvent(e);
}

void CurveEditor::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void CurveEditor::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void CurveEditor::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

}  // namespace Ombrix
