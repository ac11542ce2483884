/*
 * Builds the private state of a node and answers questions about it and its surroundings. App,
 * group, container and precomp are reached through weak pointers, so the accessors lock them and
 * return null once the target is gone. Questions about behaviour are forwarded to the effect and
 * get a neutral answer, such as false, null or an empty list, while there is none. A few are
 * answered from the plug-in id or the node kind and need no effect.
 */
#include "engine/node/Node.h"

#include <QCoreApplication>
#include <QDateTime>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// Turns the plug-in id into a kind. No plug-in, or an id that is not in the table, gives Ordinary.
NodeKind kindOf(const Plugin* plugin) {
    // Static, so the table is built on the first call and shared by later ones.
    static const std::map<QString, NodeKind> kinds = {
        {kPluginIdBackdrop, NodeKind::Backdrop},  {kPluginIdInput, NodeKind::GroupInput},
        {kPluginIdOutput, NodeKind::GroupOutput}, {kPluginIdOneView, NodeKind::OneView},
        {kPluginIdPrecomp, NodeKind::Precomp},    {kPluginIdViewer, NodeKind::Viewer},
    };
    const auto found = plugin ? kinds.find(plugin->getPluginID()) : kinds.end();
    return found == kinds.end() ? NodeKind::Ordinary : found->second;
}

}  // namespace

QString nodeText(const char* source) {
    return QCoreApplication::translate("Node", source);
}

// `enclosingGroup` stays empty if the collection is not a NodeGroup, and groupNode then gives
// null. The kind is worked out once, here, from the constructor's argument.
Node::Implementation::Implementation(Node& owner, const AppInstancePtr& app, const NodeCollectionPtr& group,
                                     Plugin* plugin)
    : node(owner),
      app(app),
      group(group),
      enclosingGroup(std::dynamic_pointer_cast<NodeGroup>(group)),
      kind(kindOf(plugin)),
      plugin(plugin) {
    // Compares the start of the id, so it covers a whole family of plug-ins. The null test must
    // come first, as a node may have no plug-in.
    capabilities.glFinishBeforeRender = plugin && plugin->getPluginID().startsWith("com.FXHOME.HitFilm");
}

ProjectPtr Node::Implementation::project() const {
    const AppInstancePtr instance = app.lock();
    return instance ? instance->getProject() : nullptr;
}

bool Node::Implementation::isProjectClosing() const {
    const ProjectPtr owner = project();
    // A missing project counts as closing, whereas isLoadingProject answers false for it. Callers
    // thus see a node without a project as one on its way out.
    return !owner || owner->isProjectClosing();
}

bool Node::Implementation::isLoadingProject() const {
    const ProjectPtr owner = project();
    return owner && owner->isLoadingProject();
}

bool Node::Implementation::isCreatingNodeTree() const {
    const AppInstancePtr instance = app.lock();
    return instance && instance->isCreatingNodeTree();
}

int Node::Implementation::currentFrame() const {
    const ProjectPtr owner = project();
    // Frame 0 stands in when the project cannot be reached.
    return owner ? owner->currentFrame() : 0;
}

NodePtr Node::Implementation::groupNode() const {
    const NodeGroupPtr enclosing = enclosingGroup.lock();
    return enclosing ? enclosing->getNode() : nullptr;
}

NodesList Node::Implementation::rotoTreeNodes() const {
    NodesList nodes;
    if (rotoContext) rotoContext->getRotoPaintTreeNodes(&nodes);
    return nodes;
}

void Node::Implementation::logError(const std::string& source, const QString& text) const {
    LogEntry::LogEntryColor color;
    // `colorSet` records whether getColor supplied a colour, and so whether r, g and b mean
    // anything to the log.
    color.colorSet = node.getColor(&color.r, &color.g, &color.b);
    appPTR->writeToErrorLog_mt_safe(QString::fromStdString(source), QDateTime::currentDateTime(), text, false, color);
}

Node::Node(const AppInstancePtr& app, const NodeCollectionPtr& group, Plugin* plugin)
    : _imp(std::make_unique<Implementation>(*this, app, group, plugin)) {
    connect(this, &Node::pluginMemoryUsageChanged, appPTR, &AppManager::onNodeMemoryRegistered);
    // These connections use Qt's automatic type: a signal emitted in the node's own thread calls
    // the slot at once, one from another thread is queued to the node's thread. That is how a
    // worker gets the hash computed on the right thread.
    connect(this, &Node::mustDequeueActions, this, &Node::dequeueActions);
    connect(this, &Node::mustComputeHashOnMainThread, this, &Node::computeHash);
    // Queued explicitly, so the slot runs later from the event loop even if the request comes from
    // the same thread.
    connect(this, &Node::refreshIdentityStateRequested, this, &Node::onRefreshIdentityStateRequestReceived,
            Qt::QueuedConnection);
}

Node::~Node() {
    // Runs in the destructor's body because `_imp` still exists there; members are destroyed
    // afterwards.
    destroyNode(true, false);
}

AppInstancePtr Node::getApp() const {
    return _imp->app.lock();
}

NodeCollectionPtr Node::getGroup() const {
    return _imp->group.lock();
}

// Null while the node has no effect, so callers test the result before use. The shared pointer
// they receive keeps the effect alive during their calls.
EffectInstancePtr Node::getEffectInstance() const {
    return _imp->effect.get();
}

bool Node::isNodeCreated() const {
    return _imp->created;
}

bool Node::isPartOfProject() const {
    return _imp->partOfProject;
}

NodePtr Node::getIOContainer() const {
    return _imp->ioContainer.lock();
}

void Node::setPrecompNode(const EffectInstancePtr& precomp) {
    _imp->precomp = precomp;
}

EffectInstancePtr Node::isPartOfPrecomp() const {
    return _imp->precomp.lock();
}

bool Node::isInputNode() const {
    const EffectInstancePtr effect = getEffectInstance();
    // An effect that is both a generator and a filter does not count as an input node.
    return effect && effect->isGenerator() && !effect->isFilter();
}

bool Node::isOutputNode() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->isOutput();
}

bool Node::isOpenFXNode() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->isOpenFXEffect();
}

bool Node::isRotoNode() const {
    // Decided by the plug-in id, so the answer does not depend on an effect being there.
    return getPluginID() == kPluginIdOfxRoto;
}

bool Node::isRotoPaintingNode() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->isRotoPaintEffect();
}

bool Node::isTrackerNodePlugin() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->isTrackerNodePlugin();
}

bool Node::isPointTrackerNode() const {
    return getPluginID() == kPluginIdOfxPointTracker;
}

bool Node::isBackdropNode() const {
    // The kind is known from construction on, before an effect exists.
    return _imp->kind == NodeKind::Backdrop;
}

// Gives a raw pointer that does not keep the viewer alive. A caller that stores it must hold the
// effect as well.
ViewerInstance* Node::isEffectViewer() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect ? effect->asViewer() : nullptr;
}

NodeGroup* Node::isEffectGroup() const {
    return _imp->effectAsGroup;
}

const KnobsVec& Node::getKnobs() const {
    // The function returns a reference, so the empty list has to outlive the call; a local one
    // would leave it dangling.
    static const KnobsVec none;
    const EffectInstancePtr effect = getEffectInstance();
    return effect ? effect->getKnobs() : none;
}

KnobIPtr Node::getKnobByName(const std::string& name) const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect ? effect->getKnobByName(name) : nullptr;
}

void Node::beginEditKnobs() {
    // Without an effect both this and endEditKnobs do nothing, so the pair stays balanced as long
    // as the effect does not appear or vanish in between.
    if (const EffectInstancePtr effect = getEffectInstance()) effect->beginEditKnobs();
}

void Node::endEditKnobs() {
    if (const EffectInstancePtr effect = getEffectInstance()) effect->endEditKnobs();
}

void Node::clearLastRenderedImage() {
    if (const EffectInstancePtr effect = getEffectInstance()) effect->clearLastRenderedImage();
}

void Node::purgeAllInstancesCaches() {
    // Leaves the node and its effect in place; just the caches are dropped, and a node without an
    // effect has none to drop.
    if (const EffectInstancePtr effect = getEffectInstance()) effect->purgeCaches();
}

}  // namespace Ombrix
