#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The node-level parameters through which the panel of a roto or roto-paint node edits its selected shapes and
/// strokes: five pages ("General", "Shape", "Stroke", "Clone", "Transform") of 44 parameters whose script names
/// match those of the items' own parameters. The holder (the node's effect) owns them; this keeps weak references,
/// which find nothing once the holder has released a parameter.
///
/// Made once, on the main thread, before anything else can reach the context.
class RotoContextParams {
public:
    /// Creates the pages and parameters on `holder`, which may be null (then they belong to no holder). A roto-paint
    /// context (`isPaint`) defaults the life time to "Single" and hides "activated"; a shapes-only one defaults it to
    /// "All" and hides the life-time frame. `node` receives the two transform handles; it may be null.
    RotoContextParams(KnobHolder* holder, const NodePtr& node, bool isPaint);
    ~RotoContextParams();

    /// Every parameter, in creation order; those of the Clone, Stroke and Shape pages.
    std::vector<KnobIPtr> all() const;
    std::vector<KnobIPtr> clonePage() const;
    std::vector<KnobIPtr> strokePage() const;
    std::vector<KnobIPtr> shapePage() const;
    bool isOnClonePage(const KnobI* knob) const;
    bool isOnStrokePage(const KnobI* knob) const;
    bool isOnShapePage(const KnobI* knob) const;

    /// The parameter of that script name; null when there is none or it is gone.
    KnobIPtr get(const std::string& scriptName) const;
    template <typename K>
    std::shared_ptr<K> get(const std::string& scriptName) const {
        return std::dynamic_pointer_cast<K>(get(scriptName));
    }
    /// Whether `knob` is one of these parameters.
    bool owns(const KnobI* knob) const;

private:
    struct Entry;
    std::vector<Entry> _entries;
};

}  // namespace Ombrix
