// The roto panel's edits of the item tree: add a layer, remove, cut, copy, paste and duplicate, their undo commands,
// the names of copies and the item menu.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QUndoCommand>
#include <cctype>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoItemsBatch.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/undo/RotoPointRef.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/roto/RotoPanelPrivate.h"
#include "gui/widgets/Menu.h"

namespace Ombrix {

namespace {

constexpr auto kPanel = RotoItem::eSelectionReasonPanel;
constexpr auto kOther = RotoItem::eSelectionReasonOther;

QString commandText(const char* context, const char* text, RotoPanel* panel) {
    return QCoreApplication::translate(context, text).arg(QString::fromStdString(panel->getNodeName()));
}

bool isStroke(const RotoItemPtr& item) {
    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
    return drawable && drawable->isPaintStroke();
}

void collectNestedLayers(const RotoLayerPtr& layer, std::list<RotoLayerPtr>* out) {
    for (const RotoItemPtr& child : layer->getItems()) {
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            out->push_back(sub);
            collectNestedLayers(sub, out);
        }
    }
}

/// Runs `rename` while the item hangs under a layer of no context's tree. A copy that is in no layer yet still names
/// the original's parent (cloned with the rest): renamed there, the context would take it for the original moving and
/// hand it the original's script attribute.
void whileDetached(const RotoItemPtr& item, const std::function<void()>& rename) {
    if (isStroke(item)) {
        rename();  // strokes have no script attribute
        return;
    }
    const RotoLayerPtr parent = item->getParentLayer();
    const auto detour = std::make_shared<RotoLayer>(item->getContext(), "ombrixDetachedCopy", RotoLayerPtr());
    item->setParentLayer(detour);
    rename();
    item->setParentLayer(parent);
}

/// Gives `item`, and each item below it, a name of its own when another item of the node took its name while it was
/// out of the node (a script renamed one, or made one, meanwhile): two items of one node never bear one name. The
/// new name is the old one with the first free number in place of its own.
void takeFreeNames(const RotoItemPtr& item) {
    const RotoContextPtr context = item ? item->getContext() : RotoContextPtr();
    if (!context) return;
    // The names below the item count as taken too: they come back with it.
    std::set<std::string> own;
    std::function<void(const RotoItemPtr&)> collect = [&](const RotoItemPtr& current) {
        own.insert(current->getScriptName());
        if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(current))
            for (const RotoItemPtr& child : layer->getItems()) collect(child);
    };
    collect(item);
    std::function<void(const RotoItemPtr&)> visit = [&](const RotoItemPtr& current) {
        const std::string name = current->getScriptName();
        const RotoItemPtr bearer = context->getItemByName(name);
        if (bearer && bearer != current) {
            std::string base = name;
            while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
            std::string free;
            for (int n = 1;; ++n) {
                free = base + std::to_string(n);
                if (!context->getItemByName(free) && !own.count(free)) break;
            }
            whileDetached(current, [&] { current->setScriptName(free); });
            own.insert(free);
        }
        if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(current))
            for (const RotoItemPtr& child : layer->getItems()) visit(child);
    };
    visit(item);
}

/// After `to` took the parameters of `from` by `clone`: takes away each expression that `from` lacks. A copy of a
/// parameter brings its expressions over but takes none away, and would leave the one a dimension had of its own.
void dropExpressionsAbsentFrom(const RotoItem& to, const RotoItem& from) {
    const auto* source = dynamic_cast<const RotoDrawableItem*>(&from);
    const auto* target = dynamic_cast<const RotoDrawableItem*>(&to);
    if (!source || !target) return;
    const std::list<KnobIPtr>& theirs = source->getKnobs();
    const std::list<KnobIPtr>& mine = target->getKnobs();
    if (theirs.size() != mine.size()) return;
    for (auto own = mine.begin(), other = theirs.begin(); own != mine.end(); ++own, ++other) {
        for (int d = 0; d < (*own)->getDimension() && d < (*other)->getDimension(); ++d) {
            if ((*own)->hasExpression(d) && !(*other)->hasExpression(d)) (*own)->clearExpression(d, true);
        }
    }
}

/// The parameter that stands for `master` where links are copied: null for none.
using Counterpart = std::function<KnobIPtr(const KnobIPtr& master)>;

/// A master that stays where it is: one the project keeps a link to (not that of an item out of the tree).
KnobIPtr sameMasterIfKept(const KnobIPtr& master) {
    return master && isLinkToKnobSaved(*master) ? master : nullptr;
}

/// The links of `item`'s parameters, each to the parameter that `counterpart` gives for its master; a link whose
/// master has none is left out.
std::vector<RotoItemLink> linksOf(const RotoDrawableItem& item, const Counterpart& counterpart) {
    std::vector<RotoItemLink> links;
    size_t place = 0;
    for (const KnobIPtr& knob : item.getKnobs()) {
        if (const KnobIPtr alias = knob->getAliasMaster()) {
            if (const KnobIPtr master = counterpart(alias)) links.push_back({place, -1, master, -1});
        } else {
            for (int d = 0; d < knob->getDimension(); ++d) {
                const auto [masterDimension, linked] = knob->getMaster(d);
                const KnobIPtr master = linked ? counterpart(linked) : nullptr;
                if (master) links.push_back({place, d, master, masterDimension});
            }
        }
        ++place;
    }
    return links;
}

/// Gives `item`'s parameters exactly the links in `links`: those it holds go first, each dimension keeping the
/// state it has. A master that went meanwhile, or one that is the parameter itself, is skipped.
void relink(const RotoDrawableItem& item, const std::vector<RotoItemLink>& links) {
    const std::list<KnobIPtr>& knobs = item.getKnobs();
    for (const KnobIPtr& knob : knobs) {
        if (const KnobIPtr alias = knob->getAliasMaster()) {
            knob->setKnobAsAliasOfThis(alias, false);
            continue;
        }
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (knob->isSlave(d)) knob->unSlave(d, false);
        }
    }
    for (const RotoItemLink& link : links) {
        if (link.knob >= knobs.size()) continue;
        const KnobIPtr& knob = *std::next(knobs.begin(), static_cast<std::ptrdiff_t>(link.knob));
        const KnobIPtr master = link.master.lock();
        if (!master || master == knob) continue;
        if (link.dimension < 0) {
            knob->setKnobAsAliasOfThis(master, true);
        } else if (link.dimension < knob->getDimension() && link.masterDimension < master->getDimension()) {
            knob->slaveTo(link.dimension, master, link.masterDimension);
        }
    }
}

/// Each shape and stroke under `original` (itself included) with its counterpart under `copy`, made by `clone`.
void pairDrawables(const RotoItemPtr& original, const RotoItemPtr& copy,
                   std::vector<std::pair<RotoDrawableItemPtr, RotoDrawableItemPtr>>* out) {
    const auto from = std::dynamic_pointer_cast<RotoDrawableItem>(original);
    const auto to = std::dynamic_pointer_cast<RotoDrawableItem>(copy);
    if (from && to) {
        out->emplace_back(from, to);
        return;
    }
    const auto fromLayer = std::dynamic_pointer_cast<RotoLayer>(original);
    const auto toLayer = std::dynamic_pointer_cast<RotoLayer>(copy);
    if (!fromLayer || !toLayer) return;
    const RotoItems originals = fromLayer->getItems(), copies = toLayer->getItems();
    for (auto o = originals.begin(), c = copies.begin(); o != originals.end() && c != copies.end(); ++o, ++c)
        pairDrawables(*o, *c, out);
}

/// Gives the copies the links of the items they copy, as a paste of nodes does: a parameter that follows one of the
/// items copied together follows that item's copy; one that follows any other parameter follows it too.
void linkCopiesAsOriginals(const std::vector<std::pair<RotoItemPtr, RotoItemPtr>>& copies) {
    std::vector<std::pair<RotoDrawableItemPtr, RotoDrawableItemPtr>> drawables;
    for (const auto& [original, copy] : copies) {
        if (original && copy) pairDrawables(original, copy, &drawables);
    }
    std::map<const KnobI*, KnobIPtr> copyOf;
    for (const auto& [original, copy] : drawables) {
        const std::list<KnobIPtr>& theirs = original->getKnobs();
        const std::list<KnobIPtr>& mine = copy->getKnobs();
        if (theirs.size() != mine.size()) continue;
        for (auto o = theirs.begin(), c = mine.begin(); o != theirs.end(); ++o, ++c) copyOf[o->get()] = *c;
    }
    const Counterpart counterpart = [&copyOf](const KnobIPtr& master) {
        const auto found = copyOf.find(master.get());
        return found != copyOf.end() ? found->second : sameMasterIfKept(master);
    };
    for (const auto& [original, copy] : drawables) {
        if (original->getKnobs().size() == copy->getKnobs().size()) relink(*copy, linksOf(*original, counterpart));
    }
}

/// A copy of a shape or stroke, not in any layer, with its nodes; null when they cannot be made.
RotoDrawableItemPtr copyDrawable(const RotoDrawableItemPtr& source) {
    try {
        return source->makeCopy(source->getParentLayer());
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// Removes the nodes of a copy that no layer holds and that nothing will put back: they sit in the project's
/// collection and would stay there.
void destroyNodesOf(const RotoDrawableItemPtr& copy) {
    for (const NodePtr& node : {copy->getEffectNode(), copy->getMergeNode(), copy->getTimeOffsetNode(),
                                copy->getFrameHoldNode()}) {
        if (node) node->destroyNode(true, false);
    }
}

/// The same for a copy of an item and everything under it.
void destroyNodesOfTree(const RotoItemPtr& copy) {
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(copy)) {
        destroyNodesOf(drawable);
    } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(copy)) {
        for (const RotoItemPtr& child : layer->getItems()) destroyNodesOfTree(child);
    }
}

/// A copy of an item and its whole sub-tree, named as a copy, in no layer yet; null when it cannot be made.
RotoItemPtr makeCopyOf(RotoPanel* panel, const RotoItemPtr& source) {
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(source)) {
        const RotoDrawableItemPtr copy = copyDrawable(drawable);
        if (!copy) return nullptr;
        const std::string name = makeCopyName(panel, source);
        whileDetached(copy, [&] { copy->setScriptName(name); });
        copy->setLabel(name);
        return copy;
    }
    const auto layer = std::dynamic_pointer_cast<RotoLayer>(source);
    if (!layer) return nullptr;
    RotoLayerPtr copy;
    try {
        copy = RotoLayer::makeCopy(*layer);
    } catch (const std::exception&) {
        return nullptr;
    }
    renameCopyRecursively(panel, copy, layer);
    return copy;
}

/// Takes the tree out of view while many rows go back into it: a shown tree lays out every row and places every
/// row's widget again at each row that comes in, a hidden one once when it shows again. The focus comes back to the
/// tree if it was there.
class TreeHiddenWhileRowsReturn {
public:
    explicit TreeHiddenWhileRowsReturn(QTreeWidget* tree)
        : _tree(tree && tree->isVisible() ? tree : nullptr),
          _hadFocus(_tree && _tree->isAncestorOf(QApplication::focusWidget())),
          _focused(_hadFocus ? QApplication::focusWidget() : nullptr) {
        if (_tree) _tree->hide();
    }
    ~TreeHiddenWhileRowsReturn() {
        if (!_tree) return;
        _tree->show();
        if (_focused) {
            _focused->setFocus(Qt::OtherFocusReason);
        } else if (_hadFocus) {
            _tree->setFocus(Qt::OtherFocusReason);
        }
    }
    TreeHiddenWhileRowsReturn(const TreeHiddenWhileRowsReturn&) = delete;
    TreeHiddenWhileRowsReturn& operator=(const TreeHiddenWhileRowsReturn&) = delete;

private:
    const QPointer<QTreeWidget> _tree;
    const bool _hadFocus;
    const QPointer<QWidget> _focused;
};

}  // namespace

void addItemWithNestedLayers(const RotoContextPtr& context, const RotoLayerPtr& layer, int index,
                             const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    if (!context || !item) return;
    if (const auto asLayer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        std::list<RotoLayerPtr> nested;
        collectNestedLayers(asLayer, &nested);
        for (const RotoLayerPtr& sub : nested) context->addLayer(sub);
    }
    context->addItem(layer, index, item, reason);
}

// ---- Copy names -------------------------------------------------------------------------------------------------

std::string makeCopyName(const std::string& scriptName, const std::function<bool(const std::string&)>& taken) {
    const std::string first = scriptName + "_copy";
    if (!taken(first)) return first;
    for (int n = 1;; ++n) {
        const std::string candidate = scriptName + "_copy " + std::to_string(n);
        if (!taken(candidate) && !taken(Python::makeNameScriptFriendly(candidate))) return candidate;
    }
}

std::string makeCopyName(RotoPanel* panel, const RotoItemPtr& item) {
    const RotoContextPtr context = panel->getContext();
    return makeCopyName(item->getScriptName(), [&](const std::string& name) {
        const RotoItemPtr bearer = context ? context->getItemByName(name) : RotoItemPtr();
        return bearer && bearer != item;
    });
}

void renameCopyRecursively(RotoPanel* panel, const RotoItemPtr& copy, const RotoItemPtr& source) {
    // Each copy is named after the item it copies and keeps that item's label: a stroke copied with its layer was
    // given a name of its own on the way, which its label followed.
    std::function<void(const RotoItemPtr&, const RotoItemPtr&)> rename = [&](const RotoItemPtr& current,
                                                                            const RotoItemPtr& original) {
        current->setScriptName(makeCopyName(panel, original));
        current->setLabel(original->getLabel());
        const auto layer = std::dynamic_pointer_cast<RotoLayer>(current);
        const auto from = std::dynamic_pointer_cast<RotoLayer>(original);
        if (!layer || !from) return;
        const RotoItems copies = layer->getItems(), originals = from->getItems();
        auto other = originals.begin();
        for (auto it = copies.begin(); it != copies.end() && other != originals.end(); ++it, ++other)
            rename(*it, *other);
    };
    whileDetached(copy, [&] { rename(copy, source); });
}

// ---- Pushing, selecting, the clipboard --------------------------------------------------------------------------

void RotoPanel::pushUndoCommand(QUndoCommand* command) {
    pushOnSettingsPanel(getNode(), command);
}

void RotoPanel::setLastRightClickedItem(QTreeWidgetItem* item) {
    _imp->lastRightClickedItem = item;
}


QList<QTreeWidgetItem*> RotoPanel::getClipboard() const {
    return _imp->clipboard;
}

void RotoPanel::clearSelection() {
    // What leaves the selection takes its keyframe marks and the highlight of its rows with it, as for any change of
    // the selection: the context tells the panel nothing of a change that the panel makes.
    _imp->releaseSelectedKeyframes();
    _imp->selectedItems.clear();
    {
        const QSignalBlocker blocker(_imp->tree);
        _imp->tree->clearSelection();
    }
    if (_imp->context) _imp->context->clearSelection(kPanel);
    _imp->setKeyframeBarEnabled(false);
    _imp->updateSplinesInfoGUI(_imp->currentTime());
}

void RotoPanel::clearAndSelectPreviousItem(const RotoItemPtr& item) {
    if (_imp->context) _imp->context->clearAndSelectPreviousItem(item, kOther);
}

void RotoPanel::selectAll() {
    {
        const QSignalBlocker blocker(_imp->tree);
        for (const TreeItemLink& link : _imp->itemLinks) {
            if (link.treeItem->treeWidget()) link.treeItem->setSelected(true);
        }
    }
    onItemSelectionChanged();
}

// ---- Actions ----------------------------------------------------------------------------------------------------

void RotoPanel::onAddLayerButtonClicked() {
    pushUndoCommand(new AddLayerUndoCommand(this));
}

void RotoPanel::onAddLayerActionTriggered() {
    onAddLayerButtonClicked();
}

void RotoPanel::onRemoveItemButtonClicked() {
    pushUndoCommand(new RemoveItemsUndoCommand(this, _imp->tree->selectedItems()));
}

void RotoPanel::onDeleteItemActionTriggered() {
    onRemoveItemButtonClicked();
}

void RotoPanel::onCutItemActionTriggered() {
    const QList<QTreeWidgetItem*> selected = _imp->tree->selectedItems();
    // The base layer is never removed: a cut leaves it, and the clipboard holds only what the cut took away, or a
    // paste would copy the base layer with everything that stayed in it.
    _imp->clipboard.clear();
    for (QTreeWidgetItem* row : selected) {
        if (row->parent()) _imp->clipboard.push_back(row);
    }
    pushUndoCommand(new RemoveItemsUndoCommand(this, selected));
}

void RotoPanel::onCopyItemActionTriggered() {
    _imp->clipboard = _imp->tree->selectedItems();
}

void RotoPanel::onPasteItemActionTriggered() {
    const RotoItemPtr target = getRotoItemForTreeItem(_imp->lastRightClickedItem);
    if (!target) return;
    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(target);
    if (_imp->clipboard.size() == 1) {
        // A shape or stroke is not pasted onto itself; a layer takes a copy of itself inside it.
        const RotoItemPtr pasted = getRotoItemForTreeItem(_imp->clipboard.front());
        if (!pasted || (drawable && pasted == target)) return;
    }
    if (drawable) {
        // Onto a shape or stroke: exactly one item, of the same kind. A stroke takes only a stroke of its own brush:
        // its nodes are those of its brush and could not draw another one's.
        if (_imp->clipboard.size() != 1) return;
        const RotoItemPtr pasted = getRotoItemForTreeItem(_imp->clipboard.front());
        const auto pastedStroke = std::dynamic_pointer_cast<RotoStrokeItem>(pasted);
        const auto targetStroke = std::dynamic_pointer_cast<RotoStrokeItem>(target);
        const bool sameKind = std::dynamic_pointer_cast<Bezier>(target)
                                  ? std::dynamic_pointer_cast<Bezier>(pasted) != nullptr
                                  : pastedStroke && targetStroke &&
                                        pastedStroke->getBrushType() == targetStroke->getBrushType();
        if (!sameKind) return;
    }
    pushUndoCommand(new PasteItemUndoCommand(this, _imp->lastRightClickedItem, _imp->clipboard));
}

void RotoPanel::onDuplicateItemActionTriggered() {
    const RotoItemPtr item = getRotoItemForTreeItem(_imp->lastRightClickedItem);
    if (!item || !item->getParentLayer()) return;
    pushUndoCommand(new DuplicateItemUndoCommand(this, _imp->lastRightClickedItem));
}

void RotoPanel::showItemMenu(QTreeWidgetItem* item, const QPoint& globalPos) {
    const RotoItemPtr roto = getRotoItemForTreeItem(item);
    if (!roto) return;
    _imp->lastRightClickedItem = item;
    // The menu is the panel's child and goes with it when a script removes the node while the menu is open.
    const QPointer<Menu> owned = new Menu(this);
    Menu& menu = *owned;
    struct Entry {
        const char* text;
        QKeySequence shortcut;
        void (RotoPanel::*slot)();
        bool enabled;
    };
    const Entry entries[] = {
        {QT_TRANSLATE_NOOP("RotoPanel", "Add layer"), QKeySequence(), &RotoPanel::onAddLayerActionTriggered, true},
        {QT_TRANSLATE_NOOP("RotoPanel", "Delete"), QKeySequence(Qt::Key_Backspace),
         &RotoPanel::onDeleteItemActionTriggered, true},
        {QT_TRANSLATE_NOOP("RotoPanel", "Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), &RotoPanel::onCutItemActionTriggered,
         true},
        {QT_TRANSLATE_NOOP("RotoPanel", "Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
         &RotoPanel::onCopyItemActionTriggered, true},
        {QT_TRANSLATE_NOOP("RotoPanel", "Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
         &RotoPanel::onPasteItemActionTriggered, !_imp->clipboard.isEmpty()},
        {QT_TRANSLATE_NOOP("RotoPanel", "Duplicate"), QKeySequence(Qt::ALT | Qt::Key_C),
         &RotoPanel::onDuplicateItemActionTriggered, roto->getParentLayer() != nullptr},
    };
    for (const Entry& entry : entries) {
        QAction* action = menu.addAction(QCoreApplication::translate("RotoPanel", entry.text));
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, entry.slot);
    }
    menu.exec(globalPos);
    delete owned.data();
}

// ---- Adding a layer ---------------------------------------------------------------------------------------------

AddLayerUndoCommand::AddLayerUndoCommand(RotoPanel* panel) : _panel(panel) {}

AddLayerUndoCommand::~AddLayerUndoCommand() {
    // An undone layer may hold what a script put into it: that goes with the step, nodes and all. A layer that is in
    // the tree again keeps them.
    if (_undone && _layer && !_layer->getParentLayer()) destroyNodesOfTree(_layer);
}

void AddLayerUndoCommand::redo() {
    const RotoContextPtr context = _panel->getContext();
    if (!context) return;
    if (!_firstRedoCalled) {
        _layer = context->addLayer();
        _parentLayer = _layer ? _layer->getParentLayer() : RotoLayerPtr();
        _treeItem = _panel->getTreeItemForRotoItem(_layer);
        _parentTreeItem = _treeItem ? _treeItem->parent() : nullptr;
        if (_parentLayer) _indexInParentLayer = _parentLayer->getChildIndex(_layer);
        _layersAbove = layersAbove(_parentLayer);
    } else {
        if (const RotoLayerPtr home = livingLayer(context, _parentLayer, _layersAbove); home != _parentLayer) {
            // The layer that held it went meanwhile: it goes to the end of the nearest layer that is still there.
            _parentLayer = home;
            _indexInParentLayer = -1;
        }
        refreshRows();
        takeFreeNames(_layer);
        context->addLayer(_layer);
        if (_parentLayer) {
            // A row that went meanwhile (a script removed the layer) is made again by the panel, as for any item
            // that comes into the context.
            const bool rowGone = _parentTreeItem && !_treeItem;
            if (_parentTreeItem && _treeItem) insertChildClamped(_parentTreeItem, _indexInParentLayer, _treeItem);
            addItemWithNestedLayers(context, _parentLayer, _indexInParentLayer, _layer, rowGone ? kOther : kPanel);
            if (rowGone) refreshRows();
        }
        RotoContext::relinkFollowers(_followers);
        // A row keeps its hidden state while it is out of the tree and can only be shown once it is back in.
        if (_treeItem) _treeItem->setHidden(false);
        // The rows of what the layer held meanwhile (a script's shapes) lost their menus when it left the tree.
        remakeCustomWidgetsRecursively(_panel, _layer);
    }
    _panel->clearSelection();
    if (_layer) context->select(_layer, kOther);
    context->evaluateChange();
    setText(commandText("AddLayerUndoCommand", "Add layer to %2", _panel));
    _firstRedoCalled = true;
    _undone = false;
}

void AddLayerUndoCommand::undo() {
    const RotoContextPtr context = _panel->getContext();
    if (!context || !_layer) return;
    // A script may have moved the layer into another one since: it leaves the layer that holds it now, and its row
    // the row of that layer.
    if (const RotoLayerPtr holder = _layer->getParentLayer()) _parentLayer = holder;
    refreshRows();
    if (_treeItem) {
        _treeItem->setHidden(true);
        if (QTreeWidgetItem* holder = _treeItem->parent()) holder->removeChild(_treeItem);
    }
    if (_parentLayer) _indexInParentLayer = _parentLayer->getChildIndex(_layer);
    _layersAbove = layersAbove(_parentLayer);
    // What was linked since to the shapes that a script put into the layer lets go of them while it is out of the tree.
    _followers = RotoContext::unlinkFollowersOf({_layer});
    context->removeItem(_layer, kPanel);
    _undone = true;
    _panel->clearSelection();
    context->evaluateChange();
    setText(commandText("AddLayerUndoCommand", "Add layer to %2", _panel));
}

void AddLayerUndoCommand::refreshRows() {
    // The layer's row may have been made again since (a script took the layer out and put it back).
    _treeItem = _panel->getTreeItemForRotoItem(_layer);
    _parentTreeItem = _parentLayer ? _panel->getTreeItemForRotoItem(_parentLayer) : nullptr;
}

// ---- Edits in the rows' columns ---------------------------------------------------------------------------------

ItemAttributesUndoCommand::ItemAttributesUndoCommand(RotoPanel* panel, const char* text, Step undo, Step redo)
    : _panel(panel), _text(text), _undo(std::move(undo)), _redo(std::move(redo)) {}

void ItemAttributesUndoCommand::redo() {
    if (_firstRedoCalled && _redo) _redo();
    _firstRedoCalled = true;
    setText(commandText("ItemAttributesUndoCommand", _text, _panel));
}

void ItemAttributesUndoCommand::undo() {
    if (_undo) _undo();
    setText(commandText("ItemAttributesUndoCommand", _text, _panel));
}

// ---- Keyframes of the selected shapes ---------------------------------------------------------------------------

namespace {

/// The selected shapes and the shapes at any depth below the selected layers, each once, as the context's keyframe
/// edits find them.
std::vector<BezierPtr> selectedShapes(const RotoContext& context) {
    std::vector<BezierPtr> shapes;
    std::function<void(const RotoItemPtr&)> add = [&](const RotoItemPtr& item) {
        if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) shapes.push_back(shape);
        } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            for (const RotoItemPtr& child : layer->getItems_mt_safe()) add(child);
        }
    };
    for (const RotoItemPtr& item : context.getSelectedItems()) add(item);
    return shapes;
}

std::set<double> keyframesOf(const Bezier& shape) {
    std::set<double> times;
    shape.getKeyframeTimes(&times);
    return times;
}

const char* keyframeEditText(ShapeKeyframesUndoCommand::EditEnum edit) {
    switch (edit) {
        case ShapeKeyframesUndoCommand::eEditAddKeyframe:
            return QT_TRANSLATE_NOOP("ShapeKeyframesUndoCommand", "Add keyframe to the shapes of %1");
        case ShapeKeyframesUndoCommand::eEditRemoveKeyframe:
            return QT_TRANSLATE_NOOP("ShapeKeyframesUndoCommand", "Remove keyframe of the shapes of %1");
        case ShapeKeyframesUndoCommand::eEditRemoveAnimation:
            break;
    }
    return QT_TRANSLATE_NOOP("ShapeKeyframesUndoCommand", "Remove animation of the shapes of %1");
}

}  // namespace

ShapeKeyframesUndoCommand::ShapeKeyframesUndoCommand(RotoPanel* panel, EditEnum edit) : _panel(panel), _edit(edit) {}

void ShapeKeyframesUndoCommand::redo() {
    setText(commandText("ShapeKeyframesUndoCommand", keyframeEditText(_edit), _panel));
    if (_firstRedoCalled) return restore(_after, _before);
    _firstRedoCalled = true;
    const RotoContextPtr context = _panel->getContext();
    if (!context) return setObsolete(true);
    _shapes = selectedShapes(*context);
    for (const BezierPtr& shape : _shapes) _before.push_back(snapshotShape(shape));
    switch (_edit) {
        case eEditAddKeyframe:
            context->setKeyframeOnSelectedCurves();
            break;
        case eEditRemoveKeyframe:
            context->removeKeyframeOnSelectedCurves();
            break;
        case eEditRemoveAnimation:
            context->removeAnimationOnSelectedCurves();
            break;
    }
    bool changed = false;
    for (size_t i = 0; i < _shapes.size(); ++i) {
        _after.push_back(snapshotShape(_shapes[i]));
        changed = changed || keyframesOf(*_shapes[i]) != keyframesOf(*_before[i]);
    }
    if (!changed) setObsolete(true);
}

void ShapeKeyframesUndoCommand::undo() {
    setText(commandText("ShapeKeyframesUndoCommand", keyframeEditText(_edit), _panel));
    restore(_before, _after);
}

namespace {

/// `state` with the keys that `shape` holds at the times that `given` has none: keys set on the shape's points since
/// the step gave it `given` (by a script), which are no part of the step. Null when there are none, or when the
/// shape's points are no longer those of `state`.
BezierPtr withKeysSetSince(const BezierPtr& shape, const BezierPtr& state, const BezierPtr& given) {
    std::set<double> since = keyframesOf(*shape);
    for (double t : keyframesOf(*given)) since.erase(t);
    if (since.empty()) return nullptr;
    const BezierPtr now = snapshotShape(shape);
    const BezierPtr merged = snapshotShape(state);
    if (!now || !merged) return nullptr;
    const std::pair<const BezierCPs*, const BezierCPs*> lists[] = {
        {&now->getControlPoints(), &merged->getControlPoints()},
        {&now->getFeatherPoints(), &merged->getFeatherPoints()}};
    for (const auto& [from, to] : lists) {
        if (from->size() != to->size()) return nullptr;
    }
    for (const auto& [from, to] : lists) {
        for (auto source = from->begin(), target = to->begin(); source != from->end(); ++source, ++target) {
            for (double t : since) {
                double x = 0, y = 0;
                (*source)->getPositionAtTime(false, t, ViewIdx(0), &x, &y);
                (*target)->setPositionAtTime(false, t, x, y);
                (*source)->getLeftBezierPointAtTime(false, t, ViewIdx(0), &x, &y);
                (*target)->setLeftBezierPointAtTime(false, t, x, y);
                (*source)->getRightBezierPointAtTime(false, t, ViewIdx(0), &x, &y);
                (*target)->setRightBezierPointAtTime(false, t, x, y);
            }
            (*target)->cloneInternalCurvesToGuiCurves();
        }
    }
    return merged;
}

}  // namespace

void ShapeKeyframesUndoCommand::restore(const std::vector<BezierPtr>& states, const std::vector<BezierPtr>& given) {
    for (size_t i = 0; i < _shapes.size() && i < states.size(); ++i) {
        BezierPtr state = states[i];
        if (i < given.size()) {
            if (const BezierPtr merged = withKeysSetSince(_shapes[i], states[i], given[i])) state = merged;
        }
        // The step is the points' keys. The rest of the shape (its name, label, layer, switches and parameters) is
        // as a script may have left it since: the state given back takes it first, so that only the points change.
        state->RotoDrawableItem::clone(_shapes[i].get());
        dropExpressionsAbsentFrom(*state, *_shapes[i]);
        _shapes[i]->clone(state.get());
    }
    if (const RotoContextPtr context = _panel->getContext()) context->evaluateChange();
}

// ---- Removing items ---------------------------------------------------------------------------------------------

RemoveItemsUndoCommand::RemoveItemsUndoCommand(RotoPanel* panel, const QList<QTreeWidgetItem*>& items)
    : _panel(panel) {
    // Whether a row above `row`, other than the base layer's, goes too: then `row` goes with it.
    const auto goesWithAnother = [&items](const QTreeWidgetItem* row) {
        for (QTreeWidgetItem* above = row->parent(); above && above->parent(); above = above->parent()) {
            if (items.contains(above)) return true;
        }
        return false;
    };
    for (QTreeWidgetItem* treeItem : items) {
        QTreeWidgetItem* parent = treeItem->parent();
        // The base layer holds everything and stays; a row below another that goes, at any depth, goes with it. The
        // base layer's children go on their own, even when the base layer is among the rows.
        if (!parent || goesWithAnother(treeItem)) continue;
        RemovedItem removed;
        removed.treeItem = treeItem;
        removed.parentTreeItem = parent;
        removed.item = panel->getRotoItemForTreeItem(treeItem);
        if (!removed.item) continue;
        removed.parentLayer = std::dynamic_pointer_cast<RotoLayer>(panel->getRotoItemForTreeItem(parent));
        _items.push_back(removed);
    }
}

void RemoveItemsUndoCommand::redo() {
    setText(commandText("RemoveItemsUndoCommand", "Remove items of %2", _panel));
    const RotoContextPtr context = _panel->getContext();
    if (_items.empty() || !context) return;
    // The paint tree is rewired once, after the last item went.
    const RotoItemsBatch_RAII batch(context);
    _panel->clearAndSelectPreviousItem(_items.back().item);
    for (RemovedItem& removed : _items) {
        // A script may have moved the item into another layer since it was put back: it leaves the layer that
        // holds it now, and undo puts it back there.
        if (const RotoLayerPtr holder = removed.item->getParentLayer()) removed.parentLayer = holder;
        removed.originalIndex = removed.parentLayer ? removed.parentLayer->getChildIndex(removed.item) : -1;
    }
    // What follows the items' parameters could not keep the link once they are out of the tree.
    std::list<RotoItemPtr> going;
    for (const RemovedItem& removed : _items) going.push_back(removed.item);
    _followers = RotoContext::unlinkFollowersOf(going);
    // Each item's place is read when it is taken out, after those before it have gone, so that undo, putting them
    // back in the reverse order, restores the order exactly whatever the order in which they were selected.
    for (RemovedItem& removed : _items) {
        // The rows are found again through the items: the viewer or a script may have made them anew since.
        removed.treeItem = _panel->getTreeItemForRotoItem(removed.item);
        removed.parentTreeItem = removed.parentLayer ? _panel->getTreeItemForRotoItem(removed.parentLayer) : nullptr;
        removed.indexInLayer = removed.parentLayer ? removed.parentLayer->getChildIndex(removed.item) : -1;
        removed.layersAbove = layersAbove(removed.parentLayer);
        if (!removed.treeItem || !removed.parentTreeItem) {
            removed.indexInTree = -1;
            context->removeItem(removed.item, kPanel);
            continue;
        }
        removed.indexInTree = removed.parentTreeItem->indexOfChild(removed.treeItem);
        removed.expanded = expandedRows(removed.treeItem);
        context->removeItem(removed.item, kPanel);
        removed.treeItem->setHidden(true);
        if (removed.treeItem->isSelected()) removed.treeItem->setSelected(false);
        removed.parentTreeItem->removeChild(removed.treeItem);
    }
    _itemsRemoved = true;
    context->evaluateChange();
}

RemoveItemsUndoCommand::~RemoveItemsUndoCommand() {
    if (!_itemsRemoved) return;
    // An item that a script put back meanwhile is in a layer again and keeps its nodes.
    for (const RemovedItem& removed : _items) {
        if (removed.item && !removed.item->getParentLayer()) destroyNodesOfTree(removed.item);
    }
}

void RemoveItemsUndoCommand::undo() {
    const RotoContextPtr context = _panel->getContext();
    if (context) {
        const RotoItemsBatch_RAII batch(context);
        const TreeHiddenWhileRowsReturn hidden(_items.size() > 1 ? _panel->getTree() : nullptr);
        const auto putBack = [&](RemovedItem& removed) {
            removed.treeItem = _panel->getTreeItemForRotoItem(removed.item);
            removed.parentTreeItem =
                removed.parentLayer ? _panel->getTreeItemForRotoItem(removed.parentLayer) : nullptr;
            if (removed.treeItem && removed.parentTreeItem) {
                if (QTreeWidgetItem* holder = removed.treeItem->parent()) holder->removeChild(removed.treeItem);
                insertChildClamped(removed.parentTreeItem, removed.indexInTree, removed.treeItem);
            }
            // An item whose row went meanwhile gets a new one from the panel.
            const bool rowGone = removed.parentTreeItem && !removed.treeItem;
            takeFreeNames(removed.item);
            addItemWithNestedLayers(context, removed.parentLayer, removed.indexInLayer, removed.item,
                                    rowGone ? kOther : kPanel);
            if (!removed.treeItem) return;
            removed.treeItem->setHidden(false);
            expandRows(_panel, removed.expanded);
            // Rows taken out of the tree lost their menus, those of the rows below them too.
            remakeCustomWidgetsRecursively(_panel, removed.item);
            refreshRowsBelow(_panel, removed.treeItem);
        };
        std::vector<RemovedItem*> homeless;
        for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
            if (const RotoLayerPtr home = livingLayer(context, it->parentLayer, it->layersAbove);
                home != it->parentLayer) {
                it->parentLayer = home;
                it->indexInLayer = it->indexInTree = -1;
                homeless.push_back(&*it);
                continue;
            }
            putBack(*it);
        }
        // The items whose layer went meanwhile (a script removed it) go to the end of the nearest layer still there,
        // in the order that they had.
        std::stable_sort(homeless.begin(), homeless.end(),
                         [](const RemovedItem* a, const RemovedItem* b) { return a->originalIndex < b->originalIndex; });
        for (RemovedItem* removed : homeless) putBack(*removed);
        RotoContext::relinkFollowers(_followers);
        _itemsRemoved = false;
        context->evaluateChange();
    }
    setText(commandText("RemoveItemsUndoCommand", "Remove items of %2", _panel));
}

// ---- Pasting ----------------------------------------------------------------------------------------------------

PasteItemUndoCommand::PasteItemUndoCommand(RotoPanel* panel, QTreeWidgetItem* target,
                                           const QList<QTreeWidgetItem*>& pasted)
    : _panel(panel), _targetTreeItem(target), _targetItem(panel->getRotoItemForTreeItem(target)) {
    // A row below another pasted one, at any depth, is copied with that one only: a second copy of its own would
    // bear the same name.
    const auto goesWithAnother = [&pasted](const QTreeWidgetItem* row) {
        for (QTreeWidgetItem* above = row->parent(); above; above = above->parent()) {
            if (pasted.contains(above)) return true;
        }
        return false;
    };
    for (QTreeWidgetItem* entry : pasted) {
        if (goesWithAnother(entry)) continue;
        PastedItem record;
        record.treeItem = entry;
        record.rotoItem = panel->getRotoItemForTreeItem(entry);
        _pastedItems.push_back(record);
    }
    if (std::dynamic_pointer_cast<RotoDrawableItem>(_targetItem)) {
        _mode = ePasteModeOntoItem;
        return;
    }
    _mode = ePasteModeIntoLayer;
    std::vector<std::pair<RotoItemPtr, RotoItemPtr>> copies;
    for (PastedItem& record : _pastedItems) {
        if (record.rotoItem) record.itemCopy = makeCopyOf(panel, record.rotoItem);
        copies.emplace_back(record.rotoItem, record.itemCopy);
    }
    linkCopiesAsOriginals(copies);
}

void PasteItemUndoCommand::redo() {
    const RotoContextPtr context = _panel->getContext();
    if (context && _targetItem) {
        if (_mode == ePasteModeIntoLayer) {
            const auto layer = std::dynamic_pointer_cast<RotoLayer>(_targetItem);
            // A layer that left the tree (a script took it away since the undo) takes nothing: the copies would be
            // shown nowhere but as rows of their own.
            QTreeWidgetItem* layerRow = _panel->getTreeItemForRotoItem(_targetItem);
            if (layer && layerRow && layerRow->treeWidget()) {
                for (const PastedItem& record : _pastedItems) {
                    if (!record.itemCopy) continue;
                    takeFreeNames(record.itemCopy);
                    addItemWithNestedLayers(context, layer, 0, record.itemCopy, kOther);
                }
                RotoContext::relinkFollowers(_copyFollowers);
                _copiesInTree = true;
            }
        } else if (const auto target = std::dynamic_pointer_cast<RotoDrawableItem>(_targetItem);
                   target && !_pastedItems.empty() && (_pastedState || _pastedItems.front().rotoItem)) {
            // The target as it is now, for undo to come back to: a script may have changed it since the last undo.
            // The first paste takes the clipboard item's state; a redo gives back the state the target had when
            // the paste was undone, edits made on the pasted target included.
            if (const RotoDrawableItemPtr before = copyDrawable(target)) {
                if (_targetBackup) destroyNodesOf(_targetBackup);
                _targetBackup = before;
                _targetLabel = target->getLabel();
                _targetLinks = linksOf(*target, sameMasterIfKept);
                context->deselect(_targetItem, kOther);
                if (_pastedState) {
                    restoreTarget(_pastedState.get(), &_pastedLabel);
                    destroyNodesOf(_pastedState);
                    _pastedState.reset();
                    relink(*target, _pastedLinks);
                } else {
                    const auto source = std::dynamic_pointer_cast<RotoDrawableItem>(_pastedItems.front().rotoItem);
                    restoreTarget(source.get(), nullptr);
                    // The target follows what the item it copies follows; a parameter of that item itself is the
                    // target's own parameter in its place.
                    if (source && source->getKnobs().size() == target->getKnobs().size()) {
                        std::map<const KnobI*, KnobIPtr> own;
                        for (auto o = source->getKnobs().begin(), t = target->getKnobs().begin();
                             o != source->getKnobs().end(); ++o, ++t)
                            own[o->get()] = *t;
                        relink(*target, linksOf(*source, [&own](const KnobIPtr& master) {
                                   const auto found = own.find(master.get());
                                   return found != own.end() ? found->second : sameMasterIfKept(master);
                               }));
                    }
                }
                _broughtExpressions.clear();
                const std::list<KnobIPtr>& now = target->getKnobs();
                const std::list<KnobIPtr>& was = before->getKnobs();
                if (now.size() == was.size()) {
                    size_t place = 0;
                    for (auto own = now.begin(), old = was.begin(); own != now.end(); ++own, ++old, ++place) {
                        for (int d = 0; d < (*own)->getDimension(); ++d) {
                            if (!(*own)->hasExpression(d)) continue;
                            if (d < (*old)->getDimension() && (*old)->hasExpression(d)) continue;
                            _broughtExpressions.push_back({place, d, (*own)->getExpression(d)});
                        }
                    }
                }
                selectTargetInTree();
            }
        }
        context->evaluateChange();
    }
    setText(commandText("PasteItemUndoCommand", "Paste item(s) of %2", _panel));
}

void PasteItemUndoCommand::selectTargetInTree() {
    // A target that a script took out of the tree meanwhile is given its state back but not selected: the selection
    // holds only items that the viewer and the tree show.
    QTreeWidgetItem* row = _panel->getTreeItemForRotoItem(_targetItem);
    if (const RotoContextPtr context = _panel->getContext(); context && row && row->treeWidget())
        context->select(_targetItem, kOther);
}

PasteItemUndoCommand::~PasteItemUndoCommand() {
    if (_targetBackup) destroyNodesOf(_targetBackup);
    if (_pastedState) destroyNodesOf(_pastedState);
    if (_copiesInTree) return;
    for (const PastedItem& record : _pastedItems) {
        if (record.itemCopy) destroyNodesOfTree(record.itemCopy);
    }
}

void PasteItemUndoCommand::restoreTarget(const RotoItem* state, const std::string* label,
                                         const std::vector<BroughtExpression>* brought) {
    // The target takes the state over but keeps its script name and its place; the name is set away from both
    // layers' attributes. A copy may bear a name and label of its own (a stroke's copy does): `label`, when given,
    // is the label that goes with the state.
    const std::string ownName = _targetItem->getScriptName();
    const RotoLayerPtr ownLayer = _targetItem->getParentLayer();
    _targetItem->clone(state);
    if (!brought) {
        dropExpressionsAbsentFrom(*_targetItem, *state);
    } else if (const auto* target = dynamic_cast<const RotoDrawableItem*>(_targetItem.get())) {
        const std::list<KnobIPtr>& knobs = target->getKnobs();
        for (const BroughtExpression& mark : *brought) {
            if (mark.knob >= knobs.size()) continue;
            const KnobIPtr& knob = *std::next(knobs.begin(), static_cast<std::ptrdiff_t>(mark.knob));
            if (mark.dimension < knob->getDimension() && knob->hasExpression(mark.dimension) &&
                knob->getExpression(mark.dimension) == mark.expression)
                knob->clearExpression(mark.dimension, true);
        }
    }
    const std::string stateLabel = label ? *label : _targetItem->getLabel();
    whileDetached(_targetItem, [&] { _targetItem->setScriptName(ownName); });
    _targetItem->setLabel(stateLabel);
    _targetItem->setParentLayer(ownLayer);
    _targetTreeItem = _panel->getTreeItemForRotoItem(_targetItem);
    _panel->updateItemGui(_targetTreeItem);
}

void PasteItemUndoCommand::undo() {
    const RotoContextPtr context = _panel->getContext();
    if (context && _targetItem) {
        if (_mode == ePasteModeIntoLayer) {
            // What was linked to the copies since lets go of them while they are out of the tree.
            std::list<RotoItemPtr> copies;
            for (const PastedItem& record : _pastedItems) {
                if (record.itemCopy && _copiesInTree) copies.push_back(record.itemCopy);
            }
            _copyFollowers = RotoContext::unlinkFollowersOf(copies);
            for (const RotoItemPtr& copy : copies) context->removeItem(copy, kOther);
            _copiesInTree = false;
        } else if (const auto target = std::dynamic_pointer_cast<RotoDrawableItem>(_targetItem);
                   target && _targetBackup) {
            // The target as it is now, for redo to come back to.
            if (const RotoDrawableItemPtr after = copyDrawable(target)) {
                if (_pastedState) destroyNodesOf(_pastedState);
                _pastedState = after;
                _pastedLabel = target->getLabel();
                _pastedLinks = linksOf(*target, sameMasterIfKept);
                context->deselect(_targetItem, kOther);
                restoreTarget(_targetBackup.get(), &_targetLabel, &_broughtExpressions);
                relink(*target, _targetLinks);
                _broughtExpressions.clear();
                destroyNodesOf(_targetBackup);
                _targetBackup.reset();
                selectTargetInTree();
            }
        }
        context->evaluateChange();
    }
    setText(commandText("PasteItemUndoCommand", "Paste item(s) of %2", _panel));
}

// ---- Duplicating ------------------------------------------------------------------------------------------------

DuplicateItemUndoCommand::DuplicateItemUndoCommand(RotoPanel* panel, QTreeWidgetItem* item)
    : _panel(panel), _treeItem(item), _item(panel->getRotoItemForTreeItem(item)) {
    if (_item) {
        _layer = _item->getParentLayer();
        _duplicate = makeCopyOf(panel, _item);
        linkCopiesAsOriginals({{_item, _duplicate}});
    }
}

void DuplicateItemUndoCommand::redo() {
    const RotoContextPtr context = _panel->getContext();
    const RotoLayerPtr layer = _item && _item->getParentLayer() ? _item->getParentLayer() : _layer;
    // A layer that left the tree too takes nothing: the duplicate would be shown nowhere but as a row of its own.
    QTreeWidgetItem* layerRow = layer ? _panel->getTreeItemForRotoItem(layer) : nullptr;
    if (context && _duplicate && layerRow && layerRow->treeWidget()) {
        takeFreeNames(_duplicate);
        addItemWithNestedLayers(context, layer, 0, _duplicate, kOther);
        RotoContext::relinkFollowers(_followers);
        _duplicateInTree = true;
        context->evaluateChange();
    }
    setText(commandText("DuplicateItemUndoCommand", "Duplicate item(s) of %2", _panel));
}

void DuplicateItemUndoCommand::undo() {
    const RotoContextPtr context = _panel->getContext();
    if (context && _duplicate) {
        // What was linked to the duplicate since lets go of it while it is out of the tree.
        if (_duplicateInTree) _followers = RotoContext::unlinkFollowersOf({_duplicate});
        context->removeItem(_duplicate, kOther);
        _duplicateInTree = false;
        context->evaluateChange();
    }
    setText(commandText("DuplicateItemUndoCommand", "Duplicate item(s) of %2", _panel));
}

DuplicateItemUndoCommand::~DuplicateItemUndoCommand() {
    if (_duplicate && !_duplicateInTree) destroyNodesOfTree(_duplicate);
}

}  // namespace Ombrix
