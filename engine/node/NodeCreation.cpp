/*
 * Takes a bare node to a working one from its creation arguments. Node::load drives the sequence:
 * it records where the node belongs, builds the effect, then announces the node to scripts, to its
 * group and to the creation callbacks. A built-in effect is set up here step by step, while an
 * OpenFX one comes back from the application's factory. The stages share the node's implementation
 * state and read what earlier ones left there, so their order matters. A restored node follows the
 * same path, with its saved values laid over the defaults.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/io/NodeCallbacks.h"
#include "engine/node/params/NodeLabel.h"
#include "engine/node/params/NodePage.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

/// Whether a node made in `group`, or embedded in `container`, is part of the project: not inside a node that is
/// not (the nodes inside a preview's or a documentation page's node are theirs, as these nodes are).
bool insideProject(const NodeCollectionPtr& group, const NodePtr& container) {
    if (container && !container->isPartOfProject()) return false;
    // A null group, or a collection that is not itself an effect, yields no group node, and the
    // new node then counts as inside the project.
    const auto* groupEffect = dynamic_cast<const EffectInstance*>(group.get());
    const NodePtr groupNode = groupEffect ? groupEffect->getNode() : NodePtr();
    return !groupNode || groupNode->isPartOfProject();
}

// Has to run before the effect is built: adoptEffect looks up the container stored here.
void readCreationProperties(Node& node, const CreateNodeArgs& args) {
    Node::Implementation& state = stateOf(node);
    state.ioContainer = args.getProperty<NodePtr>(kCreateNodeArgsPropMetaNodeContainer);
    // Reads ioContainer back from the state, so the line above must come first. The out-of-project
    // property excludes the node whatever its group and container are.
    state.partOfProject = !args.getProperty<bool>(kCreateNodeArgsPropOutOfProject) &&
                          insideProject(args.getProperty<NodeCollectionPtr>(kCreateNodeArgsPropGroupContainer),
                                        state.ioContainer.lock());
    state.createdSilently = args.getProperty<bool>(kCreateNodeArgsPropSilent);
    state.family.parentName = args.getProperty<std::string>(kCreateNodeArgsPropMultiInstanceParentName);
    node.fetchParentMultiInstancePointer();
}

// The name must be listed among the initial parameters and its value must not be empty. A file
// name listed with an empty value returns false, which leaves the file dialog possible.
bool suppliesFileName(const CreateNodeArgs& args) {
    const auto names = args.getPropertyN<std::string>(kCreateNodeArgsPropNodeInitialParamValues);
    return std::find(names.begin(), names.end(), kParamFileName) != names.end() &&
           !args.getProperty<std::string>(CreateNodeArgs::paramValueKey(kParamFileName)).empty();
}

/// Stores the effect, and introduces the node to the Read or Write node that embeds it.
void adoptEffect(Node& node, const EffectInstancePtr& effect) {
    Node::Implementation& state = stateOf(node);
    state.effect.exchange(effect);
    // A non-owning pointer into the effect just stored, null when the effect is not a group. It
    // has to be replaced together with the effect.
    state.effectAsGroup = dynamic_cast<NodeGroup*>(effect.get());
    const NodePtr container = node.getIOContainer();
    if (const EffectInstancePtr containerEffect = container ? container->getEffectInstance() : nullptr) {
        containerEffect->setEmbeddedNode(node.shared_from_this());
    }
}

/// What the OpenFX host does for its own effects.
void setUpBuiltinEffect(Node& node, const EffectInstancePtr& effect, const CreateNodeArgs& args) {
    const auto record = args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
    adoptEffect(node, effect);
    node.initNodeScriptName(record.get(),
                            QString::fromStdString(args.getProperty<std::string>(kCreateNodeArgsPropNodeInitialName)));
    effect->initializeData();
    node.createRotoContextConditionnally();
    node.createTrackerContextConditionnally();
    node.initializeInputs();
    node.initializeKnobs(record != nullptr);
    node.refreshAcceptedBitDepths();
    effect->setDefaultMetadata();
    // The saved values need the parameters to exist already, so they are loaded after
    // initializeKnobs.
    if (record) {
        effect->onKnobsAboutToBeLoaded(*record);
        node.loadKnobs(*record);
    }
    // Comes last so that a value in the arguments wins over the record: a parameter saved as 5 and
    // passed as 8 ends at 8.
    node.setValuesFromSerialization(args);
}

// Never returns null: a missing plug-in or a failed creation throws, so load uses the result
// unchecked.
EffectInstancePtr createEffect(const NodePtr& node, const CreateNodeArgs& args) {
    const Plugin* plugin = node->getPlugin();
    if (!plugin) throw std::invalid_argument("A node cannot be loaded without a plug-in.");
    if (const EffectInstancePtr builtin = plugin->buildEffect(node)) {
        setUpBuiltinEffect(*node, builtin, args);
        return builtin;
    }
    const EffectInstancePtr effect = appPTR->createOFXEffect(node, args);
    if (!effect) throw std::runtime_error("The plug-in could not create its effect.");
    // The built-in branch has already stored its effect through adoptEffect.
    stateOf(*node).effect.exchange(effect);
    return effect;
}

/// Returns whether the parameter holds values of that type.
template <typename T>
bool applyInitialValues(KnobI& param, const CreateNodeArgs& args) {
    auto* knob = dynamic_cast<Knob<T>*>(&param);
    if (!knob) return false;
    const std::vector<T> values = args.getPropertyN<T>(CreateNodeArgs::paramValueKey(knob->getName()));
    // Surplus values are ignored and dimensions without a value keep theirs: four values on a
    // three-dimensional parameter set three, one value sets only dimension 0.
    const int count = std::min(static_cast<int>(values.size()), knob->getDimension());
    for (int dimension = 0; dimension < count; ++dimension) knob->setValue(values[dimension], ViewSpec(0), dimension);
    return true;
}

/// Marks the holder as creating its parameters.
class InitializingKnobs {
public:
    // The destructor clears the flag even when creating a parameter throws. It sets it to false
    // rather than to its former value, so two of these must not be nested on one holder.
    explicit InitializingKnobs(KnobHolder& holder) : _holder(holder) { _holder.setIsInitializingKnobs(true); }
    ~InitializingKnobs() { _holder.setIsInitializingKnobs(false); }

private:
    KnobHolder& _holder;
};

}  // namespace

void Node::load(const CreateNodeArgs& args) {
    const NodePtr self = shared_from_this();
    const AppInstancePtr app = getApp();
    const NodeCollectionPtr group = getGroup();
    readCreationProperties(*this, args);
    const bool isRestored = args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization) != nullptr;
    const bool mayCreateFileDialog =
        !_imp->createdSilently && !isRestored && _imp->partOfProject && !suppliesFileName(args) && group;

    const EffectInstancePtr effect = createEffect(self, args);
    effect->initializeOverlayInteract();
    // Thrown before the group is notified, so a node without a usable depth is never announced to
    // it.
    if (_imp->capabilities.depths.empty()) {
        throw std::runtime_error("Plug-in does not support 8bits, 16bits or 32bits floating point image processing.");
    }

    refreshDynamicProperties();
    _imp->capabilities.pluginSafety = _imp->capabilities.safety.load();
    onOpenGLEnabledKnobChangedOnProject(app->getProject()->isOpenGLRenderActivated());
    _imp->family.isParent = effect->isTrackerNodePlugin();
    if (isRotoPaintingNode() || isRotoNode()) setUseAlpha0ToConvertFromRGBToRGBA(true);
    restoreSublabel(*this);

    // The three calls share one handler: if the first throws, the other two are skipped and
    // loading goes on.
    try {
        declarePythonFields();
        declareRotoPythonField();
        declareTrackerPythonField();
    } catch (const std::exception& error) {
        // Scripts lose sight of the node's parameters or items, which is no reason to keep it out of the graph.
        _imp->logError(getFullyQualifiedName(), QString::fromUtf8(error.what()));
    }
    if (group) group->notifyNodeActivated(self);
    computeHash();

    const bool userEdited = !isRestored && !app->isCreatingPythonGroup();
    effect->onEffectCreated(mayCreateFileDialog, args);
    // Still false while onEffectCreated runs, but true for the refresh and the callbacks that
    // follow.
    _imp->created = true;
    if (!app->isCreatingNodeTree()) refreshAllInputRelatedData();
    runNodeCreatedCallbacks(*this, userEdited);
}

// The effect is stored before its data is initialised, so code reached from initializeData can
// already find it through the node.
void Node::setEffect(const EffectInstancePtr& effect) {
    adoptEffect(*this, effect);
    effect->initializeData();
}

void Node::createRotoContextConditionnally() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || !(isRotoNode() || effect->isRotoPaintEffect())) return;
    {
        // This scope closes before the base layer is made.
        const ScopedChanges changes(effect.get(), true);
        _imp->rotoContext = effect->createRotoContext();
    }
    if (_imp->rotoContext) _imp->rotoContext->createBaseLayer();
}

void Node::createTrackerContextConditionnally() {
    const EffectInstancePtr effect = getEffectInstance();
    if (effect && effect->isBuiltinTrackerNode()) _imp->trackerContext = effect->createTrackerContext();
}

void Node::initializeKnobs(bool loadingSerialization) {
    const EffectInstancePtr effect = getEffectInstance();
    // A group gets the default parameters first and its own after them; other effects get theirs
    // in the opposite order.
    const bool hostParamsFirst = getPluginID() == kPluginIdGroup;
    {
        const ScopedChanges changes(effect.get());
        if (!hostParamsFirst) effect->initializeKnobsPublic();
        // Declared after the change scope, so it is destroyed first: the initialising flag is
        // cleared before the changes end. The signal below goes out once both are over.
        const InitializingKnobs initializing(*effect);
        if (effect->wantsDefaultKnobs()) initializeDefaultKnobs(*this, loadingSerialization);
        if (hostParamsFirst) effect->initializeKnobsPublic();
    }
    Q_EMIT knobsInitialized();
}

// Names that match no parameter are skipped.
void Node::setValuesFromSerialization(const CreateNodeArgs& args) {
    for (const std::string& name : args.getPropertyN<std::string>(kCreateNodeArgsPropNodeInitialParamValues)) {
        const KnobIPtr knob = getKnobByName(name);
        if (!knob) continue;
        // Each attempt fails unless the parameter has that exact value type, and the first match
        // ends the search. A double parameter is refused as bool and int, then filled; one of
        // another type is left unchanged.
        for (const auto apply : {applyInitialValues<bool>, applyInitialValues<int>, applyInitialValues<double>,
                                 applyInitialValues<std::string>}) {
            if (apply(*knob, args)) break;
        }
    }
}

}  // namespace Ombrix
