#include "gui/knobs/KnobParamCommands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobSnapshot.h"

namespace Ombrix {

namespace {

std::vector<int> dimensionsConcerned(const KnobI& knob, int target) {
    std::vector<int> dimensions;
    for (int i = 0; i < knob.getDimension(); ++i) {
        if (target == -1 || i == target) dimensions.push_back(i);
    }
    return dimensions;
}

/// The dimensions of `knob` among `targets`, or all of them when `targets` is empty.
std::vector<int> dimensionsConcerned(const KnobI& knob, const std::vector<int>& targets) {
    std::vector<int> dimensions;
    for (int i = 0; i < knob.getDimension(); ++i) {
        if (targets.empty() || std::find(targets.begin(), targets.end(), i) != targets.end()) dimensions.push_back(i);
    }
    return dimensions;
}

/// Takes down the time line's marks of the nodes among the holders of `knobs` that are instances of a multi-instance
/// node and show their keys there, and puts them up again once a reset has changed the keys: such an instance's
/// parameters have no widgets to take the marks of the keys that a reset removes, as the widgets of other nodes do.
/// Keys coming back (an undo) mark the time line by themselves.
class InstanceMarksRefresh {
public:
    explicit InstanceMarksRefresh(const std::list<KnobIWPtr>& knobs) {
        for (const KnobIWPtr& weak : knobs) {
            const KnobIPtr knob = weak.lock();
            auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
            const NodePtr node = effect ? effect->getNode() : NodePtr();
            if (!node || !node->getParentMultiInstance() || !node->areKeyframesVisibleOnTimeline()) continue;
            if (std::find(_nodes.begin(), _nodes.end(), node) == _nodes.end()) _nodes.push_back(node);
        }
        for (const NodePtr& node : _nodes) node->hideKeyframesFromTimeline(node == _nodes.back());
    }
    ~InstanceMarksRefresh() {
        for (const NodePtr& node : _nodes) node->showKeyframesOnTimeline(node == _nodes.back());
    }
    InstanceMarksRefresh(const InstanceMarksRefresh&) = delete;
    InstanceMarksRefresh& operator=(const InstanceMarksRefresh&) = delete;

private:
    std::vector<NodePtr> _nodes;
};

}  // namespace

RestoreDefaultsCommand::RestoreDefaultsCommand(bool isNodeReset, const std::list<KnobIPtr>& knobs,
                                               int targetDimension, QUndoCommand* parent)
    : RestoreDefaultsCommand(isNodeReset, knobs,
                             targetDimension == -1 ? std::vector<int>() : std::vector<int>{targetDimension}, parent) {}

RestoreDefaultsCommand::Shown RestoreDefaultsCommand::shownStateOf(const KnobIPtr& knob) {
    Shown shown;
    if (knob) {
        shown.secret = knob->getIsSecret();
        for (int d = 0; d < knob->getDimension(); ++d) shown.enabled.push_back(knob->isEnabled(d));
    }
    return shown;
}

RestoreDefaultsCommand::RestoreDefaultsCommand(bool isNodeReset, const std::list<KnobIPtr>& knobs,
                                               const std::vector<int>& dimensions, QUndoCommand* parent)
    : QUndoCommand(parent), _isNodeReset(isNodeReset), _dimensions(dimensions) {
    for (const KnobIPtr& knob : knobs) {
        _knobs.push_back(knob);
        _copies.push_back(createDetachedCopyOfKnob(knob));
        _shown.push_back(shownStateOf(knob));
        _scopes.emplace_back(knob);
    }
}

RestoreDefaultsCommand::~RestoreDefaultsCommand() = default;

void RestoreDefaultsCommand::redo() {
    const bool again = std::exchange(_resetOnce, true);
    if (std::exchange(_alreadyDone, false)) {
        noteWhatWasLeft();
        setText(tr("Restore default value(s)"));
        return;
    }
    if (again) {
        // Redone after an undo: the parameters hold what the undo gave back and the keys set since, which the reset
        // takes away again and the next undo must give back, so they are what it keeps. So for whether each is
        // hidden or greyed out.
        auto copy = _copies.begin();
        auto shown = _shown.begin();
        for (const KnobIWPtr& weak : _knobs) {
            *copy++ = createDetachedCopyOfKnob(weak.lock());
            *shown++ = shownStateOf(weak.lock());
        }
        for (KnobItemsScope& scope : _scopes) scope.retakeItems();
    }
    for (const KnobItemsScope& scope : _scopes) scope.restore();
    const KnobIPtr first = _knobs.empty() ? KnobIPtr() : _knobs.front().lock();
    KnobHolder* mainHolder = first ? first->getHolder() : nullptr;
    auto* effect = dynamic_cast<EffectInstance*>(mainHolder);
    const AppInstancePtr app = mainHolder ? mainHolder->getApp() : AppInstancePtr();
    const InstanceMarksRefresh marks(_knobs);
    if (mainHolder) mainHolder->beginChanges();

    // The time line's key marks follow the keys through the parameters' widgets, which keep them in step.
    for (const KnobIWPtr& weak : _knobs) {
        const KnobIPtr knob = weak.lock();
        if (!knob) continue;
        KnobHolder* holder = knob->getHolder();
        if (holder) holder->beginChanges();
        for (int dimension : dimensionsConcerned(*knob, _dimensions)) knob->resetToDefaultValue(dimension);
        if (holder) holder->endChanges(true);
    }
    const double time = app ? app->getTimeLine()->currentFrame() : 0.;
    for (const KnobIWPtr& weak : _knobs) {
        const KnobIPtr knob = weak.lock();
        if (knob && knob->getHolder()) {
            knob->getHolder()->onKnobValueChanged_public(knob.get(), eValueChangedReasonRestoreDefault, time,
                                                         ViewSpec(0), true);
        }
    }
    // The one evaluation is the one below, made after the caches are purged.
    if (mainHolder) mainHolder->endChanges(true);
    if (_isNodeReset && effect) effect->purgeCaches();
    if (mainHolder) {
        mainHolder->incrHashAndEvaluate(true, true);
        if (app) app->redrawAllViewers();
    }
    noteWhatWasLeft();
    setText(tr("Restore default value(s)"));
}

void RestoreDefaultsCommand::noteWhatWasLeft() {
    _left.clear();
    _leftShown.clear();
    for (const KnobIWPtr& weak : _knobs) {
        _left.push_back(createDetachedCopyOfKnob(weak.lock()));
        _leftShown.push_back(shownStateOf(weak.lock()));
    }
    for (KnobItemsScope& scope : _scopes) scope.noteWhatWasLeft();
}

void RestoreDefaultsCommand::undo() {
    for (KnobItemsScope& scope : _scopes) {
        scope.restore();
        scope.noteWhatItemsHold();
    }
    const KnobIPtr first = _knobs.empty() ? KnobIPtr() : _knobs.front().lock();
    KnobHolder* mainHolder = first ? first->getHolder() : nullptr;
    const AppInstancePtr app = mainHolder ? mainHolder->getApp() : AppInstancePtr();
    if (mainHolder) mainHolder->beginChanges();
    std::list<KnobIPtr> restored;
    auto copy = _copies.begin();
    auto shown = _shown.begin();
    auto left = _left.begin();
    auto leftShown = _leftShown.begin();
    for (const KnobIWPtr& weak : _knobs) {
        const KnobIPtr knob = weak.lock();
        const KnobIPtr saved = *copy++;
        const Shown& before = *shown++;
        const KnobIPtr leftByReset = left != _left.end() ? *left++ : KnobIPtr();
        const Shown* shownByReset = leftShown != _leftShown.end() ? &*leftShown++ : nullptr;
        if (!knob || !saved) continue;
        // Only what the reset changed comes back: another dimension keeps what was set on it since, and a key set
        // since on a dimension reset stays beside the keys that the reset removed.
        if (_dimensions.empty()) {
            giveBackKeepingKeysSince(knob, saved, leftByReset, -1);
        } else {
            for (const int dimension : dimensionsConcerned(*knob, _dimensions))
                giveBackKeepingKeysSince(knob, saved, leftByReset, dimension);
        }
        // The reset showed what the node had hidden and enabled what it had disabled: both come back as they were,
        // on the dimensions it reset, unless hidden or greyed out since (another dimension keeps what was set on it
        // since as well).
        if (!shownByReset || knob->getIsSecret() == shownByReset->secret) knob->setSecret(before.secret);
        for (const int d : dimensionsConcerned(*knob, _dimensions)) {
            if (d >= static_cast<int>(before.enabled.size())) continue;
            const bool changedSince = shownByReset && d < static_cast<int>(shownByReset->enabled.size()) &&
                                      knob->isEnabled(d) != shownByReset->enabled[d];
            if (!changedSince) knob->setEnabled(d, before.enabled[d]);
        }
        restored.push_back(knob);
    }
    // Each item gets back what its own parameter held, rather than the one value that the parameter showed for all.
    for (const KnobItemsScope& scope : _scopes) {
        if (_dimensions.empty()) scope.restoreItems(-1);
        for (const int dimension : _dimensions) scope.restoreItems(dimension);
    }
    // The copies tell only the widgets: the holders hear of the values coming back, as they heard of the reset (a
    // reader opens its file again, a plug-in shows the parameters that its choice shows).
    const double time = app ? app->getTimeLine()->currentFrame() : 0.;
    for (const KnobIPtr& knob : restored) {
        if (KnobHolder* holder = knob->getHolder()) {
            holder->onKnobValueChanged_public(knob.get(), eValueChangedReasonUserEdited, time, ViewSpec(0), true);
        }
    }
    if (mainHolder) mainHolder->endChanges(true);
    if (mainHolder) {
        mainHolder->incrHashAndEvaluate(true, true);
        if (app) app->redrawAllViewers();
    }
    setText(tr("Restore default value(s)"));
}

SetExpressionCommand::SetExpressionCommand(const KnobIPtr& knob, bool hasReturnVariable, int dimension,
                                           const std::string& expression, QUndoCommand* parent)
    : QUndoCommand(parent),
      _knob(knob),
      _scope(knob),
      _newExpression(expression),
      _hasReturnVariable(hasReturnVariable),
      _dimension(dimension) {
    for (int i = 0; knob && i < knob->getDimension(); ++i) {
        _oldExpressions.push_back(knob->getExpression(i));
        _oldHasReturnVariable.push_back(knob->isExpressionUsingRetVariable(i));
    }
}

SetExpressionCommand::~SetExpressionCommand() = default;

bool SetExpressionCommand::setOne(KnobI& knob, int dimension, const std::string& expression,
                                  bool hasReturnVariable) {
    try {
        knob.setExpressionInternal(dimension, expression, hasReturnVariable, true, false);
        return true;
    } catch (const std::exception&) {
        Dialogs::errorDialog(tr("Expression").toStdString(), tr("The expression is invalid.").toStdString());
        return false;
    }
}

void SetExpressionCommand::evaluate(KnobI& knob) const {
    // An expression hides its dimension's keys, and clearing it shows them again. The change below is reported for
    // one dimension: every dimension that took or lost an expression learns what drives it now, or the next value
    // typed into it would go under its keys rather than key its frame.
    knob.checkAnimationLevel(ViewSpec(0), _dimension);
    knob.evaluateValueChange(_dimension == -1 ? 0 : _dimension, knob.getCurrentTime(), ViewSpec(0),
                             eValueChangedReasonOmbrixGuiEdited);
    // Reported for the first dimension, the change reaches what follows that one and what follows a dimension with an
    // expression; what follows a dimension whose expression went is brought up to date here.
    if (_dimension == -1) knob.refreshListenersAfterValueChange(ViewSpec(0), eValueChangedReasonOmbrixGuiEdited, -1);
}

void SetExpressionCommand::redo() {
    _scope.restore();
    const KnobIPtr knob = _knob.lock();
    if (!knob) return;
    // Redone after an undo: the shapes hold what the undo gave back and the keys set since, which the next undo
    // gives back; so does the parameter, whose expression a script may have set meanwhile.
    if (std::exchange(_redoneOnce, true)) {
        _scope.retakeItems();
        for (const int dimension : dimensionsConcerned(*knob, _dimension)) {
            if (dimension >= static_cast<int>(_oldExpressions.size())) break;
            _oldExpressions[dimension] = knob->getExpression(dimension);
            _oldHasReturnVariable[dimension] = knob->isExpressionUsingRetVariable(dimension);
        }
    }
    // A shape parameter hands its whole state to every selected shape, keys included, whenever it changes: each
    // shape's own state is noted first and given back once the parameter is done, and each shape then takes the
    // expression on its own parameter, over its own keys.
    std::vector<std::pair<KnobIPtr, KnobIPtr>> items;
    for (const KnobIPtr& own : _scope.itemParameters()) items.emplace_back(own, createDetachedCopyOfKnob(own));
    bool set = true;
    for (int dimension : dimensionsConcerned(*knob, _dimension)) {
        if (!setOne(*knob, dimension, _newExpression, _hasReturnVariable)) {
            set = false;
            break;
        }
    }
    evaluate(*knob);
    for (const auto& [own, before] : items) {
        if (!before) continue;
        const int dimension = _dimension >= own->getDimension() ? -1 : _dimension;
        own->cloneAndUpdateGui(before.get(), dimension, dimension);
        if (!set) continue;
        for (int d : dimensionsConcerned(*own, dimension)) {
            try {
                own->setExpressionInternal(d, _newExpression, _hasReturnVariable, true, false);
            } catch (const std::exception&) {
                // Refused for this shape only: it keeps what it had, as the parameter told the user nothing of it.
            }
        }
    }
    _scope.noteWhatWasLeft();
    setText(tr("Set expression"));
}

void SetExpressionCommand::undo() {
    _scope.restore();
    const KnobIPtr knob = _knob.lock();
    if (!knob) return;
    // A key set on a shape under the expression since stays beside what comes back.
    _scope.noteWhatItemsHold();
    // Only the dimensions the expression was set on get their former one back: another dimension keeps an
    // expression set on it since.
    for (const int dimension : dimensionsConcerned(*knob, _dimension)) {
        if (dimension >= static_cast<int>(_oldExpressions.size())) break;
        if (!setOne(*knob, dimension, _oldExpressions[dimension], _oldHasReturnVariable[dimension])) break;
    }
    evaluate(*knob);
    _scope.restoreItems(_dimension);
    setText(tr("Set expression"));
}

}  // namespace Ombrix
