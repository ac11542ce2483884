#include "engine/serialization/KnobSerialization.h"

#include <algorithm>
#include <exception>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/knobs/expression/ExpressionText.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"

namespace Ombrix {

namespace {

thread_local bool tRenamedNodesCameFromAGroup = false;

constexpr char kFromTheTop = '.';

/// Whether a load finds `masterNode` by its script name among the nodes next to `slaveNode`, or its group's node.
bool isReachableByScriptName(const Node& slaveNode, const Node& masterNode) {
    const NodeCollectionPtr group = slaveNode.getGroup();
    if (group == masterNode.getGroup()) return true;
    const auto* groupNode = dynamic_cast<const NodeGroup*>(group.get());
    return groupNode && groupNode->getNode().get() == &masterNode;
}

/// The node of `knob`'s holder or, for a parameter without one (a roto item's), of the holder its scripts see.
NodePtr ownerNodeOf(const KnobI& knob) {
    if (const KnobHolder* holder = knob.getHolder()) return holder->getOwnerNode();
    const std::shared_ptr<const KnobScriptOwnerI>& owner = knob.getScriptOwner();
    const std::shared_ptr<const KnobHolder> holder = owner ? owner->getScriptHolder() : nullptr;
    return holder ? holder->getOwnerNode() : nullptr;
}

/// The roto item of the node's tree whose parameter `knob` is; null for any other parameter.
RotoDrawableItemPtr rotoItemOwning(const KnobI& knob) {
    const NodePtr node = ownerNodeOf(knob);
    const RotoContextPtr roto = node ? node->getRotoContext() : nullptr;
    return roto ? roto->getItemOwningKnob(knob) : nullptr;
}

MasterSerialization captureLink(const KnobI& knob, int dimension) {
    const auto [masterDimension, master] = knob.getMaster(dimension);
    if (!master || knob.isMastersPersistenceIgnored()) return {};

    MasterSerialization link;
    link.masterDimension = masterDimension;
    link.masterKnobName = master->getName();
    if (const auto* holder = dynamic_cast<NamedKnobHolder*>(master->getHolder())) {
        link.masterNodeName = holder->getTrackerScriptName();
        (link.masterNodeName.empty() ? link.masterNodeName : link.masterTrackName) = holder->getScriptName_mt_safe();
        // Script names are unique within a group only: a master in another group is named by its path from the
        // project's top, after a dot that no script name begins with.
        const NodePtr masterNode = holder->getOwnerNode();
        const NodePtr slaveNode = ownerNodeOf(knob);
        if (masterNode && slaveNode && !isReachableByScriptName(*slaveNode, *masterNode)) {
            link.masterNodeName = kFromTheTop + masterNode->getFullyQualifiedName();
        }
    } else if (const auto item = master->getHolder() ? nullptr : rotoItemOwning(*master)) {
        // A roto item's parameter is named as a track's is: by its node, then the item's script name.
        const NodePtr masterNode = ownerNodeOf(*master);
        const NodePtr slaveNode = ownerNodeOf(knob);
        if (masterNode) {
            link.masterNodeName = slaveNode && !isReachableByScriptName(*slaveNode, *masterNode)
                                      ? kFromTheTop + masterNode->getFullyQualifiedName()
                                      : masterNode->getScriptName_mt_safe();
            link.masterTrackName = item->getScriptName();
        }
    }
    return link;
}

KnobIPtr findMaster(const MasterSerialization& link, const KnobSerialization::HolderFinder& findHolder,
                    const ScriptNameMapping& newNames) {
    const auto renamed = newNames.find(link.masterNodeName);
    const KnobHolder* node = findHolder(renamed == newNames.end() ? link.masterNodeName : renamed->second);
    if (!node) return nullptr;

    if (!link.masterTrackName.empty()) {
        if (const KnobHolder* track = node->findTrackByName(link.masterTrackName))
            return track->getKnobByName(link.masterKnobName);
        const NodePtr owner = node->getOwnerNode();
        const RotoContextPtr roto = owner ? owner->getRotoContext() : nullptr;
        const auto item =
            std::dynamic_pointer_cast<RotoDrawableItem>(roto ? roto->getItemByName(link.masterTrackName) : nullptr);
        return item ? item->getKnobByName(link.masterKnobName) : nullptr;
    }
    for (const KnobIPtr& knob : node->getKnobs_mt_safe()) {
        if (knob->getName() == link.masterKnobName && knob->getIsPersistent()) return knob;
    }
    return nullptr;
}

ChoiceExtraData captureOptions(const KnobChoice& choice) {
    ChoiceExtraData data;
    for (const ChoiceOption& option : choice.getEntries_mt_safe()) {
        data.entries.push_back(option.id);
        data.helpStrings.push_back(option.tooltip);
    }
    // An option that has left the list, such as a layer of an input that is offline, stays selected: saving must
    // not trade it for whatever option has taken its place.
    const std::string active = choice.getActiveEntry().id;
    const auto selected = static_cast<size_t>(choice.getValue());
    if (!active.empty() && std::find(data.entries.begin(), data.entries.end(), active) == data.entries.end()) {
        data.choiceString = active;
    } else if (selected < data.entries.size()) {
        data.choiceString = data.entries[selected];
    }
    return data;
}

template <typename T>
ValueExtraData captureRanges(const Knob<T>& knob) {
    const auto [min, max] = knob.getCurveRange(0);
    const auto [dmin, dmax] = knob.getCurveDisplayRange(0);
    return {min, max, dmin, dmax};
}

TypeExtraData captureExtraData(const KnobI* knob) {
    if (const auto* k = dynamic_cast<const KnobChoice*>(knob)) return captureOptions(*k);
    if (!knob->isUserKnob()) return {};

    if (const auto* k = dynamic_cast<const KnobString*>(knob)) {
        return TextExtraData{k->isLabel(), k->isMultiLine(), k->usesRichText()};
    }
    if (const auto* k = dynamic_cast<const KnobInt*>(knob)) return captureRanges(*k);
    if (const auto* k = dynamic_cast<const KnobDouble*>(knob)) return captureRanges(*k);
    if (const auto* k = dynamic_cast<const KnobColor*>(knob)) return captureRanges(*k);
    if (const auto* k = dynamic_cast<const KnobFile*>(knob)) return FileExtraData{k->isSequenceInput()};
    if (const auto* k = dynamic_cast<const KnobOutputFile*>(knob)) return FileExtraData{k->isSequenceOutput()};
    if (const auto* k = dynamic_cast<const KnobPath*>(knob)) return PathExtraData{k->isMultiPath()};
    return {};
}

}  // namespace

bool isLinkToKnobSaved(const KnobI& master) {
    return master.getIsPersistent() && areLinksOfKnobSaved(master);
}

bool areLinksOfKnobSaved(const KnobI& follower) {
    // A roto item's parameter is saved in the item's record, which names a master as any node's parameter does; the
    // item must be in its node's tree, whose record holds it.
    if (!follower.getHolder()) return rotoItemOwning(follower) != nullptr;
    const auto* holder = dynamic_cast<const NamedKnobHolder*>(follower.getHolder());
    return holder && holder->isFoundByScriptNameAtLoad() && !holder->getScriptName_mt_safe().empty();
}

KnobSerializationBase::~KnobSerializationBase() = default;

void ValueSerialization::initForLoad(KnobSerializationBase* owner, const KnobIPtr& knob, int dimension) {
    serialization = owner;
    this->knob = knob;
    this->dimension = dimension;
}

void ValueSerialization::initForSave(const KnobIPtr& knob, int dimension, bool exprHasRetVar,
                                     const std::string& expression) {
    *this = {nullptr, knob, dimension, captureLink(*knob, dimension), expression, exprHasRetVar};
}

void ValueSerialization::setChoiceExtraLabel(const std::string& label) {
    if (serialization) serialization->setChoiceExtraString(label);
}

KnobSerialization::KnobSerialization(const KnobIPtr& liveKnob)
    : knob(liveKnob),
      typeName(knob->typeName()),
      dimension(knob->getDimension()),
      values(dimension),
      masterIsAlias(knob->getAliasMaster() != nullptr),
      extraData(captureExtraData(knob.get())),
      isUserKnob(knob->isUserKnob()),
      label(knob->getLabel()),
      tooltip(knob->getHintToolTip()),
      triggerNewLine(knob->isNewLineActivated()),
      evaluatesOnChange(knob->getEvaluateOnChange()),
      isPersistent(knob->getIsPersistent()),
      animationEnabled(knob->isAnimationEnabled()),
      useHostOverlay(knob->getHasHostOverlayHandle()) {
    for (int i = 0; i < dimension; ++i) {
        values[i].initForSave(knob, i, knob->isExpressionUsingRetVariable(i), knob->getExpression(i));
    }
}

KnobIPtr KnobSerialization::createKnob(const std::string& typeName, int dimension) {
    return KnobFactory::createKnob(typeName, nullptr, std::string(), dimension, /*declaredByPlugin=*/false);
}

std::string KnobSerialization::getName() const {
    return knob ? knob->getName() : std::string();
}

void KnobSerialization::setChoiceExtraString(const std::string& label) {
    if (auto* choice = std::get_if<ChoiceExtraData>(&extraData)) choice->choiceString = label;
}

void KnobSerialization::restoreKnobLinks(const KnobIPtr& liveKnob, const NodesList& allNodes,
                                         const ScriptNameMapping& oldNewScriptNamesMapping) const {
    const auto findHolder = [&allNodes](const std::string& scriptName) -> KnobHolder* {
        const auto node = std::find_if(allNodes.begin(), allNodes.end(),
                                       [&](const NodePtr& n) { return n->getScriptName() == scriptName; });
        return node == allNodes.end() ? nullptr : (*node)->getEffectInstance().get();
    };
    restoreKnobLinks(liveKnob, findHolder, oldNewScriptNamesMapping);
}

void KnobSerialization::restoreKnobLinks(const KnobIPtr& liveKnob, const HolderFinder& findHolder,
                                         const ScriptNameMapping& oldNewScriptNamesMapping) const {
    const HolderFinder findAnywhere = [&](const std::string& name) -> KnobHolder* {
        if (name.empty() || name.front() != kFromTheTop) return findHolder(name);
        const NodePtr owner = ownerNodeOf(*liveKnob);
        const AppInstancePtr app = owner ? owner->getApp() : nullptr;
        const NodePtr node = app ? app->getNodeByFullySpecifiedName(name.substr(1)) : nullptr;
        return node ? node->getEffectInstance().get() : nullptr;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const MasterSerialization& link = values[i].master;
        const KnobIPtr master =
            link.masterDimension == -1 ? nullptr : findMaster(link, findAnywhere, oldNewScriptNamesMapping);
        if (masterIsAlias) {
            if (master) liveKnob->setKnobAsAliasOfThis(master, true);
            return;
        }
        if (master) liveKnob->slaveTo(static_cast<int>(i), master, link.masterDimension);
    }
}

void KnobSerialization::restoreExpressions(const KnobIPtr& liveKnob,
                                           const ScriptNameMapping& oldNewScriptNamesMapping) const {
    const int count = std::min(liveKnob->getDimension(), static_cast<int>(values.size()));
    // `app.X` reads the top-level X: it names one of the renamed siblings only when they sit at the top, and sat
    // there when the expression was written.
    const auto* effect = dynamic_cast<const EffectInstance*>(liveKnob->getHolder());
    const NodePtr node = effect ? effect->getNode() : nullptr;
    const bool atTopLevel =
        !tRenamedNodesCameFromAGroup && (!node || !dynamic_cast<const NodeGroup*>(node->getGroup().get()));
    for (int i = 0; i < count; ++i) {
        const ValueSerialization& value = values[i];
        if (value.expression.empty()) continue;
        try {
            const std::string text = replaceSiblingNodeNames(value.expression, oldNewScriptNamesMapping, atTopLevel);
            // A link restored before this may have given the dimension this very text already. Setting it again
            // would count as a change of expression and take the copies away from the dimensions linked to this
            // one, and the end of a chain of links would lose its expression at every load.
            if (liveKnob->getExpression(i) == text && liveKnob->isExpressionUsingRetVariable(i) == value.exprHasRetVar) {
                continue;
            }
            liveKnob->setExpressionInternal(i, text, value.exprHasRetVar, /*clearResults=*/true,
                                            /*failIfInvalid=*/false);
        } catch (const std::exception& error) {
            KnobHolder* holder = liveKnob->getHolder();
            if (!holder) throw;
            holder->logKnobError(liveKnob->getName(),
                                 QStringLiteral("Failed to restore expression: %1").arg(error.what()));
        }
    }
}

RenamedNodesCameFromAGroup_RAII::RenamedNodesCameFromAGroup_RAII(bool fromAGroup)
    : _previous(tRenamedNodesCameFromAGroup) {
    tRenamedNodesCameFromAGroup = fromAGroup;
}

RenamedNodesCameFromAGroup_RAII::~RenamedNodesCameFromAGroup_RAII() { tRenamedNodesCameFromAGroup = _previous; }

GroupKnobSerialization::GroupKnobSerialization(const KnobIPtr& liveKnob)
    : knob(liveKnob), name(knob->getName()), label(knob->getLabel()), secret(knob->getIsSecret()) {
    const auto* container = dynamic_cast<KnobContainer*>(knob.get());
    if (!container) return;

    const auto* group = dynamic_cast<const KnobGroup*>(container);
    isTab = group && group->isTab();
    isOpened = group && group->getValue();
    for (const KnobIPtr& child : container->getChildren()) {
        if (!group && child->getParentKnob() != knob) continue;
        if (dynamic_cast<KnobGroup*>(child.get())) {
            children.push_back(std::make_shared<GroupKnobSerialization>(child));
        } else {
            children.push_back(std::make_shared<KnobSerialization>(child));
        }
    }
}

}  // namespace Ombrix
