#pragma once

#include <QObject>
#include <memory>
#include <mutex>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

struct RotoItemSerialization;

/// An element of a roto node's item tree: a layer, a shape or a paint stroke. It has a script name (an identifier
/// unique within its context, under which scripts reach it), a label, a weak reference to the layer that lists it,
/// and its own activated and locked flags. Items are always owned by shared pointers; they hold their context and
/// their parent weakly.
///
/// Changes run on the main thread; render threads read the name, label, parent and flags. The item's mutex is
/// never held while the item calls into its context, its nodes or the interpreter.
class RotoItem : public QObject, public std::enable_shared_from_this<RotoItem> {
    Q_OBJECT

public:
    /// Who made a selection, an insertion, a removal or a lock change. Listeners ignore what they did themselves.
    enum SelectionReasonEnum {
        eSelectionReasonInteract = 0,  ///< the node's viewer interaction
        eSelectionReasonPanel = 1,     ///< the roto panel in the node's settings
        eSelectionReasonOther = 2,     ///< scripts and everything else
    };

    /// The name is stored as given; the item is not added to `parent`'s list.
    RotoItem(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent);
    ~RotoItem() override;

    /// Null once the context is gone.
    RotoContextPtr getContext() const;
    std::string getScriptName() const;
    std::string getLabel() const;
    /// Null for the base layer and for an item in no layer.
    RotoLayerPtr getParentLayer() const;
    /// The item's own flag; the layers above it do not count.
    bool isGloballyActivated() const;
    bool getLocked() const;
    /// The item or one of the layers above it is off.
    bool isDeactivatedRecursive() const;
    /// The item or one of the layers above it is locked.
    bool isLockedRecursive() const;
    /// 0 for an item without parent, 1 for the base layer's children.
    int getHierarchyLevel() const;
    /// The script names from the outermost layer down to the item, joined by ".".
    std::string getFullyQualifiedName() const;
    /// The script name of the node that owns the context; empty without one.
    std::string getRotoNodeName() const;
    /// The item that follows this one in its layer, or the one that follows the nearest layer above that has a
    /// follower; null when there is none. The item to select after this one is removed.
    RotoItemPtr getPreviousItemInLayer() const;

    /// Takes the identifier form of `name` unless that is empty or another item of the context has it. Reports the
    /// change (even to the same name) and moves the item's script attribute. False when refused.
    bool setScriptName(const std::string& name);
    /// Any text; always reported.
    void setLabel(const std::string& label);
    /// Does not touch the layer's list. A paint stroke activates its nodes when it gets a layer and deactivates
    /// them when it loses it.
    void setParentLayer(const RotoLayerPtr& layer);
    /// Re-renders the node; with `setChildren` the whole sub-tree takes the flag.
    void setGloballyActivated(bool activated, bool setChildren);
    void setGloballyActivated_recursive(bool activated);
    /// Each item whose flag is set is reported with `reason`, even when it had that value.
    void setLocked(bool locked, bool lockChildren, SelectionReasonEnum reason);
    void setLocked_recursive(bool locked, SelectionReasonEnum reason);

    /// Copies the name, label, parent and flags of `other`.
    virtual void clone(const RotoItem* other);
    virtual void save(RotoItemSerialization* record) const;
    /// Makes the stored name an identifier (a clashing or empty one becomes unique) and finds the parent layer by
    /// name; reports nothing.
    virtual void load(const RotoItemSerialization& record);
    /// The script name that `load` gives an item saved as `savedName` in `context`, other than `self`; known before
    /// the item exists, so that the nodes of a loaded shape or stroke are named after it.
    static std::string loadedScriptName(const RotoContextPtr& context, const std::string& savedName,
                                        const RotoItem* self = nullptr);

protected:
    /// Guards the fields of every class of the item, a layer's children included.
    mutable std::mutex itemMutex;

private:
    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(Ombrix::RotoItemPtr)
