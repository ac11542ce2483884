#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

/// The items that a roto node's shape parameter stood for when an undo step was made. Such a parameter stands for
/// the items selected when it is edited, which take the edit: before the step runs again, the items that were
/// selected then (those still in the node) are selected again, so that its undo and redo reach them rather than
/// whatever is selected now. So it is for a multi-instance panel's parameter, which stands for the instances whose
/// rows are selected: their rows are selected again, and an undo gives each instance its own value back. Empty, and
/// doing nothing, for any other parameter.
/// The own parameters of the selected shapes and strokes for which `knob`, a roto node's shape parameter, stands;
/// none for any other parameter.
std::vector<KnobIPtr> itemParametersShownBy(const KnobIPtr& knob);
/// The own parameter of the one shape or stroke selected for which `knob`, a roto node's shape parameter, stands:
/// what a link from that parameter reaches. `knob` itself for any other parameter, and while no such item or several
/// are selected.
KnobIPtr itemParameterShownBy(const KnobIPtr& knob);
/// How a script reaches `knob`: its node, and the path from that node to it, which is the parameter's script name or,
/// for a roto shape's own parameter, the calls that find it through its shape. No node for a parameter of anything
/// else (the project, a panel, a track).
std::pair<NodePtr, std::string> scriptPathOf(const KnobIPtr& knob);

class KnobItemsScope {
public:
    KnobItemsScope() = default;
    explicit KnobItemsScope(const KnobIPtr& knob);

    /// Whether the parameter edits items (a roto node's shape parameter); restore() and restoreItems() do nothing
    /// otherwise, but for a multi-instance panel's parameter.
    bool forItems() const { return _forItems; }
    /// Whether the parameter is a multi-instance panel's, which edits the instances whose rows were selected.
    bool forInstances() const { return _forInstances; }
    /// Selects again the items that the parameter stood for.
    void restore() const;
    /// The items' own parameters of that name that are still alive, in the order of the selected drawables: the panel
    /// shows the last one. None for a multi-instance panel's parameter, whose instances take its edits from the panel.
    std::vector<KnobIPtr> itemParameters() const;
    /// Whether two steps edit the parameter for the same items.
    bool operator==(const KnobItemsScope& other) const;
    /// After an undo that gave the parameter its old value: each of the items gets back what its own parameter held
    /// in `dimension` (every dimension when -1) when the step was made, rather than the one value that the parameter
    /// showed for them all.
    void restoreItems(int dimension) const;
    /// After the step was made or redone: each item's parameter as the step left it, so that `restoreItems` keeps the
    /// keys set on it since.
    void noteWhatWasLeft();
    /// Before the step runs again: each item's parameter as it is now becomes what an undo gives back, keys set on
    /// it since the last undo included.
    void retakeItems();
    /// Before an undo gives the parameter its old value, which reaches every item selected: each item's parameter as
    /// it is now, so that `restoreItems` tells the keys set on that item since the step from those that the
    /// parameter brought.
    void noteWhatItemsHold();

private:
    KnobIWPtr _knob;
    bool _forItems = false;
    bool _forInstances = false;
    std::vector<std::weak_ptr<RotoItem>> _items;
    /// For a multi-instance panel's parameter: the instances whose rows were selected.
    std::vector<std::weak_ptr<Node>> _instances;
    /// Each item's own parameter of that name, with a detached copy of it as it was.
    std::vector<std::pair<KnobIWPtr, KnobIPtr>> _itemKnobs;
    /// The copies of the same parameters as the step left them, when noted.
    std::vector<KnobIPtr> _itemLeft;
    /// The copies of the same parameters just before the undo, when noted.
    std::vector<KnobIPtr> _itemNow;
};

/// The widget that an undo step edits through: the one it was made with, or, once the panel has made that
/// parameter's row again (its user parameters rebuilt after an edit of one of them), the one that shows the same
/// parameter now. Without the second, the steps made before the rebuild would undo nothing. A parameter that was
/// taken away and made again by the undo and redo of the step that brought it is a new object: the step then reaches
/// the one made in its place, as that step tells with noteMadeAgain(). A parameter that the user removed for good
/// (which cannot be undone) is not made again: one added later under its name is another parameter, which the steps
/// of the removed one leave alone. It keeps the items that the parameter stood for as well.
class KnobGuiRef {
public:
    KnobGuiRef() = default;
    KnobGuiRef(const KnobGuiPtr& gui);  // NOLINT: stands for the widget wherever one is given
    /// Null when the parameter has gone, or shows nowhere.
    KnobGuiPtr lock() const;
    /// Told by an undo step that made `again` in the place of `taken`, which its undo had taken away.
    static void noteMadeAgain(const KnobIWPtr& taken, const KnobIPtr& again);

    void restoreScope() const { _scope.restore(); }
    bool sameScope(const KnobGuiRef& other) const { return _scope == other._scope; }
    void restoreItems(int dimension) const { _scope.restoreItems(dimension); }
    void noteWhatWasLeft() { _scope.noteWhatWasLeft(); }
    /// Before an undo gives the parameter its old value: see KnobItemsScope::noteWhatItemsHold.
    void noteWhatItemsHold() { _scope.noteWhatItemsHold(); }
    /// Before the step runs again: see KnobItemsScope::retakeItems.
    void retakeItems() { _scope.retakeItems(); }
    /// Whether the parameter edits items: see KnobItemsScope::forItems.
    bool forItems() const { return _scope.forItems(); }
    /// The items' own parameters: see KnobItemsScope::itemParameters.
    std::vector<KnobIPtr> itemParameters() const { return _scope.itemParameters(); }

private:
    /// The parameter the step was made on, or the one made again in its place.
    KnobIPtr knob() const;

    KnobGuiWPtr _gui;
    KnobIWPtr _knob;
    KnobItemsScope _scope;
};

}  // namespace Ombrix
