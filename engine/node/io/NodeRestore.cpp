/*
 * Puts the saved parameters of a node back from its serialization record. loadKnobs() restores
 * values first: those of the effect's own parameters through KnobLoader, then the roto and tracker
 * contexts, then the user's pages. restoreKnobsLinks() is a separate pass for links and
 * expressions; it finds parameters by name, so the user's pages must have been rebuilt by then,
 * and it takes the list of nodes that links may refer to. Names and menu options from older
 * writers are converted on the way.
 */
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/io/UserKnobsRestore.h"
#include "engine/node/params/LayerSelection.h"
#include "engine/serialization/KnobCompatibility.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

/// Restores parameters from one record, under the names and option identifiers that they have now.
class KnobLoader {
public:
    // Keeps references to the node and the record, so both must outlive the loader. The node must
    // already belong to an app.
    KnobLoader(Node& node, const NodeSerialization& record)
        : _node(node),
          _record(record),
          _pluginID(node.getPluginID()),
          _writer(node.getApp()->getProjectBeingLoadedInfo()) {
        for (const KnobSerializationPtr& saved : record.knobs) {
            // Entries without a parameter are dropped here, which lets the other methods use
            // `knob` untested. The converted name is worked out once, not for each parameter
            // loaded.
            if (saved->knob) _saved.push_back({saved.get(), currentName(saved->getName())});
        }
    }

    void load(KnobI& knob) const {
        auto* choice = dynamic_cast<KnobChoice*>(&knob);
        // Applies to writers 2.0 to 2.2. It runs before the normal search, so a matching saved
        // menu found below has the last word.
        if (choice && _writer.versionMajor == 2 && _writer.versionMinor <= 2) loadCompanionString(*choice);

        // The first entry with the right name, old or converted, and the same type wins. A
        // parameter that changed type finds no match and keeps its present value.
        const auto found = std::find_if(_saved.begin(), _saved.end(), [&](const Entry& entry) {
            const KnobI& saved = *entry.record->knob;
            return (saved.getName() == knob.getName() || entry.currentName == knob.getName()) &&
                   saved.typeName() == knob.typeName();
        });
        if (found == _saved.end()) return;
        const KnobSerialization& saved = *found->record;
        knob.cloneDefaultValues(saved.knob.get());
        if (choice) {
            loadChoice(*choice, saved);
        } else {
            loadValues(knob, *saved.knob);
        }
        copySecretAndEnabled(knob, *saved.knob);
        // Comes after the value is loaded, because the frame range depends on the file name.
        if (knob.getName() == kParamFileName) _node.computeFrameRangeForReader(&knob);
    }

private:
    struct Entry {
        const KnobSerialization* record;
        std::string currentName;
    };

    std::string currentName(std::string name) const {
        filterKnobNameCompat(_pluginID, _node.getMajorVersion(), _node.getMinorVersion(), _writer.versionMajor,
                             _writer.versionMinor, _writer.versionRevision, &name);
        return name;
    }

    // The plug-in version is an argument because the callers differ: loadCompanionString() passes
    // the node's version, loadChoice() the one in the record.
    std::string currentOptionID(int pluginMajor, int pluginMinor, const std::string& paramName, std::string id) const {
        filterKnobChoiceOptionCompat(_pluginID, pluginMajor, pluginMinor, _writer.versionMajor, _writer.versionMinor,
                                     _writer.versionRevision, paramName, &id);
        return id;
    }

    /// Old projects keep the option of a menu in a string parameter beside it.
    void loadCompanionString(KnobChoice& choice) const {
        for (const Entry& entry : _saved) {
            const auto* text = dynamic_cast<const KnobString*>(entry.record->knob.get());
            // For a menu named "filter" this looks for a string parameter named "filterChoice".
            if (!text || text->getName() != choice.getName() + "Choice") continue;
            choice.setActiveEntry(ChoiceOption(
                currentOptionID(_node.getMajorVersion(), _node.getMinorVersion(), choice.getName(), text->getValue())));
            return;
        }
    }

    void loadChoice(KnobChoice& choice, const KnobSerialization& saved) const {
        const auto* extra = std::get_if<ChoiceExtraData>(&saved.extraData);
        if (!extra) return;
        // The cast relies on load() having matched the type names.
        auto* savedChoice = static_cast<KnobChoice*>(saved.knob.get());
        std::string id = extra->choiceString;
        int index = choice.choiceRestorationId(savedChoice, id);
        // The saved identifier is tried as it stands, and converted only if the menu does not know
        // it. If that fails too, choiceRestoration() still gets the converted identifier, with a
        // negative index.
        if (index < 0) {
            id = currentOptionID(_record.pluginMajorVersion, _record.pluginMinorVersion, saved.getName(), id);
            index = choice.choiceRestorationId(savedChoice, id);
        }
        choice.choiceRestoration(savedChoice, id, index);
    }

    /// Dimensions that the saved parameter lacks repeat its last one.
    static void loadValues(KnobI& knob, KnobI& saved) {
        if (saved.getDimension() >= knob.getDimension()) return knob.cloneAndUpdateGui(&saved);
        for (int d = 0; d < knob.getDimension(); ++d) {
            // One saved dimension loaded into three is read as 0, 0, 0; two loaded into four as 0,
            // 1, 1, 1.
            knob.cloneAndUpdateGui(&saved, d, std::min(d, saved.getDimension() - 1));
        }
    }

    Node& _node;
    const NodeSerialization& _record;
    const std::string _pluginID;
    const ProjectBeingLoadedInfo _writer;
    std::vector<Entry> _saved;
};

void restoreLinks(Node& node, const KnobSerializationBase& entry, const NodesList& allNodes,
                  const ScriptNameMapping& scriptNameChanges) {
    // Groups can be nested, so their children are visited recursively; the group itself gets no
    // link.
    if (const auto* group = dynamic_cast<const GroupKnobSerialization*>(&entry)) {
        for (const KnobSerializationBasePtr& child : group->children)
            restoreLinks(node, *child, allNodes, scriptNameChanges);
        return;
    }
    const auto& saved = static_cast<const KnobSerialization&>(entry);
    const KnobIPtr knob = node.getKnobByName(saved.getName());
    if (!knob) {
        // A missing parameter is logged and skipped, so the rest of the record is still restored.
        stateOf(node).logError(
            node.getScriptName(),
            nodeText("Could not find a parameter named %1").arg(QString::fromStdString(saved.getName())));
        return;
    }
    saved.restoreKnobLinks(knob, allNodes, scriptNameChanges);
    saved.restoreExpressions(knob, scriptNameChanges);
}

}  // namespace

// A null record or a missing effect leaves the node untouched. The age never goes back on a node
// in use: with 5 saved and 9 current it becomes 10, while a node still being created takes 5.
void Node::loadKnobs(const NodeSerialization& serialization) {
    const EffectInstancePtr effect = getEffectInstance();
    if (serialization.isNull || !effect) return;
    _imp->restoredFromRecord = true;
    _imp->userComponents.exchange(serialization.userComponents);

    const KnobLoader loader(*this, serialization);
    for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) loader.load(*knob);
    if (_imp->rotoContext) _imp->rotoContext->loadFrom(serialization);
    if (_imp->trackerContext) _imp->trackerContext->loadFrom(serialization);
    restoreUserKnobs(serialization);
    showUserLayerChannels(*this);

    // A node in use may have cached images under the saved age, with other values: it must move on instead.
    setKnobsAge(isNodeCreated() ? std::max(serialization.knobsAge, getKnobsAge() + 1) : serialization.knobsAge);
    // Called last, so that the effect finds its values, the user's pages and the age already in
    // place.
    effect->onKnobsLoaded();
}

// Builds a loader for a single parameter and so converts all saved names again; for a whole node
// use loadKnobs(). The age of the parameters is not changed.
void Node::loadKnob(const KnobIPtr& knob, const NodeSerialization& serialization) {
    KnobLoader(*this, serialization).load(*knob);
}

void Node::restoreUserKnobs(const NodeSerialization& serialization) {
    const EffectInstancePtr effect = getEffectInstance();
    for (const GroupKnobSerializationPtr& page : serialization.userPages) restoreUserPage(*effect, *page);
    // The order is applied once the user's pages have been restored, so that it can include them.
    setPagesOrder(serialization.pagesOrder);
}

void Node::restoreKnobsLinks(const NodeSerialization& serialization, const NodesList& allNodes,
                             const ScriptNameMapping& scriptNameChanges) {
    for (const KnobSerializationPtr& saved : serialization.knobs)
        restoreLinks(*this, *saved, allNodes, scriptNameChanges);
    for (const GroupKnobSerializationPtr& page : serialization.userPages) {
        restoreLinks(*this, *page, allNodes, scriptNameChanges);
    }
    if (_imp->trackerContext) _imp->trackerContext->restoreLinks(serialization, allNodes, scriptNameChanges);
    if (_imp->rotoContext) _imp->rotoContext->restoreLinks(serialization, allNodes, scriptNameChanges);
}

}  // namespace Ombrix
