/*
 * Gives scripts access to an engine parameter they do not own. A call typically turns the weak
 * reference into a strong one with liveKnob(), which throws if the parameter is gone, then checks
 * its dimensions and forwards to the knob. The strong reference lasts for the call, so the knob
 * cannot be destroyed halfway. To name a lost parameter, the handle copies its name at
 * construction and keeps a small record of the node's name, refreshed by rename signals until the
 * handle is destroyed. AnimatedParam adds keyframes and expressions on the same pattern.
 */
#include "engine/scripting/Param.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobContainer.h"
#include "engine/node/Node.h"
#include "engine/scripting/ScriptText.h"
#include "engine/serialization/KnobSerialization.h"

namespace Scripting {

using namespace Ombrix;

/// The name of the node that holds the parameter, as the node is called now. The renames of the node and of the
/// groups around it write it on the thread that renames; the handle reads it on the thread that runs Python.
struct ParamNodeName {
    // Guards `name` alone: `node` is set before any signal is connected. Mutable because current()
    // is const.
    mutable std::mutex lock;
    std::string name;
    NodeWPtr node;
    std::vector<QMetaObject::Connection> renames;

    // A live node is asked directly, without the lock. The stored name answers only when the node
    // is gone.
    std::string current() const {
        if (const NodePtr live = node.lock()) return live->getFullyQualifiedName();
        const std::lock_guard<std::mutex> locked(lock);
        return name;
    }
};

namespace {

/// The node whose name comes before `node`'s in its fully qualified name: its multi-instance parent, or the group
/// node that holds it; null at the top level.
NodePtr qualifierOf(const Node& node) {
    // The multi-instance parent is tried first because it, not the enclosing group, is the
    // qualifier of such a child.
    if (NodePtr parent = node.getParentMultiInstance()) return parent;
    const auto group = std::dynamic_pointer_cast<NodeGroup>(node.getGroup());
    // The cast gives null when the collection is not a group node's, which ends the walk in
    // nodeNameOf().
    return group ? group->getNode() : nullptr;
}

// Builds the name record and subscribes it to renames. Null when the holder is not an effect, as
// for a project setting; the error then names the parameter alone.
std::shared_ptr<ParamNodeName> nodeNameOf(const KnobIPtr& knob) {
    const auto* effect = knob ? dynamic_cast<const EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : nullptr;
    if (!node) return nullptr;
    auto named = std::make_shared<ParamNodeName>();
    // Stored at once, so that a node deleted without ever being renamed still has a name to
    // report.
    named->name = node->getFullyQualifiedName();
    named->node = node;
    // A node renamed, or inside a group renamed, and then deleted is named by its last name: once it is gone it can
    // no longer be asked.
    const std::weak_ptr<ParamNodeName> cell = named;
    // The slot lives in the node's connection, so it holds the node and the record weakly: it
    // prolongs the life of neither.
    const NodeWPtr weakNode = node;
    // Connected without a receiver object, so it runs directly on the thread that emits the
    // signal; this is why the name needs a lock.
    const auto rename = [cell, weakNode](const QString&) {
        // Locked for the whole slot: a handle destroyed on another thread meanwhile cannot take
        // the record away under it.
        const std::shared_ptr<ParamNodeName> target = cell.lock();
        const NodePtr renamed = weakNode.lock();
        if (!target || !renamed) return;
        // The full name is asked again because the signal may come from an enclosing group. It is
        // fetched before locking, so the mutex is not held during the call into the node.
        const std::string name = renamed->getFullyQualifiedName();
        const std::lock_guard<std::mutex> locked(target->lock);
        target->name = name;
    };
    // Subscribes to the node and to each qualifier above it. For Group1.Blur1, renaming Group1
    // changes the full name although Blur1 itself is not renamed, so listening to Blur1 alone
    // would leave an outdated name.
    for (NodePtr link = node; link; link = qualifierOf(*link)) {
        named->renames.push_back(QObject::connect(link.get(), &Node::scriptNameChanged, rename));
    }
    return named;
}

}  // namespace

// The name is copied now because a destroyed knob cannot be asked. A null knob is accepted here,
// and liveKnob() then throws at the first use.
Param::Param(const KnobIPtr& knob)
    : _knob(knob), _name(knob ? knob->getName() : std::string()), _nodeName(nodeNameOf(knob)) {}

// Without this, each handle a script drops would leave its slots connected for as long as the
// nodes live.
Param::~Param() {
    if (!_nodeName) return;
    for (const QMetaObject::Connection& renames : _nodeName->renames) QObject::disconnect(renames);
}

KnobIPtr Param::getKnob() const {
    return _knob.lock();
}

// Gives, for example: The parameter "size" of the node "Blur1" no longer exists. The node part is
// left out when no name is known.
void Param::throwGone() const {
    std::string message = "The parameter \"" + _name + "\" ";
    const std::string nodeName = _nodeName ? _nodeName->current() : std::string();
    if (!nodeName.empty()) message += "of the node \"" + nodeName + "\" ";
    throw std::runtime_error(message + "no longer exists.");
}

// Each call allocates a new handle, so two calls give different pointers for the same parent.
Param* Param::getParent() const {
    const KnobIPtr knob = liveKnob();
    const KnobIPtr parent = knob->getParentKnob();
    return parent ? new Param(parent) : nullptr;
}

int Param::getNumDimensions() const {
    const KnobIPtr knob = liveKnob();
    return knob->getDimension();
}

QString Param::getScriptName() const {
    const KnobIPtr knob = liveKnob();
    return fromUtf8(knob->getName());
}

QString Param::getLabel() const {
    const KnobIPtr knob = liveKnob();
    return fromUtf8(knob->getLabel());
}

QString Param::getTypeName() const {
    const KnobIPtr knob = liveKnob();
    return fromUtf8(knob->typeName());
}

QString Param::getHelp() const {
    const KnobIPtr knob = liveKnob();
    return fromUtf8(knob->getHintToolTip());
}

// On a parameter that is not a user one this does nothing and raises no error, as do the other
// setters limited to user parameters.
void Param::setHelp(const QString& help) {
    const KnobIPtr knob = liveKnob();
    if (knob->isUserKnob()) knob->setHintToolTip(toUtf8(help));
}

bool Param::getIsVisible() const {
    const KnobIPtr knob = liveKnob();
    return !knob->getIsSecret();
}

void Param::setVisible(bool visible) {
    liveKnob()->setSecret(!visible);
}

void Param::setVisibleByDefault(bool visible) {
    liveKnob()->setSecretByDefault(!visible);
}

bool Param::getIsEnabled(int dimension) const {
    const KnobIPtr knob = liveKnob();
    // The range test comes first, so isEnabled() is not asked about a dimension that does not
    // exist; such a dimension reads as disabled.
    return knob->isValidDimension(dimension) && knob->isEnabled(dimension);
}

void Param::setEnabled(bool enabled, int dimension) {
    const KnobIPtr knob = liveKnob();
    if (knob->isValidDimension(dimension)) knob->setEnabled(dimension, enabled);
}

void Param::setEnabledByDefault(bool enabled) {
    liveKnob()->setDefaultAllDimensionsEnabled(enabled);
}

bool Param::getIsPersistent() const {
    const KnobIPtr knob = liveKnob();
    return knob->getIsPersistent();
}

void Param::setPersistent(bool persistent) {
    const KnobIPtr knob = liveKnob();
    if (knob->isUserKnob()) knob->setIsPersistent(persistent);
}

bool Param::getEvaluateOnChange() const {
    const KnobIPtr knob = liveKnob();
    return knob->getEvaluateOnChange();
}

void Param::setEvaluateOnChange(bool eval) {
    const KnobIPtr knob = liveKnob();
    if (knob->isUserKnob()) knob->setEvaluateOnChange(eval);
}

bool Param::getCanAnimate() const {
    const KnobIPtr knob = liveKnob();
    return knob->canAnimate();
}

bool Param::getIsAnimationEnabled() const {
    const KnobIPtr knob = liveKnob();
    return knob->isAnimationEnabled();
}

void Param::setAnimationEnabled(bool enabled) {
    const KnobIPtr knob = liveKnob();
    if (knob->isUserKnob()) knob->setAnimationEnabled(enabled);
}

// Reads this parameter's own flag, which places the next sibling. setAddNewLine() writes the
// previous sibling's flag, so this does not read back what that call set.
bool Param::getAddNewLine() const {
    const KnobIPtr knob = liveKnob();
    return knob->isNewLineActivated();
}

// With children A, B and C, B.setAddNewLine(false) clears the flag of A, which puts B on A's line.
void Param::setAddNewLine(bool a) {
    const KnobIPtr knob = liveKnob();
    if (!knob->isUserKnob()) return;
    const auto parent = std::dynamic_pointer_cast<KnobContainer>(knob->getParentKnob());
    if (!parent) return;
    const KnobsVec siblings = parent->getChildren();
    const auto found = std::find(siblings.begin(), siblings.end(), knob);
    // The first child has no predecessor, and stepping back from begin() would leave the vector.
    if (found == siblings.end() || found == siblings.begin()) return;
    (*(found - 1))->setAddNewLine(a);
}

// This parameter is checked first, then `other`; a handle whose parameter is gone throws with its
// own name, while a null `other` gives false.
bool Param::copy(Param* other, int dimension) {
    const KnobIPtr knob = liveKnob();
    const KnobIPtr source = other ? other->liveKnob() : nullptr;
    if (!source) return false;
    if (!knob->isTypeCompatible(source)) return false;
    // -1 stands for all dimensions and skips the range test. Any other value must exist on both
    // sides: dimension 2 of a three-dimensional parameter cannot be copied from a two-dimensional
    // one.
    if (dimension != -1 && (!knob->isValidDimension(dimension) || !source->isValidDimension(dimension))) return false;
    knob->cloneAndUpdateGui(source.get(), dimension, -1);
    return true;
}

// This parameter is the follower and `other` the leader, the reverse of setAsAlias(). The checks
// run before the knob is touched, so a refusal by them leaves existing links alone.
bool Param::slaveTo(Param* other, int thisDimension, int otherDimension) {
    const KnobIPtr knob = liveKnob();
    const KnobIPtr leader = other ? other->liveKnob() : nullptr;
    if (!leader) return false;
    if (!KnobI::areTypesCompatibleForSlave(knob.get(), leader.get())) return false;
    if (!knob->isValidDimension(thisDimension) || !leader->isValidDimension(otherDimension)) return false;
    // The project file names a master by its node and would drop the link at the next load, so such a link is
    // refused as the panel refuses it: with the answer False that every other refusal gives.
    if (!isLinkToKnobSaved(*leader) || !areLinksOfKnobSaved(*knob)) return false;
    // The knob has the last word: links refused for its own reasons also come back as false.
    return knob->slaveTo(thisDimension, leader, otherDimension, false);
}

void Param::unslave(int dimension) {
    const KnobIPtr knob = liveKnob();
    if (knob->isValidDimension(dimension)) knob->unSlaveKeepingOwnValue(dimension);
}

double Param::random(double min, double max) const {
    const KnobIPtr knob = liveKnob();
    return knob->random(min, max);
}

double Param::random(double min, double max, double time, unsigned int seed) const {
    const KnobIPtr knob = liveKnob();
    return knob->random(min, max, time, seed);
}

int Param::randomInt(int min, int max) {
    const KnobIPtr knob = liveKnob();
    return knob->randomInt(min, max);
}

int Param::randomInt(int min, int max, double time, unsigned int seed) {
    const KnobIPtr knob = liveKnob();
    return knob->randomInt(min, max, time, seed);
}

double Param::curve(double time, int dimension) const {
    const KnobIPtr knob = liveKnob();
    // 0 is also a possible curve value, so a caller that must tell them apart compares with
    // getNumDimensions() first.
    if (!knob->isValidDimension(dimension)) return 0.;
    return knob->getRawCurveValueAt(time, ViewSpec::current(), dimension);
}

// `other` follows this parameter: after a.setAsAlias(b), b takes its values from a, whereas
// a.slaveTo(b, 0, 0) makes a follow b. The saved-link tests below therefore take this knob as the
// leader.
bool Param::setAsAlias(Param* other) {
    if (!other) return false;
    const KnobIPtr knob = liveKnob();
    const KnobIPtr follower = other->liveKnob();
    if (!follower) return false;
    // Type names must match exactly and the dimension counts must agree, since every dimension is
    // linked to its counterpart.
    if (knob->typeName() != follower->typeName() || knob->getDimension() != follower->getDimension()) return false;
    // The follower's links to this parameter would be gone after a load, as those of slaveTo().
    if (!isLinkToKnobSaved(*knob) || !areLinksOfKnobSaved(*follower)) return false;
    return follower->setKnobAsAliasOfThis(knob, true);
}

void Param::setIconFilePath(const QString& icon) {
    liveKnob()->setIconLabel(toUtf8(icon), false);
}

// The parameter being read records its reader. When dimension 1 of B has an expression reading
// dimension 0 of A, the call is A._addAsDependencyOf(1, B, 0), and B becomes a listener of A.
void Param::_addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    const KnobIPtr knob = liveKnob();
    const KnobIPtr reader = param ? param->liveKnob() : nullptr;
    if (!reader) return;
    if (!reader->isValidDimension(fromExprDimension)) return;
    // -1 and 0 pass without a range test; other values must be dimensions of this parameter.
    if (thisDimension != -1 && thisDimension != 0 && !knob->isValidDimension(thisDimension)) return;
    // A parameter listening to itself would be told to refresh by its own change.
    if (knob == reader) return;
    knob->addListener(true, fromExprDimension, thisDimension, reader);
}

AnimatedParam::AnimatedParam(const KnobIPtr& knob) : Param(knob) {}

AnimatedParam::~AnimatedParam() = default;

bool AnimatedParam::getIsAnimated(int dimension) const {
    const KnobIPtr knob = liveKnob();
    return knob->isValidDimension(dimension) && knob->isAnimated(dimension, ViewSpec::current());
}

// Counts the current view only, whereas deleteValueAtTime() and removeAnimation() act on all
// views.
int AnimatedParam::getNumKeys(int dimension) const {
    const KnobIPtr knob = liveKnob();
    if (!knob->isValidDimension(dimension)) return 0;
    return knob->getKeyFramesCount(ViewSpec::current(), dimension);
}

int AnimatedParam::getKeyIndex(double time, int dimension) const {
    const KnobIPtr knob = liveKnob();
    // Gives the same -1 as a time without a keyframe, so callers need one test for both.
    if (!knob->isValidDimension(dimension)) return -1;
    return knob->getKeyFrameIndex(ViewSpec::current(), dimension, time);
}

// For a dimension out of range, `*time` is left as it was; read it only after a true result.
bool AnimatedParam::getKeyTime(int index, int dimension, double* time) const {
    const KnobIPtr knob = liveKnob();
    if (!knob->isValidDimension(dimension)) return false;
    return knob->getKeyFrameTime(ViewSpec::current(), index, dimension, time);
}

void AnimatedParam::deleteValueAtTime(double time, int dimension) {
    const KnobIPtr knob = liveKnob();
    if (knob->isValidDimension(dimension)) {
        knob->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), dimension, false);
    }
}

void AnimatedParam::removeAnimation(int dimension) {
    const KnobIPtr knob = liveKnob();
    if (knob->isValidDimension(dimension)) knob->removeAnimation(ViewSpec::all(), dimension);
}

double AnimatedParam::getDerivativeAtTime(double time, int dimension) const {
    const KnobIPtr knob = liveKnob();
    if (!knob->isValidDimension(dimension)) return 0.;
    return knob->getDerivativeAtTime(time, ViewSpec::current(), dimension);
}

double AnimatedParam::getIntegrateFromTimeToTime(double time1, double time2, int dimension) const {
    const KnobIPtr knob = liveKnob();
    if (!knob->isValidDimension(dimension)) return 0.;
    return knob->getIntegrateFromTimeToTime(time1, time2, ViewSpec::current(), dimension);
}

int AnimatedParam::getCurrentTime() const {
    const KnobIPtr knob = liveKnob();
    // The cast drops the fraction: 12.9 gives 12 and -0.5 gives 0.
    return static_cast<int>(knob->getCurrentTime());
}

bool AnimatedParam::setInterpolationAtTime(double time, KeyframeTypeEnum type, int dimension) {
    const KnobIPtr knob = liveKnob();
    if (!knob->canAnimate() || !knob->isValidDimension(dimension)) return false;
    // Receives the changed keyframe for the engine call; only the success flag goes back to the
    // script.
    KeyFrame newKey;
    return knob->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::current(), dimension, time, type,
                                        &newKey);
}

// The handle is resolved outside the try block, so a lost parameter still throws, while any
// exception from setting the expression becomes false.
bool AnimatedParam::setExpression(const QString& expr, bool hasRetVariable, int dimension) {
    const KnobIPtr knob = liveKnob();
    try {
        knob->setExpression(dimension, toUtf8(expr), hasRetVariable, true);
    } catch (...) {
        return false;
    }
    return true;
}

// An empty string means either no expression or a dimension out of range.
QString AnimatedParam::getExpression(int dimension, bool* hasRetVariable) const {
    const KnobIPtr knob = liveKnob();
    if (!knob->isValidDimension(dimension)) return QString();
    *hasRetVariable = knob->isExpressionUsingRetVariable(dimension);
    return fromUtf8(knob->getExpression(dimension));
}

}  // namespace Scripting
