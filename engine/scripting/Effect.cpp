#include "engine/scripting/Effect.h"

#include <functional>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/NodeEnums.h"
#include "engine/python/Interpreter.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/scripting/ScriptText.h"
#include "engine/scripting/Tracker.h"
#include "engine/scripting/params/BooleanParam.h"
#include "engine/scripting/params/ChoiceParam.h"
#include "engine/scripting/params/ColorParam.h"
#include "engine/scripting/params/ContainerParams.h"
#include "engine/scripting/params/DoubleParams.h"
#include "engine/scripting/params/IntParams.h"
#include "engine/scripting/params/ParametricParam.h"
#include "engine/scripting/params/StringParams.h"

namespace Scripting {

using namespace Ombrix;

namespace {

EffectInstancePtr effectOf(const NodePtr& node) {
    return node ? node->getEffectInstance() : nullptr;
}

/// The wrapper class of a knob type, when a knob is of that type.
template <class K, class Wrapper>
Param* wrapAs(const KnobIPtr& knob) {
    const std::shared_ptr<K> typed = std::dynamic_pointer_cast<K>(knob);
    return typed ? new Wrapper(typed) : nullptr;
}

/// Integers and doubles have a class per dimension count, up to three.
template <class K, class OneD, class TwoD, class ThreeD>
Param* wrapByDimension(const KnobIPtr& knob) {
    const std::shared_ptr<K> typed = std::dynamic_pointer_cast<K>(knob);
    if (!typed) return nullptr;
    switch (typed->getDimension()) {
        case 1:
            return new OneD(typed);
        case 2:
            return new TwoD(typed);
        case 3:
            return new ThreeD(typed);
        default:
            return nullptr;
    }
}

bool isCreatingPythonGroup(const NodePtr& node) {
    const AppInstancePtr app = node->getApp();
    return app && app->isCreatingPythonGroup();
}

/// Scripts may connect inputs whose frame rate or aspect ratio differ from the others'. They may not connect nodes
/// of different groups: the project file names an input within its node's own group, so such a link would not load.
bool isConnectable(const Node& node, const NodePtr& input, int inputNumber) {
    if (node.getGroup() != input->getGroup()) return false;
    switch (node.canConnectInput(input, inputNumber)) {
        case eConnectInputStatusOk:
        case eConnectInputStatusDifferentPixelAspect:
        case eConnectInputStatusDifferentFrameRate:
            return true;
        default:
            return false;
    }
}

}  // namespace

Effect::Effect(const NodePtr& node)
    : UserParamHolder(effectOf(node).get(), std::weak_ptr<const void>(effectOf(node))),
      _node(node),
      _lastName(node ? node->getFullyQualifiedName() : std::string()) {
    if (const auto group = std::dynamic_pointer_cast<NodeGroup>(effectOf(node))) init(group);
}

Effect::~Effect() = default;

NodePtr Effect::getInternalNode() const {
    return _node.lock();
}

NodePtr Effect::liveNode() const {
    NodePtr node = _node.lock();
    if (!node) throw std::runtime_error(ownerGoneMessage());
    const std::string name = node->getFullyQualifiedName();
    const std::lock_guard<std::mutex> locked(_nameLock);
    _lastName = name;
    return node;
}

std::string Effect::ownerGoneMessage() const {
    const std::lock_guard<std::mutex> locked(_nameLock);
    return "The node " + (_lastName.empty() ? std::string() : "\"" + _lastName + "\" ") +
           "of this Effect no longer exists.";
}

bool Effect::isReaderNode() {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect && effect->isReader();
}

bool Effect::isWriterNode() {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect && effect->isWriter();
}

void Effect::destroy(bool autoReconnect) {
    const NodePtr node = liveNode();
    // The node's item in the window goes with it, and only the main thread may take it out of the graph it is drawn in.
    if (node->getNodeGui() && !isMainThread()) {
        throw std::runtime_error("Effect.destroy() takes the node out of the window and can only be called from the "
                                 "main thread.");
    }
    // Deleting a node of the project is an edit to save, as it is from the node graph.
    const AppInstancePtr app = node->isPartOfProject() ? node->getApp() : AppInstancePtr();
    {
        // Renders that still run may need the interpreter to finish.
        const PythonGILReleaser released;
        node->destroyNode(false, autoReconnect);
    }
    if (app) app->triggerAutoSave();
}

int Effect::getMaxInputCount() const {
    return liveNode()->getNInputs();
}

bool Effect::canConnectInput(int inputNumber, const Effect* input) const {
    const NodePtr node = liveNode();
    const NodePtr inputNode = input ? input->getInternalNode() : nullptr;
    return inputNode && isConnectable(*node, inputNode, inputNumber);
}

bool Effect::connectInput(int inputNumber, const Effect* input) {
    const NodePtr node = liveNode();
    // Connecting a node that is gone would look like a refused connection.
    const NodePtr inputNode = input ? input->liveNode() : nullptr;
    return inputNode && isConnectable(*node, inputNode, inputNumber) && node->connectInput(inputNode, inputNumber);
}

void Effect::disconnectInput(int inputNumber) {
    const NodePtr node = liveNode();
    if (inputNumber >= 0 && inputNumber < node->getNInputs()) node->disconnectInput(inputNumber);
}

Effect* Effect::getInput(int inputNumber) const {
    const NodePtr node = liveNode();
    if (inputNumber < 0 || inputNumber >= node->getNInputs()) return nullptr;
    const NodePtr input = node->getRealInput(inputNumber);
    return input ? new Effect(input) : nullptr;
}

Effect* Effect::getInput(const QString& inputLabel) const {
    const NodePtr node = getInternalNode();
    if (!node) return nullptr;
    const std::string label = toUtf8(inputLabel);
    for (int i = 0; i < node->getNInputs(); ++i) {
        if (node->getInputLabel(i) != label) continue;
        const NodePtr input = node->getRealInput(i);
        return input ? new Effect(input) : nullptr;
    }
    return nullptr;
}

QString Effect::getScriptName() const {
    return fromUtf8(liveNode()->getScriptName_mt_safe());
}

bool Effect::setScriptName(const QString& scriptName) {
    const NodePtr node = liveNode();
    try {
        node->setScriptName(toUtf8(scriptName));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

QString Effect::getLabel() const {
    return fromUtf8(liveNode()->getLabel_mt_safe());
}

void Effect::setLabel(const QString& name) {
    liveNode()->setLabel(toUtf8(name));
}

QString Effect::getInputLabel(int inputNumber) {
    const NodePtr node = liveNode();
    try {
        return fromUtf8(node->getInputLabel(inputNumber));
    } catch (const std::exception& error) {
        if (const AppInstancePtr app = node->getApp()) app->appendToScriptEditor(error.what());
    }
    return QString();
}

QString Effect::getPluginID() const {
    return fromUtf8(liveNode()->getPluginID());
}

std::list<Param*> Effect::getParams() const {
    std::list<Param*> params;
    const NodePtr node = liveNode();
    for (const KnobIPtr& knob : node->getKnobs()) {
        if (Param* param = createParamWrapperForKnob(knob)) params.push_back(param);
    }
    return params;
}

Param* Effect::getParam(const QString& name) const {
    const NodePtr node = liveNode();
    std::string scriptName = toUtf8(name);
    for (;;) {
        if (const KnobIPtr knob = node->getKnobByName(scriptName)) return createParamWrapperForKnob(knob);
        // Scripts of Python groups may name menus as older versions did.
        static const std::string kSuffix = "Choice";
        const bool hasSuffix = scriptName.size() >= kSuffix.size() &&
                               scriptName.compare(scriptName.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
        if (!hasSuffix || !isCreatingPythonGroup(node)) return nullptr;
        scriptName.resize(scriptName.size() - kSuffix.size());
    }
}

int Effect::getCurrentTime() const {
    const EffectInstancePtr effect = effectOf(liveNode());
    return effect ? static_cast<int>(effect->getCurrentTime()) : 0;
}

namespace {

/// Runs `change` of a node on the main thread when the window shows the node, whose box and panel belong to that
/// thread. A script's own thread waits for it, and gives the interpreter lock up meanwhile: the change may call
/// Python there. Throws std::runtime_error when the program ends before the change is made.
void onWindowThread(const NodePtr& node, const std::function<void()>& change) {
    if (!node) return;
    if (isMainThread() || !node->getNodeGui()) return change();
    // While the main thread runs Python, such as a script that waits for this thread to end, it serves no events
    // and would never make the change: it is made here, where the interpreter lock keeps the two apart.
    if (Python::isMainThreadRunningPython()) return change();
    const PythonGILReleaser released;
    runOnMainThread(change);
}

/// Sets one of a node's pairs that the project saves (its place, its size): a change leaves changes to save.
void setSavedPair(const NodePtr& node, void (Node::*get)(double*, double*) const, void (Node::*set)(double, double),
                  double first, double second) {
    if (!node) return;
    double oldFirst = 0, oldSecond = 0;
    ((*node).*get)(&oldFirst, &oldSecond);
    ((*node).*set)(first, second);
    double newFirst = 0, newSecond = 0;
    ((*node).*get)(&newFirst, &newSecond);
    if (newFirst == oldFirst && newSecond == oldSecond) return;
    if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
}

}  // namespace

void Effect::setPosition(double x, double y) {
    const NodePtr node = liveNode();
    onWindowThread(node, [&] { setSavedPair(node, &Node::getPosition, &Node::setPosition, x, y); });
}

void Effect::getPosition(double* x, double* y) const {
    liveNode()->getPosition(x, y);
}

void Effect::setSize(double w, double h) {
    const NodePtr node = liveNode();
    onWindowThread(node, [&] { setSavedPair(node, &Node::getSize, &Node::setSize, w, h); });
}

void Effect::getSize(double* w, double* h) const {
    liveNode()->getSize(w, h);
}

void Effect::getColor(double* r, double* g, double* b) const {
    liveNode()->getColor(r, g, b);
}

void Effect::setColor(double r, double g, double b) {
    const NodePtr node = liveNode();
    onWindowThread(node, [&] { node->setColor(r, g, b); });
}

bool Effect::isNodeSelected() const {
    return liveNode()->isUserSelected();
}

void Effect::beginChanges() {
    const NodePtr node = liveNode();
    const EffectInstancePtr effect = effectOf(node);
    if (!effect) return;
    effect->beginChanges();
    node->beginInputEdition();
}

void Effect::endChanges() {
    const NodePtr node = liveNode();
    const EffectInstancePtr effect = effectOf(node);
    if (!effect) return;
    // The input edition closes first: while it is open the node takes its parameters' changes as part of an input
    // change, and would drop the render that they ask for.
    node->endInputEdition(true);
    effect->endChanges(false);
}

PageParam* Effect::getUserPageParam() const {
    const EffectInstancePtr effect = effectOf(liveNode());
    return effect ? new PageParam(effect->getOrCreateUserPageKnob()) : nullptr;
}

RectD Effect::getRegionOfDefinition(double time, int view) const {
    const NodePtr node = getInternalNode();
    const EffectInstancePtr effect = effectOf(node);
    if (!effect || view < 0) return RectD();
    RectD rod;
    const StatusEnum status =
        effect->getRegionOfDefinition_public(node->getHashValue(), time, RenderScale(1.), ViewIdx(view), &rod);
    return status == eStatusOK ? rod : RectD();
}

void Effect::setSubGraphEditable(bool editable) {
    const NodePtr node = getInternalNode();
    if (NodeGroup* group = node ? node->isEffectGroup() : nullptr) group->setSubGraphEditable(editable);
}

bool Effect::addUserPlane(const QString& planeName, const QStringList& channels) {
    const NodePtr node = liveNode();
    if (planeName.isEmpty() || channels.size() < 1 || channels.size() > 4) return false;
    std::vector<std::string> names;
    std::string channelsLabel;
    for (const QString& channel : channels) {
        names.push_back(toUtf8(channel));
        channelsLabel += names.back();
    }
    const std::string plane = toUtf8(planeName);
    return node->addUserComponents(ImagePlaneDesc(plane, plane, channelsLabel, names));
}

std::list<ImageLayer> Effect::getAvailableLayers(int inputNb) const {
    std::list<ImageLayer> layers;
    const NodePtr node = getInternalNode();
    const EffectInstancePtr effect = effectOf(node);
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    if (!effect || !app || !app->getProject() || inputNb < -1 || inputNb >= node->getNInputs()) return layers;
    PlaneList planes;
    effect->getAvailableLayers(app->getTimeLine()->currentFrame(), ViewIdx(0), inputNb, &planes);
    for (const ImagePlaneDesc& plane : planes) layers.emplace_back(plane);
    return layers;
}

RectI Effect::getOutputFormat() const {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect ? effect->getOutputFormat() : RectI();
}

double Effect::getFrameRate() const {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect ? effect->getFrameRate() : 24.;
}

double Effect::getPixelAspectRatio() const {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect ? effect->getAspectRatio(-1) : 1.;
}

ImageBitDepthEnum Effect::getBitDepth() const {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect ? effect->getBitDepth(-1) : eImageBitDepthFloat;
}

ImagePremultiplicationEnum Effect::getPremult() const {
    const EffectInstancePtr effect = effectOf(getInternalNode());
    return effect ? effect->getPremult() : eImagePremultiplicationPremultiplied;
}

void Effect::setPagesOrder(const QStringList& pages) {
    const NodePtr node = getInternalNode();
    if (!node) return;
    std::list<std::string> order;
    for (const QString& page : pages) order.push_back(toUtf8(page));
    node->setPagesOrder(order);
}

Param* Effect::createParamWrapperForKnob(const KnobIPtr& knob) {
    if (!knob) return nullptr;
    using Factory = Param* (*)(const KnobIPtr&);
    static const Factory kFactories[] = {
        wrapByDimension<KnobInt, IntParam, Int2DParam, Int3DParam>,
        wrapByDimension<KnobDouble, DoubleParam, Double2DParam, Double3DParam>,
        wrapAs<KnobBool, BooleanParam>,
        wrapAs<KnobChoice, ChoiceParam>,
        wrapAs<KnobColor, ColorParam>,
        wrapAs<KnobString, StringParam>,
        wrapAs<KnobFile, FileParam>,
        wrapAs<KnobOutputFile, OutputFileParam>,
        wrapAs<KnobPath, PathParam>,
        wrapAs<KnobGroup, GroupParam>,
        wrapAs<KnobPage, PageParam>,
        wrapAs<KnobParametric, ParametricParam>,
        wrapAs<KnobButton, ButtonParam>,
        wrapAs<KnobSeparator, SeparatorParam>,
    };
    for (const Factory factory : kFactories) {
        if (Param* param = factory(knob)) return param;
    }
    return nullptr;
}

Tracker* Effect::getTrackerContext() const {
    const Ombrix::NodePtr node = _node.lock();
    const Ombrix::TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    return context ? new Tracker(context) : nullptr;
}

}  // namespace Scripting
