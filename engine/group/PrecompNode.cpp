#include "engine/group/PrecompNode.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

BuiltinIdentity precompIdentity() {
    return {kPluginIdPrecomp, "Precomp",
            "The Precomp node is like a Group node, but references an external Ombrix project (.oxp) instead.\nThis "
            "allows you to save a subset of the node tree as a separate project. A Precomp node can be useful in at "
            "least two ways:\nIt can be used to reduce portions of the node tree to pre-rendered image inputs. This "
            "speeds up render time: Ombrix only has to process the single image input instead of all the nodes within "
            "the project. Since this is a separate project, you also maintain access to the internal tree and can edit "
            "it any time.\n\nIt enables a collaborative project: while one user works on the main project, others can "
            "work on other parts referenced by the Precomp node."};
}

void showError(const QString& message) {
    Dialogs::errorDialog(PrecompNode::tr("Pre-Comp").toStdString(), message.toStdString());
}

/// The files that precomp nodes are loading, each inside the one before it. Main thread.
QStringList& filesBeingLoaded() {
    static QStringList files;
    return files;
}

template <typename K>
std::shared_ptr<K> knobOf(const NodePtr& node, const char* name) {
    return node ? std::dynamic_pointer_cast<K>(node->getKnobByName(name)) : nullptr;
}

}  // namespace

PrecompNode::PrecompNode(const NodePtr& node) : BuiltinEffect(node, precompIdentity()) {}

PrecompNode::~PrecompNode() {
    if (const AppInstancePtr app = getPrecompApp()) app->quit();
}

NodePtr PrecompNode::getOutputNode() const {
    const bool readsFiles = _knobs.preRender && _knobs.preRender->getValue();
    const std::lock_guard lock(_nodesMutex);
    return readsFiles ? _readNode : _outputNode;
}

void PrecompNode::getPrecompInputs(NodesList* nodes) const {
    const std::lock_guard lock(_nodesMutex);
    for (const NodeWPtr& input : _precompInputs) {
        if (NodePtr alive = input.lock()) nodes->push_back(std::move(alive));
    }
}

NodePtr PrecompNode::readNode() const {
    const std::lock_guard lock(_nodesMutex);
    return _readNode;
}

void PrecompNode::initializeKnobs() {
    _precompApp = appPTR->newBackgroundInstance(CLArgs(), true);
    _knobs.create(*this);
}

void PrecompNode::onKnobsLoaded() {
    if (!_knobs.projectFilename->getValue().empty()) reloadProject(false);
    refreshKnobsVisibility();
}

bool PrecompNode::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec /*view*/, double /*time*/,
                              bool /*originatedFromMainThread*/) {
    if (knob == _knobs.projectFilename.get() && reason != eValueChangedReasonTimeChanged) {
        reloadProject(true);
    } else if (knob == _knobs.editProject.get()) {
        // A window opens it as a project of its own. Without one there is nothing to edit it in, and loading it
        // would replace the project that holds this node.
        if (!getApp()->isBackground()) getApp()->loadProject(projectFilePath());
    } else if (knob == _knobs.render.get()) {
        launchPreRender();
    } else if (knob == _knobs.outputNode.get()) {
        refreshOutputNode();
    } else if (knob == _knobs.writeNode.get()) {
        createReadNode();
        setFirstAndLastFrame();
        refreshOutputNode();
    } else if (knob == _knobs.onError.get()) {
        setReadNodeErrorChoice();
    } else if (knob == _knobs.preRender.get()) {
        refreshKnobsVisibility();
        refreshOutputNode();
    } else {
        return false;
    }
    return true;
}

void PrecompNode::refreshKnobsVisibility() {
    const bool readsFiles = _knobs.preRender->getValue();
    _knobs.outputNode->setSecret(readsFiles);
    _knobs.preRenderSettings->setSecret(!readsFiles);
}

// The project

std::string PrecompNode::projectFilePath() const {
    std::string path = _knobs.projectFilename->getValue();
    getApp()->getProject()->canonicalizePath(path);
    return path;
}

void PrecompNode::reloadProject(bool selectFirstWriter) {
    const AppInstancePtr app = getPrecompApp();
    const QString path = QString::fromStdString(projectFilePath());
    const QFileInfo file(path);
    if (!app || !file.exists()) {
        showError(tr("Pre-comp file not found."));
        return failRunWithout(path);
    }
    if (filesBeingLoaded().contains(file.canonicalFilePath())) {
        showError(tr("The pre-comp project %1 includes itself.").arg(file.fileName()));
        return failRunWithout(path);
    }

    _knobs.subLabel->setValue(file.fileName().toStdString());
    destroyReadNode();
    const bool loaded = loadSubProject(*app->getProject(), file);
    _incompleteFile = loaded && !app->getProject()->wasLoadedCompletely() ? file.absoluteFilePath() : QString();
    if (!loaded) failRunWithout(file.absoluteFilePath());

    NodesList nodes;
    app->getProject()->getNodes_recursive(nodes, true);
    adoptNodes(nodes);
    listWriters(nodes, selectFirstWriter);
    if (loaded && !readNode()) createReadNode();
    refreshOutputNode();
}

bool PrecompNode::loadSubProject(Project& project, const QFileInfo& file) {
    filesBeingLoaded().append(file.canonicalFilePath());
    const auto endLoading = qScopeGuard([] { filesBeingLoaded().removeLast(); });

    // On a time line of its own, so that the load does not move the frame of the project around it.
    project.setTimeLine(std::make_shared<TimeLine>());
    const bool loaded = project.loadProject(file.absolutePath(), file.fileName());
    // A project that took this one's place while it loaded stays: it is what the pre-comp holds now, and its writer is
    // read as a loaded one's would be.
    const bool replaced = !loaded && project.wasLoadSuperseded();
    if (!loaded && !replaced) project.resetProject();
    project.setTimeLine(getApp()->getTimeLine());
    return loaded || replaced;
}

void PrecompNode::adoptNodes(const NodesList& nodes) {
    std::list<NodesTree> trees;
    extractTreesFromNodes(nodes, trees);
    std::vector<NodeWPtr> inputs;
    for (const NodesTree& tree : trees) {
        for (const TreeEntryPoint& entry : tree.entryPoints) inputs.push_back(entry.node);
    }
    for (const NodePtr& node : nodes) node->setPrecompNode(shared_from_this());

    const std::lock_guard lock(_nodesMutex);
    _precompInputs = std::move(inputs);
}

void PrecompNode::listWriters(const NodesList& nodes, bool selectFirstWriter) {
    std::vector<ChoiceOption> options = {ChoiceOption(PrecompKnobs::kNoWriter)};
    for (const NodePtr& node : nodes) {
        if (node->getEffectInstance()->isWriter() && node->isPartOfProject()) options.emplace_back(node->getFullyQualifiedName());
    }
    _knobs.writeNode->populateChoices(options);
    if (selectFirstWriter) _knobs.writeNode->setValue(options.size() > 1 ? 1 : 0);
}

void PrecompNode::refreshOutputNode() {
    const AppInstancePtr app = getPrecompApp();
    const bool rendersLive = !_knobs.preRender->getValue();
    if (rendersLive) failRunIfIncomplete();
    NodePtr output = app && rendersLive ? app->getNodeByFullySpecifiedName(_knobs.outputNode->getValue()) : nullptr;
    clearPersistentMessage(false);
    {
        const std::lock_guard lock(_nodesMutex);
        _outputNode.swap(output);
    }

    std::map<NodePtr, int> readers;
    getNode()->getOutputsConnectedToThisNode(&readers);
    for (const auto& [reader, inputNb] : readers) reader->onInputChanged(inputNb, true);
}

// A run without a window that renders without the project, or without what its load lost, would end as a success.
void PrecompNode::failRun(const QString& reason) {
    if (!appPTR->isBackground()) return;
    showError(reason);
    appPTR->markRunFailed();
}

void PrecompNode::failRunWithout(const QString& path) {
    // An empty name asks for no project.
    if (path.isEmpty()) return;
    failRun(tr("%1 could not load the pre-comp project %2.")
                .arg(QString::fromStdString(getNode()->getFullyQualifiedName()), path));
}

void PrecompNode::failRunIfIncomplete() {
    // Files rendered before are read as they are. The error log of the load says what was lost.
    if (_incompleteFile.isEmpty()) return;
    failRun(tr("%1 renders the pre-comp project %2, which did not load completely.")
                .arg(QString::fromStdString(getNode()->getFullyQualifiedName()), _incompleteFile));
    _incompleteFile.clear();
}

// The pre-render

NodePtr PrecompNode::selectedWriter() const {
    const std::string name = _knobs.writeNode->getActiveEntry().id;
    const AppInstancePtr app = getPrecompApp();
    if (!app || name.empty() || name == PrecompKnobs::kNoWriter) return nullptr;

    NodePtr writer = app->getNodeByFullySpecifiedName(name);
    if (!writer) showError(tr("Could not find a node named %1 in the pre-comp project").arg(QString::fromStdString(name)));
    return writer;
}

void PrecompNode::destroyReadNode() {
    NodePtr reader;
    {
        const std::lock_guard lock(_nodesMutex);
        reader.swap(_readNode);
    }
    if (reader) reader->destroyNode(false, false);
}

void PrecompNode::createReadNode() {
    destroyReadNode();
    const auto writerFile = knobOf<KnobOutputFile>(selectedWriter(), "filename");
    if (!writerFile) return;

    const std::string pattern = writerFile->getValue();
    const QString extension = QFileInfo(QString::fromStdString(pattern)).suffix().toLower();
    const std::string pluginID = appPTR->getReaderPluginIDForFileType(extension.toStdString());
    if (pluginID.empty()) return showError(tr("No plugin capable of decoding %1 was found").arg(extension));

    const AppInstancePtr app = getPrecompApp();
    CreateNodeArgs args(pluginID, app->getProject());
    args.setProperty(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty(kCreateNodeArgsPropNoNodeGUI, true);
    args.setProperty(kCreateNodeArgsPropNodeInitialName, getScriptName() + "_readNode_");
    args.addInitialParamValue("filename", pattern);
    const NodePtr reader = app->createNode(args);
    if (!reader) return;

    reader->setPrecompNode(shared_from_this());
    connect(reader.get(), &Node::persistentMessageChanged, this, &PrecompNode::mirrorReadNodeMessage);
    {
        const std::lock_guard lock(_nodesMutex);
        _readNode = reader;
    }
    setReadNodeErrorChoice();
}

void PrecompNode::setReadNodeErrorChoice() {
    if (const auto choice = knobOf<KnobChoice>(readNode(), "onMissingFrame")) choice->setValue(_knobs.onError->getValue());
}

void PrecompNode::setFirstAndLastFrame() {
    const NodePtr writer = selectedWriter();
    if (const auto first = knobOf<KnobInt>(writer, "firstFrame")) _knobs.first->setValue(first->getValue());
    if (const auto last = knobOf<KnobInt>(writer, "lastFrame")) _knobs.last->setValue(last->getValue());
}

void PrecompNode::mirrorReadNodeMessage() {
    const NodePtr reader = readNode();
    if (!reader) return;
    QString message;
    int type = 0;
    reader->getPersistentMessage(&message, &type, false);
    if (message.isEmpty()) {
        clearPersistentMessage(false);
    } else {
        setPersistentMessage(static_cast<MessageTypeEnum>(type), message.toStdString());
    }
}

void PrecompNode::launchPreRender() {
    const NodePtr writer = selectedWriter();
    auto* output = writer ? dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get()) : nullptr;
    if (!output) {
        Dialogs::errorDialog(tr("Pre-Render").toStdString(), tr("Selected write node does not exist.").toStdString());
        return;
    }

    failRunIfIncomplete();
    disconnect(_preRenderEnd);
    _preRenderEnd = connect(output->getRenderEngine().get(), &RenderEngine::renderFinished, this, &PrecompNode::onPreRenderFinished);
    getApp()->startWritersRendering(false, {{output, _knobs.first->getValue(), _knobs.last->getValue(), 1}});
    // Without a GUI the render has ended by now, and there may be no event loop to say so.
    if (getApp()->isBackground()) onPreRenderFinished();
}

void PrecompNode::onPreRenderFinished() {
    if (!disconnect(_preRenderEnd)) return;
    const NodePtr reader = readNode();
    const KnobIPtr file = knobOf<KnobI>(reader, "filename");
    if (!file) return;

    // The files have changed under the reader.
    reader->removeAllImagesFromCache(true);
    reader->purgeAllInstancesCaches();
    file->evaluateValueChange(0, getApp()->getTimeLine()->currentFrame(), ViewIdx(0), eValueChangedReasonUserEdited);
}

}  // namespace Ombrix
