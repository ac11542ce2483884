// A roto context in the project file, and its items as attributes of the node's `roto` object in Python.
#include <functional>
#include <set>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/node/state/ScriptReach.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/python/Variables.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/node/RotoContextNodeSide.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {
namespace {

/// The items as attributes at paths that mirror the layer tree, each bound through the `roto` object's
/// getItemByName with the script name passed as data. An attribute whose name the object already has (a method,
/// say) is left alone: the item stays reachable through getItemByName.
class PythonAttributes : public RotoScriptAttributesI {
public:
    explicit PythonAttributes(const RotoContext& context) : _context(context) {}

    void declareItem(const RotoItemPtr& item) override {
        const std::string root = rotoPath();
        if (root.empty()) return;
        const PythonGILLocker gil;
        declare(root, item);
    }

    void removeItem(const RotoItemPtr& item) override {
        const std::string root = rotoPath();
        if (root.empty() || isStroke(item)) return;
        const PythonGILLocker gil;
        const std::string name = item->getFullyQualifiedName();
        const std::string path = root + '.' + name;
        if (_owned.erase(name) && Python::deleteVariable(path)) show("del " + path + '\n');
    }

    void renameItem(const std::string& oldFullName, const std::string& newFullName) override {
        const std::string root = rotoPath();
        if (root.empty() || oldFullName == newFullName) return;
        const PythonGILLocker gil;
        const std::string oldPath = root + '.' + oldFullName, newPath = root + '.' + newFullName;
        if (!_owned.erase(oldFullName)) return;
        // The attributes of a layer's children hang on the layer's object and go where it goes.
        const std::set<std::string> below = takeBelow(oldFullName);
        if (Python::isVariableDefined(newPath)) {
            // The new name belongs to the object already: keep it, drop the old attribute and those below it.
            Python::deleteVariable(oldPath);
            show("del " + oldPath + '\n');
            return;
        }
        if (!Python::renameVariable(oldPath, newPath)) {
            report("could not move " + oldPath + " to " + newPath);
            return;
        }
        _owned.insert(newFullName);
        for (const std::string& name : below) _owned.insert(newFullName + name.substr(oldFullName.size()));
        show(newPath + " = " + oldPath + "\ndel " + oldPath + '\n');
    }

private:
    static bool isStroke(const RotoItemPtr& item) {
        const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
        return drawable && drawable->isPaintStroke();
    }

    void declare(const std::string& root, const RotoItemPtr& item) {
        if (!item || isStroke(item)) return;
        const std::string name = item->getFullyQualifiedName();
        const std::string path = root + '.' + name;
        // An attribute made before is made again when the node's `roto` object was bound anew without it.
        if (!Python::isVariableDefined(path)) {
            if (Python::declareVariable(path, root + ".getItemByName", {item->getScriptName()})) {
                _owned.insert(name);
                show(path + " = " + root + ".getItemByName(\"" + item->getScriptName() + "\")\n");
            } else {
                report("could not declare " + path);
            }
        }
        if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item))
            for (const RotoItemPtr& child : layer->getItems_mt_safe()) declare(root, child);
    }

    /// Removes and returns the names this made below the item named `fullName`.
    std::set<std::string> takeBelow(const std::string& fullName) {
        const std::string prefix = fullName + '.';
        std::set<std::string> below;
        for (auto it = _owned.lower_bound(prefix); it != _owned.end() && it->compare(0, prefix.size(), prefix) == 0;) {
            below.insert(*it);
            it = _owned.erase(it);
        }
        return below;
    }

    /// The node's `roto` object; empty when scripts cannot reach it. A node deleted (and kept for undo), or in a
    /// deleted group, has none: its name may be another node's by now, and its items are declared again when it comes
    /// back.
    std::string rotoPath() const {
        const NodePtr node = _context.getNode();
        const AppInstancePtr app = node ? node->getApp() : nullptr;
        if (!app || !node->isActivated() || isInDeletedGroup(*node)) return {};
        const std::string path = app->getAppIDString() + '.' + node->getFullyQualifiedName() + ".roto";
        const PythonGILLocker gil;
        return Python::isVariableDefined(path) ? path : std::string();
    }

    void show(const std::string& statement) const {
        const NodePtr node = _context.getNode();
        const AppInstancePtr app = node ? node->getApp() : nullptr;
        if (app && !appPTR->isBackground()) app->printAutoDeclaredVariable(statement);
    }

    void report(const std::string& message) const {
        const NodePtr node = _context.getNode();
        if (const AppInstancePtr app = node ? node->getApp() : nullptr) app->appendToScriptEditor(message);
    }

    const RotoContext& _context;
    /// The fully qualified item names of the attributes this made, so that it never deletes or moves one it did
    /// not make. Names, not paths: the node's own path changes when it or a group above it is renamed.
    std::set<std::string> _owned;
};

void forEachLayer(const RotoLayerPtr& layer, const std::function<void(const RotoLayerPtr&)>& action) {
    action(layer);
    for (const RotoItemPtr& child : layer->getItems_mt_safe())
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) forEachLayer(sub, action);
}

}  // namespace

// Script attributes


void RotoContext::setScriptAttributes(const std::shared_ptr<RotoScriptAttributesI>& attributes) {
    _imp->scriptAttributes = attributes;
}

namespace {
/// What keeps the attributes: the one installed, else the interpreter's, made on first use.
RotoScriptAttributesI& attributesOf(const RotoContext& context, std::shared_ptr<RotoScriptAttributesI>& slot) {
    if (!slot) slot = std::make_shared<PythonAttributes>(context);
    return *slot;
}
}  // namespace

void RotoContext::declareItemAsPythonField(const RotoItemPtr& item) {
    if (item) attributesOf(*this, _imp->scriptAttributes).declareItem(item);
}

void RotoContext::removeItemAsPythonField(const RotoItemPtr& item) {
    if (item) attributesOf(*this, _imp->scriptAttributes).removeItem(item);
}

void RotoContext::changeItemScriptName(const std::string& oldFullName, const std::string& newFullName) {
    if (oldFullName != newFullName) attributesOf(*this, _imp->scriptAttributes).renameItem(oldFullName, newFullName);
}

void RotoContext::declarePythonFields() {
    const std::list<RotoLayerPtr>& layers = getLayers();
    if (!layers.empty()) declareItemAsPythonField(layers.front());
}

// Records

void RotoContext::save(RotoContextSerialization* record) const {
    record->autoKeying = isAutoKeyingEnabled();
    record->rippleEdit = isRippleEditEnabled();
    record->featherLink = isFeatherLinkEnabled();
    const std::list<RotoLayerPtr>& layers = getLayers();
    if (!layers.empty()) layers.front()->save(&record->baseLayer);
    record->selectedItems.clear();
    for (const RotoItemPtr& item : getSelectedItems()) record->selectedItems.push_back(item->getScriptName());
}

void RotoContext::restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                               const ScriptNameMapping& scriptNameChanges) {
    if (!record.rotoContext) return;
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    std::function<void(const RotoItemSerialization&)> restore = [&](const RotoItemSerialization& saved) {
        if (const auto* layer = dynamic_cast<const RotoLayerSerialization*>(&saved)) {
            for (const auto& child : layer->children)
                if (child) restore(*child);
            return;
        }
        const auto* drawable = dynamic_cast<const RotoDrawableItemSerialization*>(&saved);
        const auto item = std::dynamic_pointer_cast<RotoDrawableItem>(getItemByName(saved.name));
        if (!drawable || !item) return;
        for (const KnobSerializationPtr& savedKnob : drawable->knobs) {
            const KnobIPtr live = savedKnob ? item->getKnobByName(savedKnob->getName()) : nullptr;
            if (!live) continue;
            // The item's parameters have no holder: the nodes they name are looked for beside the roto node.
            savedKnob->restoreKnobLinks(live, allNodes, scriptNameChanges);
            try {
                savedKnob->restoreExpressions(live, scriptNameChanges);
            } catch (const std::exception& error) {
                if (effect) {
                    effect->logKnobError(live->getName(),
                                         QStringLiteral("Failed to restore expression: %1").arg(error.what()));
                }
            }
        }
        // The item's load gave its nodes its values before these came back.
        item->pushValuesToNodes();
    };
    restore(record.rotoContext->baseLayer);
    // An operator that a link or an expression now gives may no longer be one that the items share.
    refreshRotoPaintTree();
}

void RotoContext::forEachDrawable(const std::function<bool(const RotoDrawableItemPtr&)>& visit) const {
    RotoLayerPtr base;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
    }
    std::function<bool(const RotoLayer&)> walk = [&](const RotoLayer& layer) {
        for (const RotoItemPtr& child : layer.getItems_mt_safe()) {
            if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(child)) {
                if (!visit(drawable)) return false;
            } else if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
                if (!walk(*sub)) return false;
            }
        }
        return true;
    };
    if (base) walk(*base);
}

KnobsVec RotoContext::getItemsKnobs() const {
    KnobsVec knobs;
    forEachDrawable([&](const RotoDrawableItemPtr& drawable) {
        const std::list<KnobIPtr>& own = drawable->getKnobs();
        knobs.insert(knobs.end(), own.begin(), own.end());
        return true;
    });
    return knobs;
}

RotoDrawableItemPtr RotoContext::getItemOwningKnob(const KnobI& knob) const {
    // The parameters of an item have no holder; a node-level parameter is never an item's.
    if (knob.getHolder()) return nullptr;
    RotoDrawableItemPtr owner;
    forEachDrawable([&](const RotoDrawableItemPtr& drawable) {
        for (const KnobIPtr& own : drawable->getKnobs()) {
            if (own.get() == &knob) owner = drawable;
        }
        return !owner;
    });
    return owner;
}

void RotoContext::saveTo(NodeSerialization* record) const {
    // A context without items is saved too: its base layer's name and state and the editing flags are the user's.
    if (isEmpty()) {
        record->rotoContext.reset();
        return;
    }
    auto context = std::make_shared<RotoContextSerialization>();
    save(context.get());
    record->rotoContext = context;
}

namespace {
void selectShapesBelow(RotoContext& context, const RotoLayer& layer) {
    for (const RotoItemPtr& child : layer.getItems_mt_safe()) {
        if (std::dynamic_pointer_cast<Bezier>(child)) {
            context.selectInternal(child);
            Q_EMIT context.selectionChanged(RotoItem::eSelectionReasonOther);
        } else if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            selectShapesBelow(context, *sub);
        }
    }
}
}  // namespace

void RotoContext::load(const RotoContextSerialization& record) {
    {
        // Items arrive without rebuilding the paint tree; the flag clears however the load ends.
        struct LoadingMark {
            Implementation& state;
            explicit LoadingMark(Implementation& s) : state(s) { set(true); }
            ~LoadingMark() { set(false); }
            void set(bool loading) {
                const std::lock_guard<std::mutex> lock(state.rotoContextMutex);
                state.loading = loading;
            }
        } mark(*_imp);
        setAutoKeyingEnabled(record.autoKeying);
        setFeatherLinkEnabled(record.featherLink);
        setRippleEditEnabled(record.rippleEdit);
        // The selection below enables what applies to it. Each parameter keeps its own default state: a project
        // opened and saved again must list the same parameters as the one saved before.
        if (_nodeSide->params)
            for (const KnobIPtr& knob : _nodeSide->params->all()) knob->setAllDimensionsEnabled(false);

        const std::list<RotoLayerPtr>& layers = getLayers();
        const RotoLayerPtr base = layers.empty() ? nullptr : layers.front();
        if (base) {
            base->load(record.baseLayer);
            forEachLayer(base, [this](const RotoLayerPtr& layer) { addLayer(layer); });
        }
        for (const std::string& name : record.selectedItems) {
            const RotoItemPtr item = getItemByName(name);
            if (std::dynamic_pointer_cast<Bezier>(item)) {
                selectInternal(item);
                Q_EMIT selectionChanged(RotoItem::eSelectionReasonOther);
            } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
                selectShapesBelow(*this, *layer);
            }
        }
    }
    refreshRotoPaintTree();
}

void RotoContext::loadFrom(const NodeSerialization& record) {
    if (record.rotoContext) load(*record.rotoContext);
}

}  // namespace Ombrix
