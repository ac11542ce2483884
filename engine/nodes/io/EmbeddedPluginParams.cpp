// The parameters around the embedded node: the owner's own, and those that plug-ins leave behind.

#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/knobs/value/ValueChangesBlocker.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/EmbeddedPlugin.h"

namespace Ombrix {
namespace {

constexpr char kDefaultOption[] = "Default";

template <typename T>
bool contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

template <typename K>
std::shared_ptr<K> addParam(PageBuilder& page, const EmbeddingRules::OwnParam& param, unsigned traits = 0) {
    return page.add<K>(param.name, param.label, param.hint, traits);
}

}  // namespace

void EmbeddedPlugin::createParams(PageBuilder& page, KnobsVec first) {
    _menu = addParam<KnobChoice>(page, _rules.menu, kKnobNoRender);
    _separator = addParam<KnobSeparator>(page, _rules.separator);
    _pluginID = addParam<KnobString>(page, _rules.pluginID, kKnobHidden);
    _ownParams = std::move(first);
    // This order is the order on the page: placeOwnParams() inserts the list as it stands.
    _ownParams.insert(_ownParams.end(), {_menu, _separator, _pluginID});
}

// A recorded identifier beats the menu. Without one, entry 0 stands for the preferred plug-in of
// the extension, a later entry for the plug-in it names, and an index outside the list gives an
// empty string.
std::string EmbeddedPlugin::wantedPluginID(const std::string& fileName) const {
    if (std::string id = _pluginID->getValue(); !id.empty()) return id;
    const int index = _menu->getValue();
    if (index == 0) return _rules.preferredPlugin(fileExtension(fileName));
    return index > 0 && index < _menu->getNumEntries() ? _menu->getEntry(index).id : std::string();
}

void EmbeddedPlugin::recordPluginID(const std::string& id) const {
    // Recording is bookkeeping, so it must not be taken for a change made by the user.
    const ValueChangesBlocker silence(*_pluginID);
    _pluginID->setValue(id);
}

/// Also drops a plug-in that was picked by hand, for the preferred one.
void EmbeddedPlugin::refreshMenu() const {
    const std::string extension = fileExtension(fileName());
    std::vector<ChoiceOption> options{{kDefaultOption, {}, _rules.defaultOptionHint.toStdString()}};
    const IOPluginSetForFormat ranked = extension.empty() ? IOPluginSetForFormat() : _rules.rankedPlugins(extension);
    // The ranking ends with the preferred plug-in, so it is walked backwards: a ranking of A, B, C
    // becomes Default, C, B, A.
    for (auto entry = ranked.rbegin(); entry != ranked.rend(); ++entry) {
        const Plugin* plugin = appPTR->getPluginBinary(QString::fromStdString(entry->pluginID), -1, -1, false);
        const QString hint = _rules.pluginOptionHint.arg(plugin->getPluginLabel())
                                 .arg(plugin->getMajorVersion())
                                 .arg(plugin->getMinorVersion());
        options.emplace_back(entry->pluginID, std::string(), hint.toStdString());
    }

    {
        // Without the blocker, refilling the menu could arrive in onMenuChanged() and embed a
        // plug-in halfway through the refresh.
        const ValueChangesBlocker silence(*_menu);
        _menu->populateChoices(options);
        _menu->resetToDefaultValue(0);
        _menu->setActiveEntry(_menu->getEntry(0));
    }
    // With fewer than two plug-ins there is nothing to choose between.
    _menu->setSecret(ranked.size() < 2);
    // wantedPluginID() returns this value first, so the next embed() takes the preferred plug-in
    // for the new extension.
    recordPluginID(extension.empty() ? std::string() : _rules.preferredPlugin(extension));
}

void EmbeddedPlugin::placeOwnParams() const {
    _separator->setSecret(!node());
    const auto page = _effect.getKnobByNameAndType<KnobPage>(kControlsPage);
    if (!page) return;
    // All of them leave the page before the anchor is looked up; one standing ahead of it would
    // otherwise shift its index when moved. With the anchor at 4, four parameters go to 5, 6, 7
    // and 8.
    for (const KnobIPtr& knob : _ownParams) knob->resetParent();

    const KnobsVec children = page->getChildren();
    const auto anchor = std::find_if(children.begin(), children.end(),
                                     [&](const KnobIPtr& child) { return child->getName() == _rules.anchorParam; });
    if (anchor == children.end()) return;
    int index = static_cast<int>(anchor - children.begin());
    for (const KnobIPtr& knob : _ownParams) page->insertKnob(++index, knob);
}

// Parameters added by the user, the owner's own and the pages do not count, so they outlast the
// plug-in.
bool EmbeddedPlugin::belongsToPlugin(const KnobIPtr& knob) const {
    return knob->isDeclaredByPlugin() && !knob->isUserKnob() && !contains(_ownParams, knob) &&
           !std::dynamic_pointer_cast<KnobPage>(knob);
}

// Sorts the plug-in's parameters three ways. Those in otherGenericParams stay and are not saved,
// those in savedGenericParams stay and are saved, and the rest are saved and deleted. What was
// saved for an earlier plug-in is dropped first.
void EmbeddedPlugin::releasePluginParams(EffectInstance& embedded) {
    _savedParams.clear();
    KnobsVec leaving;
    for (const KnobIPtr& knob : _effect.getKnobs_mt_safe()) {
        embedded.removeKnobFromList(knob.get());
        if (!belongsToPlugin(knob)) continue;

        const bool isSaved = !contains(_rules.otherGenericParams, knob->getName());
        if (isSaved) _savedParams.emplace_back(knob);
        if (isSaved && !contains(_rules.savedGenericParams, knob->getName())) {
            leaving.push_back(knob);
        } else if (const KnobPagePtr page = knob->getTopLevelPage()) {
            // A group would take its children along.
            page->addKnob(knob);
        }
    }
    // Deleting waits until the loop is done. A group deleted earlier could take along a generic
    // child that a later turn would have moved to the page.
    for (const KnobIPtr& knob : leaving) _effect.deleteKnob(knob.get(), /*alsoDeleteGui=*/false);
    _effect.recreateKnobs(true);
}

bool EmbeddedPlugin::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                                 bool originatedFromMainThread) {
    if (knob == _menu.get()) return onMenuChanged();
    // While embedding, a new file name comes from giveFileName() and goes on to the plug-in below
    // instead of starting another embedding. A mere change of time does not count as a new name
    // either.
    if (!_isEmbedding && reason != eValueChangedReasonTimeChanged && knob == fileParam().get()) {
        onFileNameChanged();
        return true;
    }
    const EffectInstancePtr embedded = effect();
    return embedded && embedded->knobChanged(knob, reason, view, time, originatedFromMainThread);
}

void EmbeddedPlugin::onFileNameChanged() {
    // What was said of the file named before, as that it changed on disk, is no longer so.
    _effect.clearPersistentMessage(false);
    // The parameters of a clone are about to be replaced, so they follow the master anew afterwards.
    const NodePtr master = _effect.getNode()->getMasterNode();
    if (master) _effect.unslaveAllKnobs();
    // The menu comes first because it records the identifier that embed() then reads. Each step
    // reports its own errors, so a failure in the first does not keep the second from running, and
    // a clone is slaved again in either case.
    reportingErrors([&] { refreshMenu(); });
    reportingErrors([&] { embed(fileName()); });
    if (master) _effect.slaveAllKnobs(master->getEffectInstance().get(), false);
}

bool EmbeddedPlugin::onMenuChanged() {
    const std::string id = _menu->getActiveEntry().id;
    // Picking the plug-in that is already recorded changes nothing, for instance the preferred one
    // by name while Default is active.
    if (id == _pluginID->getValue()) return false;
    // Default is recorded as an empty identifier, which sends wantedPluginID() on to the menu's
    // entry 0 and so to the preferred plug-in. If that one is newly embedded, replacePlugin()
    // records its real identifier.
    recordPluginID(id == kDefaultOption ? std::string() : id);
    reportingErrors([&] { embed(fileName()); });
    return true;
}

void EmbeddedPlugin::reportingErrors(const std::function<void()>& step) const {
    try {
        // Exceptions end here as a message on the node, so a failed embedding does not escape into
        // the code that signalled the change.
        step();
    } catch (const std::exception& error) {
        _effect.setPersistentMessage(eMessageTypeError, error.what());
    }
}

}  // namespace Ombrix
