// The life of the embedded node.

#include "engine/nodes/io/EmbeddedPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/threading/MainThread.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {
namespace {

constexpr char kFileParam[] = "filename";
constexpr std::chrono::seconds kRenderStopTimeout(5);

// Gives an empty name when the record has no such parameter or holds it as something other than a
// string.
std::string savedFileName(const NodeSerialization& record) {
    for (const KnobSerializationPtr& saved : record.knobs) {
        if (saved->getName() != kFileParam) continue;
        const auto file = std::dynamic_pointer_cast<KnobStringBase>(saved->knob);
        return file ? file->getValue() : std::string();
    }
    return {};
}

}  // namespace

// "shot.0001.EXR" gives "exr"; a name without a dot gives an empty string, which refreshMenu()
// takes as having no format to look up.
std::string fileExtension(const std::string& fileName) {
    return QFileInfo(QString::fromStdString(fileName)).suffix().toLower().toStdString();
}

EmbeddedPlugin::EmbeddedPlugin(EffectInstance& effect, Owner& owner, EmbeddingRules rules)
    : _effect(effect), _owner(owner), _rules(std::move(rules)) {}

NodePtr EmbeddedPlugin::node() const {
    // The pointer is copied under the lock, so a caller keeps its node alive even if setNode()
    // swaps it out a moment later.
    const std::lock_guard lock(_nodeMutex);
    return _node;
}

EffectInstancePtr EmbeddedPlugin::effect() const {
    const NodePtr embedded = node();
    const EffectInstancePtr effect = embedded ? embedded->getEffectInstance() : nullptr;
    return effect && effect->isEffectCreated() ? effect : nullptr;
}

void EmbeddedPlugin::setNode(const NodePtr& node) {
    // Declared first, so that it dies outside the lock.
    NodePtr previous;
    const std::lock_guard lock(_nodeMutex);
    previous = std::exchange(_node, node);
}

std::shared_ptr<KnobStringBase> EmbeddedPlugin::fileParam() const {
    // The owner's own parameter comes first, as it is still there when no plug-in is embedded.
    if (auto file = _effect.getKnobByNameAndType<KnobStringBase>(kFileParam)) return file;
    // A plug-in that is not bundled keeps its parameters to itself.
    const EffectInstancePtr embedded = effect();
    return embedded ? embedded->getKnobByNameAndType<KnobStringBase>(kFileParam) : nullptr;
}

std::string EmbeddedPlugin::fileName() const {
    const auto file = fileParam();
    return file ? file->getValue() : std::string();
}

std::string EmbeddedPlugin::initialFileName(const CreateNodeArgs& args) {
    const auto* names = args.getProp<std::string>(CreateNodeArgs::paramValueKey(kFileParam), /*throwOnFailure=*/false);
    return names && !names->empty() ? names->front() : std::string();
}

void EmbeddedPlugin::finishCreation(const std::string& fileName, const CreateNodeArgs& args) {
    // Must be known before embed(), because replacePlugin() creates the plug-in silently when this
    // is set.
    _createdWithoutGui = args.getProperty<bool>(kCreateNodeArgsPropNoNodeGUI);
    if (!args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization)) {
        embed(fileName);
        refreshMenu();
        // The initial values come after embed(), since many of the parameters they belong to
        // arrive with the plug-in.
        _effect.getNode()->setValuesFromSerialization(args);
    }
    // refreshMenu() has recorded the preferred plug-in, and the initial values may have touched
    // the parameter too. The node that really sits inside has the last word.
    if (const NodePtr embedded = node()) recordPluginID(embedded->getPluginID());
}

void EmbeddedPlugin::restore(const NodeSerialization& record) {
    // The saved identifier is loaded first because wantedPluginID() reads it before it considers
    // the menu or the extension. Without it, the file would get today's preferred plug-in instead
    // of the saved one.
    _effect.getNode()->loadKnob(_pluginID, record);
    embed(savedFileName(record), std::make_shared<NodeSerialization>(record));
    refreshMenu();
}

void EmbeddedPlugin::embed(const std::string& fileName, const NodeSerializationPtr& record) {
    // Embedding sets parameters, and their change notices can lead back here. The nested call does
    // nothing, and the rollback clears the flag even when a step throws.
    if (_isEmbedding) return;
    const QScopedValueRollback embedding(_isEmbedding, true);

    const std::string id = _owner.pluginToEmbed(wantedPluginID(fileName), record != nullptr);
    const NodePtr current = node();
    // Without a current node this is true even for an empty identifier, so that replacePlugin()
    // gets to borrow the default parameters.
    const bool isNew = !current || current->getPluginID() != id;
    if (isNew) {
        replacePlugin(id, fileName, record);
    } else {
        giveFileName(fileName, /*announce=*/true);
    }
    // The owner is told after the parameters are in place and the file name is set, so it can
    // judge what the page now shows.
    _owner.onPluginEmbedded(isNew);
    if (isNew) refreshOwnerNode();
}

// Swaps the embedded node in a fixed order: set values aside, destroy the old node, create the new
// one, hand over the file name, put values back, arrange the page. An empty `id` leaves the node
// without a plug-in, but with the generic parameters.
void EmbeddedPlugin::replacePlugin(const std::string& id, const std::string& fileName,
                                   const NodeSerializationPtr& record) {
    // Taken before destroyPlugin(), which removes parameters from the owner.
    std::vector<SavedParam> carried;
    for (const std::string& name : _rules.carriedParams) {
        if (const KnobIPtr knob = _effect.getKnobByName(name)) carried.emplace_back(knob);
    }
    destroyPlugin();

    if (!id.empty()) {
        CreateNodeArgs args = creationArgs(id, _rules.nodeName, record || _createdWithoutGui);
        args.setProperty(kCreateNodeArgsPropNodeSerialization, record);
        setNode(_effect.getApp()->createNode(args));
        recordPluginID(id);
    }
    // Reached with an empty identifier, and also when the creation above gave no node.
    if (!node()) borrowDefaultParams();
    // A restored plug-in gets its values from the record, so it is not told of a name it already
    // holds; neither is one told of an empty name.
    giveFileName(fileName, /*announce=*/!record && !fileName.empty());

    if (std::exchange(_lastPluginID, id) == id) {
        for (const SavedParam& saved : _savedParams) saved.restoreOn(_effect);
    }
    // Comes last, so that a carried value wins over one put back just before.
    for (const SavedParam& saved : carried) saved.restoreOn(_effect);
    placeOwnParams();
}

CreateNodeArgs EmbeddedPlugin::creationArgs(const std::string& id, const char* nodeName, bool silent) {
    CreateNodeArgs args = innerNodeArgs(id, _owner.embeddingCollection(), nodeName);
    args.setProperty(kCreateNodeArgsPropMetaNodeContainer, _effect.getNode());
    args.setProperty(kCreateNodeArgsPropSilent, silent);
    return args;
}

// Creates the default plug-in only to destroy it again. On the way out, releasePluginParams()
// leaves the generic parameters on the owner, so a node without a plug-in still has a file
// parameter to set.
void EmbeddedPlugin::borrowDefaultParams() {
    CreateNodeArgs args = creationArgs(_rules.defaultPluginID, _rules.defaultNodeName, /*silent=*/true);
    args.addInitialParamValue("ParamExistingInstance", true);
    setNode(_effect.getApp()->createNode(args));
    if (!node()) {
        throw std::runtime_error(
            QCoreApplication::translate("EmbeddedPlugin",
                                        "The Pelkan.ofx.bundle OpenFX plug-in is required to use this "
                                        "node, make sure it is installed.")
                .toStdString());
    }
    destroyPlugin();
}

/// With `announce`, the plug-in also hears of a name that its parameter holds already.
void EmbeddedPlugin::giveFileName(const std::string& fileName, bool announce) {
    const EffectInstancePtr embedded = effect();
    // With a plug-in inside, its own view of the parameter is used; otherwise the one that stayed
    // on the owner.
    const auto file = embedded ? embedded->getKnobByNameAndType<KnobStringBase>(kFileParam) : fileParam();
    if (!file) return;
    // A changed name is simply set. An equal one is not, so no change would be signalled: after a
    // swap from one plug-in to another, the generic file parameter still holds "a.exr", and the
    // newcomer has to be told of it by a direct call.
    if (file->getValue() != fileName) {
        file->setValue(fileName);
    } else if (embedded && announce) {
        embedded->onKnobValueChanged_public(file.get(), eValueChangedReasonOmbrixInternalEdited,
                                            _effect.getCurrentTime(), ViewIdx(0), true);
    }
}

void EmbeddedPlugin::refreshOwnerNode() {
    const NodePtr owner = _effect.getNode();
    owner->declarePythonFields();
    owner->refreshAcceptedBitDepths();
    owner->initializeInputs();
    owner->refreshDynamicProperties();
    _effect.recreateKnobs(true);
    // While the owner itself is still being created, the refresh of its inputs and knob age is
    // left out.
    if (!owner->isNodeCreated()) return;
    owner->incrementKnobsAge();
    owner->forceRefreshAllInputRelatedData();
}

// The renders stop first, while the node is still in place. Then node() turns null for other
// threads, the parameters are released, and the node is destroyed last; the local pointer keeps it
// alive until then.
void EmbeddedPlugin::destroyPlugin() {
    const NodePtr embedded = node();
    if (!embedded) return;
    stopRenders(*embedded);
    setNode(nullptr);
    if (const EffectInstancePtr effect = embedded->getEffectInstance()) releasePluginParams(*effect);
    embedded->destroyNode(/*blockingDestroy=*/true, /*autoReconnect=*/false);
}

void EmbeddedPlugin::stopRenders(const Node& embedded) const {
    const NodePtr owner = _effect.getNode();
    const auto isRendering = [&] { return owner->isNodeRendering() || embedded.isNodeRendering(); };
    // A script that a render runs cannot wait for that render.
    if (!isMainThread() || !isRendering()) return;
    // The outputs downstream are aborted before the owner, since they are what asks it for further
    // frames.
    std::list<OutputEffectInstance*> outputs;
    owner->hasOutputNodesConnected(&outputs);
    for (const OutputEffectInstance* output : outputs) output->getNode()->abortAnyProcessing_blocking();
    owner->quitAnyProcessing_blocking(/*allowRestarts=*/true);

    // Aborting only asks the renders to stop. The plug-in and its parameters must outlive those that are inside it,
    // unless a render hangs, waiting perhaps for this very thread.
    const PythonGILReleaser letScriptsRun;
    // Polls every millisecond for at most five seconds. The Python lock is released meanwhile, so
    // a render that needs it to run a script can finish instead of waiting for this thread.
    const auto deadline = std::chrono::steady_clock::now() + kRenderStopTimeout;
    while (isRendering() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (isRendering()) std::cerr << _effect.getScriptName_mt_safe() << ": a render did not stop in time\n";
}

CreateNodeArgs innerNodeArgs(const std::string& pluginID, const NodeCollectionPtr& collection,
                             const std::string& name) {
    CreateNodeArgs args(pluginID, collection);
    args.setProperty(kCreateNodeArgsPropNodeInitialName, name);
    // The three flags keep the inner node off the graph and out of the project, and admit plug-ins
    // that users cannot create themselves.
    for (const char* flag : {kCreateNodeArgsPropNoNodeGUI, kCreateNodeArgsPropOutOfProject,
                             kCreateNodeArgsPropAllowNonUserCreatablePlugins}) {
        args.setProperty(flag, true);
    }
    return args;
}

}  // namespace Ombrix
