/*
 * Builds an effect's private state, shares part of it with render clones, and turns calls on the
 * effect into calls on its node or on the members of that state. The node is held weakly, so a
 * method either gives a neutral answer when it is gone or requires the caller to keep it alive.
 * Script names, messages, image locks and memory counts live in the node, which a clone shares
 * with its main instance. Clones, plug-in memory and OpenGL contexts are tracked per instance.
 * Scope objects pair the calls that must balance: the recursion level of an action and the
 * rendering notices.
 */
#include "engine/effect/EffectInstance.h"

#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/plugins/PluginMemory.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/node/NodeContexts.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// Floor for the memo size: with 2 threads 2 * 2 = 4 is raised to 8, with 16 threads 32 is kept.
constexpr int kMinMemoisedHashes = 8;

// A clone of a clone gets the first main instance as its owner, not the clone between them. An
// effect whose owner pointer is empty or expired counts as its own main instance; it must then be
// owned by a shared pointer, or shared_from_this() throws.
EffectInstanceWPtr mainInstanceOf(const EffectInstance& effect) {
    const EffectInstancePtr owner = effect.implementation().renderCloneOwner.lock();
    return owner ? owner : std::const_pointer_cast<EffectInstance>(effect.shared_from_this());
}

// Null both for a node without a collection and for one whose collection is not a NodeGroup.
NodePtr enclosingGroupNode(const Node& node) {
    const auto group = std::dynamic_pointer_cast<NodeGroup>(node.getGroup());
    return group ? group->getNode() : nullptr;
}

}  // namespace

EffectInstance::Implementation::Implementation()
    : tlsData(std::make_shared<TLSHolder<EffectTLSData>>()),
      actionsCache(std::make_shared<ActionsCache>(std::max(kMinMemoisedHashes, 2 * QThread::idealThreadCount()))) {}

// The two shared pointers make the clone use the very same per-thread state and memo as `owner`.
// Render scale support and metadata are snapshots: later changes to one instance do not reach the
// other. Everything else starts afresh, including the metadata generation at 0 and the clone's own
// pool, memory list and contexts.
EffectInstance::Implementation::Implementation(const EffectInstance& owner)
    : renderCloneOwner(mainInstanceOf(owner)),
      tlsData(owner._imp->tlsData),
      actionsCache(owner._imp->actionsCache),
      supportsRenderScale(owner._imp->supportsRenderScale.load()) {
    metadata.exchange(owner._imp->metadata.get());
}

ActionScope::ActionScope(EffectInstance& effect, Nesting nesting) : _effect(effect) {
    // The check comes before the count goes up, or it would see this very action as one already
    // running.
    if (nesting == eMustNotNest) effect.assertActionIsNotRecursive();
    effect.incrementRecursionLevel();
}

ActionScope::ActionScope(EffectInstance& effect, Nesting nesting, const char* actionName)
    : ActionScope(effect, nesting) {
    // The delegated constructor has finished by now, so even if this line throws, the destructor
    // runs and takes the level down again.
    AbortableThread::current().setCurrentActionInfos(actionName, effect.getNode());
}

bool isFurnacePlugin(const std::string& pluginID) {
    // Searching backwards from position 0 can match only at the start, so this is a case-sensitive
    // prefix test.
    return pluginID.rfind("uk.co.thefoundry.furnace", 0) == 0;
}

EffectInstance::EffectInstance(const NodePtr& node)
    : NamedKnobHolder(node ? node->getApp() : nullptr), _node(node), _imp(std::make_unique<Implementation>()) {
    // Runs while the subclass part does not exist yet, so whatever the node does in response must
    // not rely on overrides of the subclass.
    if (node && !node->isRenderScaleSupportEnabledForPlugin()) setSupportsRenderScaleMaybe(eSupportsNo);
}

// The clone keeps the same node but gets a shared ownership of its own, so it must be put in a
// shared pointer separately.
EffectInstance::EffectInstance(const EffectInstance& other)
    : NamedKnobHolder(other),
      LockManagerI(),
      enable_shared_from_this(),
      _node(other._node),
      _imp(std::make_unique<Implementation>(other)) {}

// Defined here because the unique pointer needs the complete Implementation to delete it.
EffectInstance::~EffectInstance() = default;

// ---- Default answers

std::string EffectInstance::getInputLabel(int inputNb) const {
    // Input 0 gives "A" and input 2 gives "C"; the letters last through input 25.
    return std::string(1, static_cast<char>('A' + inputNb));
}

bool EffectInstance::getCreateChannelSelectorKnob() const {
    return !isMultiPlanar() && !isReader() && !isWriter() && !isTrackerNodePlugin() && !isFurnacePlugin(getPluginID());
}

bool EffectInstance::isHostChannelSelectorSupported(bool* defaultR, bool* defaultG, bool* defaultB,
                                                    bool* defaultA) const {
    *defaultR = *defaultG = *defaultB = *defaultA = true;
    return true;
}

bool EffectInstance::isPaintingOverItselfEnabled() const {
    // The answer belongs to the calling thread, so two threads that render this effect may get
    // different ones.
    return isDuringPaintStrokeCreationThreadLocal();
}

bool EffectInstance::shouldCacheOutput(bool isFrameVarying, double time, ViewIdx view, int visitsCount) const {
    return getNode()->shouldCacheOutput(isFrameVarying, time, view, visitsCount);
}

// ---- Render scale

void EffectInstance::setSupportsRenderScaleMaybe(SupportsEnum support) {
    // Stored before the node is told, so that a node that reads the value back finds the new one.
    _imp->supportsRenderScale = support;
    if (const NodePtr node = getNode()) node->onSetSupportRenderScaleMaybeSet(support);
}

SupportsEnum EffectInstance::supportsRenderScaleMaybe() const {
    return _imp->supportsRenderScale;
}

bool EffectInstance::supportsRenderScale() const {
    const SupportsEnum support = supportsRenderScaleMaybe();
    if (support == eSupportsMaybe) throw std::runtime_error("supportsRenderScale not set");
    return support == eSupportsYes;
}

// ---- The node

std::uint64_t EffectInstance::getHash() const {
    const NodePtr node = getNode();
    // 0 stands for an effect without a node.
    return node ? node->getHashValue() : 0;
}

std::uint64_t EffectInstance::getKnobsAge() const {
    return getNode()->getKnobsAge();
}

void EffectInstance::setKnobsAge(std::uint64_t age) {
    getNode()->setKnobsAge(age);
}

std::string EffectInstance::getScriptName() const {
    return getScriptName_mt_safe();
}

std::string EffectInstance::getScriptName_mt_safe() const {
    const NodePtr node = getNode();
    return node ? node->getScriptName_mt_safe() : std::string();
}

bool EffectInstance::hasOutputConnected() const {
    return getNode()->hasOutputConnected();
}

int EffectInstance::getRenderViewsCount() const {
    return getApp()->getProject()->getProjectViewsCount();
}

bool EffectInstance::message(MessageTypeEnum type, const std::string& content) const {
    const NodePtr node = getNode();
    // False means either that the user declined or that there is no node to ask.
    return node && node->message(type, content);
}

void EffectInstance::setPersistentMessage(MessageTypeEnum type, const std::string& content, bool untilCleared) {
    if (const NodePtr node = getNode()) node->setPersistentMessage(type, content, untilCleared);
}

bool EffectInstance::hasPersistentMessage() const {
    const NodePtr node = getNode();
    return node && node->hasPersistentMessage();
}

void EffectInstance::clearPersistentMessage(bool recurse) {
    if (const NodePtr node = getNode()) node->clearPersistentMessage(recurse);
}

void EffectInstance::lock(const ImagePtr& image) {
    // Locks go through the node, so a clone and its main instance contend for the same ones. The
    // node must be alive for all three lock methods.
    getNode()->lock(image);
}

bool EffectInstance::tryLock(const ImagePtr& image) {
    return getNode()->tryLock(image);
}

void EffectInstance::unlock(const ImagePtr& image) {
    getNode()->unlock(image);
}

// ---- What the parameters ask about the node

std::optional<ScriptLocation> EffectInstance::getScriptLocation() const {
    const NodePtr node = getNode();
    const AppInstancePtr app = getApp();
    // A node outside any collection has no location. One in a collection that is not a NodeGroup
    // has a location with an empty group name.
    if (!node || !app || !node->getGroup()) return std::nullopt;
    const NodePtr group = enclosingGroupNode(*node);
    return ScriptLocation{app->getAppIDString(), group ? group->getFullyQualifiedName() : std::string(),
                          node->getScriptName_mt_safe()};
}

KnobHolder* EffectInstance::findTrackByName(const std::string& scriptName) const {
    const NodePtr node = getNode();
    const std::shared_ptr<TrackerContextI> tracks = node ? node->getTrackerContextI() : nullptr;
    return tracks ? tracks->findTrackHolder(scriptName) : nullptr;
}

std::vector<std::string> EffectInstance::getSiblingScriptNames() const {
    const NodePtr node = getNode();
    const NodeCollectionPtr group = node ? node->getGroup() : nullptr;
    if (!group) return {};
    std::vector<std::string> names;
    for (const NodePtr& sibling : group->getNodes()) {
        // Deactivated nodes and the children of a multi-instance node are left out. This node is
        // not singled out, so its own name is listed when it passes the test.
        if (sibling->isActivated() && !sibling->getParentMultiInstance()) {
            names.push_back(sibling->getScriptName_mt_safe());
        }
    }
    return names;
}

bool EffectInstance::isDuringInputChangedAction() const {
    const NodePtr node = getNode();
    return node && node->duringInputChangedAction();
}

void EffectInstance::declareKnobsToScripts() {
    if (const NodePtr node = getNode()) node->declarePythonFields();
}

// ---- Plug-in memory

PluginMemoryPtr EffectInstance::newMemoryInstance(std::size_t nBytes) {
    auto block = std::make_shared<PluginMemory>(shared_from_this());
    // Listed before it allocates, so clearPluginMemoryChunks() can reach the block from the moment
    // it holds memory.
    addPluginMemoryPointer(block);
    block->alloc(nBytes);
    return block;
}

void EffectInstance::addPluginMemoryPointer(const PluginMemoryPtr& block) {
    _imp->pluginMemory.add(block);
}

void EffectInstance::removePluginMemoryPointer(const PluginMemory* block) {
    _imp->pluginMemory.remove(block);
}

void EffectInstance::clearPluginMemoryChunks() {
    _imp->pluginMemory.detachAll();
}

void EffectInstance::registerPluginMemory(std::size_t nBytes) {
    // Counted on the node, so the blocks of clones add to the same total as those of the main
    // instance.
    if (const NodePtr node = getNode()) node->registerPluginMemory(nBytes);
}

void EffectInstance::unregisterPluginMemory(std::size_t nBytes) {
    if (const NodePtr node = getNode()) node->unregisterPluginMemory(nBytes);
}

// ---- Render clones

EffectInstancePtr EffectInstance::getOrCreateRenderInstance() {
    // The pool gets a shared pointer because the instance it hands out may be this effect itself.
    return _imp->renderClones.acquire(shared_from_this());
}

void EffectInstance::releaseRenderInstance(const EffectInstancePtr& instance) {
    // Call this on the effect that handed out the instance: each effect has its own pool. Null is
    // ignored.
    if (instance) _imp->renderClones.release(*this, instance);
}

void EffectInstance::clearRenderInstances() {
    _imp->renderClones.clear();
}

// ---- OpenGL contexts

StatusEnum EffectInstance::attachOpenGLContext_public(const OSGLContextPtr& context, OpenGLContextEffectDataPtr* data) {
    // The scope lasts until the attachment call has returned, so the plug-in's action runs one
    // recursion level up.
    const ActionScope action(*this, ActionScope::eMustNotNest);
    return _imp->attachedContexts.attach(*this, context, data);
}

StatusEnum EffectInstance::dettachOpenGLContext_public(const OSGLContextPtr& context,
                                                       const OpenGLContextEffectDataPtr& data) {
    const ActionScope action(*this, ActionScope::eMustNotNest);
    return _imp->attachedContexts.detach(*this, context, data);
}

void EffectInstance::dettachAllOpenGLContexts() {
    _imp->attachedContexts.detachAll(*this);
}

// ---- Render notices

EffectInstance::NotifyRenderingStarted_RAII::NotifyRenderingStarted_RAII(const NodePtr& node) {
    // Only a node that accepted the notice is remembered, so the destructor never ends a notice
    // that was not started. The group is tracked apart: either may accept while the other refuses.
    if (node->notifyRenderingStarted()) _notifiedNode = node;
    const NodePtr group = enclosingGroupNode(*node);
    if (group && group->notifyRenderingStarted()) _notifiedGroup = group;
}

EffectInstance::NotifyRenderingStarted_RAII::~NotifyRenderingStarted_RAII() {
    // The members are strong pointers, so both nodes are still alive here even if the graph
    // dropped them during the render.
    if (_notifiedNode) _notifiedNode->notifyRenderingEnded();
    if (_notifiedGroup) _notifiedGroup->notifyRenderingEnded();
}

EffectInstance::NotifyInputNRenderingStarted_RAII::NotifyInputNRenderingStarted_RAII(const NodePtr& node, int inputNb)
    : _notifiedNode(node->notifyInputNIsRendering(inputNb) ? node : nullptr), _inputNb(inputNb) {}

EffectInstance::NotifyInputNRenderingStarted_RAII::~NotifyInputNRenderingStarted_RAII() {
    if (_notifiedNode) _notifiedNode->notifyInputNIsFinishedRendering(_inputNb);
}

}  // namespace Ombrix
