// A parameter's life, name, visibility and change reports.

#include "engine/knobs/core/KnobI.h"

#include <QCoreApplication>
#include <algorithm>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/DimensionSet.h"
#include "engine/knobs/core/KnobCurves.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobLinks.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/knobs/core/ListenerRefresh.h"
#include "engine/knobs/expression/ExpressionScope.h"
#include "engine/knobs/expression/KnobExpressions.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/python/ScriptNames.h"
#include "engine/python/Variables.h"

namespace Ombrix {
namespace {

// The number is always added to the base, never to the previous try: with "size" and "size2" taken
// the result is "size3". The parameter itself is left out of the search, so it can keep the name
// it has.
std::string uniqueName(const KnobHolder& holder, const std::string& base, const KnobI* knob) {
    std::string name = base;
    for (int counter = 2; holder.getOtherKnobByName(name, knob); ++counter) name = base + std::to_string(counter);
    return name;
}

/// The path of an attribute of the holder's node that `name` would hide; empty when there is none.
std::string clashingAttribute(const KnobHolder& holder, const std::string& name, bool isCurrentName) {
    const std::optional<ScriptLocation> location = holder.getScriptLocation();
    // Without a place in the script tree there is no attribute to hide, so no clash is reported.
    if (!location || location->nodeName.empty()) return {};
    const std::string path = location->appName + '.' + location->nodePath() + '.' + name;
    if (!Python::isVariableDefined(path)) return {};
    // When a parameter is given the name it already has, the attribute found may be its own. One
    // that has a "curve" attribute is taken as such and is not reported as a clash.
    const bool isOwnAttribute = isCurrentName && Python::isVariableDefined(path + ".curve");
    return isOwnAttribute ? std::string() : path;
}

}  // namespace

// The label serves as script name until setName is called. Curves may be animated when there is no
// holder or when the holder allows it. The signal handler is still missing here; populate sets it.
KnobI::KnobI(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobAttributes(label, dimension, declaredByPlugin),
      _holder(holder),
      _scriptName(label.c_str()),
      _originalName(_scriptName),
      _hasModifications(dimension),
      _curves(std::make_unique<KnobCurves>(dimension, !holder || holder->allowsKnobAnimation())),
      _links(std::make_unique<KnobLinks>(dimension)),
      _expressions(std::make_unique<KnobExpressions>(dimension)) {}

KnobI::~KnobI() {
    // Whoever followed this parameter reads its own curves again.
    Curve::onKeyedChanged();
}

// Must run after construction, once a shared pointer owns the object: shared_from_this throws
// inside a constructor. Dimensions 0 to 3 are named x, y, z and w; a fifth or later one gets no
// name here.
void KnobI::populate() {
    constexpr std::string_view kDimensionNames = "xyzw";
    for (std::size_t i = 0; i < _curves->curves.size(); ++i) {
        const int dimension = static_cast<int>(i);
        if (canAnimate()) _curves->curves[i] = std::make_shared<Curve>(this, dimension);
        if (i < kDimensionNames.size()) setDimensionName(dimension, std::string(1, kDimensionNames[i]));
    }
    // Written directly rather than through setEvaluateOnChange, which would notify through a
    // handler that is only set on the next line.
    if (isContainer()) _evaluateOnChange = false;
    setSignalSlotHandler(std::make_shared<KnobSignalSlotHandler>(shared_from_this()));
}

// Undoes the ties in order: first those that follow this parameter, then its own masters and
// expressions, its alias and its parent, then its children and its place in the holder.
// Expressions that read it are dealt with near the end, and the signal handler goes last.
void KnobI::deleteKnob() {
    // Works on its own vector, because releasing a listener changes the links that the list is
    // drawn from.
    const std::vector<KnobLinks::Listener> listeners = _links->listeners();
    for (const KnobLinks::Listener& listener : listeners) releaseListener(*listener.knob);
    for (int i = 0; i < getDimension(); ++i) {
        unSlave(i, false);
        clearExpression(i, true);
    }
    _links->setAliasMaster(nullptr);
    resetParent();

    if (KnobHolder* holder = getHolder()) {
        if (const auto* container = dynamic_cast<const KnobContainer*>(this)) {
            for (const KnobIPtr& child : container->getChildren()) holder->deleteKnob(child.get(), true);
        }
        holder->onKnobDeleted(this);
    }
    // Expression readers are still listed here, since releaseListener only undoes aliases and
    // masters. The holder has been told of the deletion by now, so the recheck this starts comes
    // after that.
    invalidateReaders();
    setSignalSlotHandler(nullptr);
}

// The same listener can be an alias and be slaved in some dimensions, so both are checked. Only
// dimensions whose master is this parameter are freed, and they keep the value they show; links to
// other masters stay.
void KnobI::releaseListener(KnobI& listener) {
    if (listener.getAliasMaster().get() == this) listener.setKnobAsAliasOfThis(shared_from_this(), false);
    for (int i = 0; i < listener.getDimension(); ++i) {
        if (listener.getMaster(i).second.get() == this) listener.unSlaveKeepingOwnValue(i);
    }
}

// First notes each reading dimension, then marks them all invalid, has the application recheck its
// invalid expressions, and finally reports those that remain invalid. A reader that uses this
// parameter in dimension 1 only gives one pair, so its other dimensions stay untouched. The pairs
// hold shared pointers, which keep the readers alive throughout.
void KnobI::invalidateReaders() {
    std::vector<std::pair<KnobIPtr, int>> readers;
    for (const KnobLinks::Listener& listener : _links->listeners()) {
        for (int i = 0; i < listener.knob->getDimension(); ++i) {
            if (listener.dimensions[i].byExpression) readers.emplace_back(listener.knob, i);
        }
    }
    const std::string message = QCoreApplication::translate("KnobHelper", "%1: parameter does not exist")
                                    .arg(QString::fromStdString(getName()))
                                    .toStdString();
    for (const auto& [reader, dimension] : readers) reader->setExpressionInvalid(dimension, false, message);
    if (KnobHolder* holder = getHolder()) holder->recheckApplicationExpressions();

    for (const auto& [reader, dimension] : readers) {
        // An expression that the recheck found valid again keeps that result and is not reported
        // here.
        if (reader->isExpressionValid(dimension)) continue;
        // The recheck left a traceback, which says less than this.
        reader->setExpressionInvalid(dimension, false, message);
        reader->evaluateValueChange(dimension, reader->getCurrentTime(), ViewSpec(0),
                                    eValueChangedReasonOmbrixInternalEdited);
    }
}

double KnobI::getCurrentTime() const {
    // Inside an expression, "now" is the time it is evaluated for: a curve, a background render or another frame's
    // render asks for frames the time line does not show, and the result is kept for that frame.
    if (const std::optional<double> time = ExpressionScope::time()) return *time;
    const KnobHolder* holder = getHolder();
    // A holder without an application gives 0 straight away; the script owner is asked only when
    // there is no holder.
    if (holder) return holder->hasApplication() ? holder->getCurrentTime() : 0.;
    // A roto item's parameter has no holder of its own: its "now" is that of the node it belongs to, as for its
    // expressions, so that a read without a time (a script's, a linked parameter's) gives the frame shown or rendered.
    const std::shared_ptr<const KnobHolder> seen = _scriptOwner ? _scriptOwner->getScriptHolder() : nullptr;
    return seen && seen->hasApplication() ? seen->getCurrentTime() : 0.;
}

ViewIdx KnobI::getCurrentView() const {
    const KnobHolder* holder = getHolder();
    return holder && holder->hasApplication() ? holder->getCurrentView() : ViewIdx(0);
}

// The name as given is kept in _originalName, while the script name is made fit for Python and
// unique within the holder. Without a holder neither uniqueness nor clashes are checked.
void KnobI::setName(const std::string& name, bool throwExceptions) {
    _originalName = name;
    std::string scriptName = Python::makeNameScriptFriendly(name);
    KnobHolder* holder = getHolder();
    std::string clash;
    if (holder) {
        scriptName = uniqueName(*holder, scriptName, this);
        clash = clashingAttribute(*holder, scriptName, scriptName == _scriptName);
    }
    // Stored before a clash is reported, so the new name stays in place even when this method
    // throws. The clash test above must come first, since it compares with the old name.
    _scriptName = scriptName;
    if (clash.empty()) return;

    const QString message =
        QCoreApplication::translate("KnobHelper", "A Python attribute with the name %1 already exists.")
            .arg(QString::fromStdString(clash));
    if (throwExceptions) throw std::runtime_error(message.toStdString());
    // The holder cannot be null here: a clash is only ever looked for when there is one.
    holder->logKnobError(_scriptName, message);
}

void KnobI::resetParent() {
    // The parent must drop this parameter from its children before the pointer is reset, or it
    // would go on listing it.
    if (const auto parent = std::dynamic_pointer_cast<KnobContainer>(getParentKnob())) parent->removeKnob(this);
    _parentKnob.reset();
}

// Counts the ancestors: a parameter in a group on a page gives 2, the group 1 and the page 0.
int KnobI::determineHierarchySize() const {
    const KnobIPtr parent = getParentKnob();
    return parent ? parent->determineHierarchySize() + 1 : 0;
}

// Climbs to the last ancestor. The result is null for a parameter without a parent, which includes
// a top-level page asked about itself, and also when the topmost ancestor is not a page.
KnobPagePtr KnobI::getTopLevelPage() const {
    KnobIPtr top;
    for (KnobIPtr parent = getParentKnob(); parent; parent = parent->getParentKnob()) top = parent;
    return std::dynamic_pointer_cast<KnobPage>(top);
}

// Before another interface takes over, or none does, the curves of the old one that still hold
// changes are put aside for takeWaitingGuiCurve. Setting the same interface again puts nothing
// aside.
void KnobI::setKnobGuiPointer(const KnobGuiIPtr& gui) {
    const KnobGuiIPtr previous = _curves->gui();
    if (previous && previous != gui) {
        std::vector<CurvePtr> curves;
        for (int d = 0; d < getDimension(); ++d) curves.push_back(previous->getCurve(ViewSpec(0), d));
        holdWaitingGuiCurves(curves);
    }
    _curves->setGui(gui);
}

void KnobI::keepWaitingGuiCurves(const std::weak_ptr<const void>& gui, const std::vector<CurvePtr>& curves) {
    // Curves from an interface that is no longer the current one are ignored.
    if (_curves->isGui(gui)) holdWaitingGuiCurves(curves);
}

CurvePtr KnobI::takeWaitingGuiCurve(int dimension) {
    return isValidDimension(dimension) ? _curves->takeHeldGuiCurve(dimension) : nullptr;
}

void KnobI::holdWaitingGuiCurves(const std::vector<CurvePtr>& curves) {
    // The list may be shorter than the parameter has dimensions, so the loop stops at whichever
    // ends first. Null curves and those without a pending change are passed over.
    for (int d = 0; d < getDimension() && d < int(curves.size()); ++d) {
        if (curves[d] && _curves->states[d].guiCurveChanged) _curves->holdGuiCurve(d, curves[d]);
    }
}

KnobGuiIPtr KnobI::getKnobGuiPointer() const {
    return _curves->gui();
}

bool KnobI::getAllDimensionVisible() const {
    const KnobGuiIPtr gui = getKnobGuiPointer();
    return !gui || gui->getAllDimensionsVisible();
}

// One disabled dimension is enough to hide the overlay. So is a hidden ancestor, a disabled page,
// or the lack of a page.
bool KnobI::shouldDrawOverlayInteract() const {
    for (int i = 0; i < getDimension(); ++i) {
        if (!isEnabled(i)) return false;
    }
    const KnobPagePtr page = getTopLevelPage();
    return !getIsSecretRecursive() && page && page->isEnabled(0);
}

void KnobI::copyAnimationToClipboard() const {
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->copyAnimationToClipboard(-1);
}

void KnobI::setSecret(bool secret) {
    if (_secret.exchange(secret) == secret) return;
    // A hidden parameter ignores time changes, so it catches up when it is shown again.
    const KnobHolder* holder = getHolder();
    // Comes before the notification, so that listeners told of the parameter's return find it at
    // the current frame.
    if (!secret && holder && holder->hasApplication()) onTimeChanged(false, holder->getTimelineFrame());
    notify(&KnobSignalSlotHandler::secretChanged);
}

// The default is stored even when the visibility does not change and setSecret returns early.
void KnobI::setSecretByDefault(bool secret) {
    _defaultSecret = secret;
    setSecret(secret);
}

bool KnobI::getIsSecretRecursive() const {
    const KnobIPtr parent = getParentKnob();
    return getIsSecret() || (parent && parent->getIsSecretRecursive());
}

bool KnobI::hasModifications() const {
    return std::any_of(_hasModifications.begin(), _hasModifications.end(), [](bool modified) { return modified; });
}

bool KnobI::hasModifications(int dimension) const {
    if (!isValidDimension(dimension))
        throw std::invalid_argument("KnobHelper::hasModifications: Dimension out of range");
    return _hasModifications[dimension];
}

// True only when this call changed the flag, so callers can act on real changes alone. An invalid
// dimension gives false here, whereas hasModifications throws for it.
bool KnobI::setHasModifications(int dimension, bool modified) {
    return isValidDimension(dimension) && _hasModifications[dimension].exchange(modified) != modified;
}

// Brings the flags up to date first, which is why it is not const. A parameter with unchanged
// values still counts when its enabled state, a default value or its visibility differs from the
// default.
bool KnobI::hasModificationsForSerialization() {
    computeHasModifications();
    for (int i = 0; i < getDimension(); ++i) {
        if (isEnabled(i) != isDefaultEnabled(i) || hasDefaultValueChanged(i)) return true;
    }
    return hasModifications() || getIsSecret() != getDefaultIsSecret();
}

void KnobI::setEvaluateOnChange(bool evaluate) {
    // A container never evaluates on change, whatever is asked for; listeners are sent this
    // corrected value.
    evaluate = evaluate && !isContainer();
    _evaluateOnChange = evaluate;
    notify(&KnobSignalSlotHandler::evaluateOnChangeChanged, evaluate);
}

void KnobI::beginChanges() {
    if (KnobHolder* holder = getHolder()) holder->beginChanges();
}

void KnobI::endChanges() {
    if (KnobHolder* holder = getHolder()) holder->endChanges();
}

bool KnobI::evaluateValueChange(int dimension, double time, ViewSpec view, ValueChangedReasonEnum reason) {
    return evaluateValueChangeInternal(dimension, time, view, reason, reason);
}

// With a holder, the change goes into the holder's bracket and the result is that of endChanges.
// Without one, the modification flags, the signal, the listeners and the animation level are
// handled here, and the result is always false.
bool KnobI::evaluateValueChangeInternal(int dimension, double time, ViewSpec view, ValueChangedReasonEnum reason,
                                        ValueChangedReasonEnum originalReason) {
    const bool isTimeChange = originalReason == eValueChangedReasonTimeChanged;
    // An expression may read the values and curves of its own parameter.
    for (int i = 0; i < getDimension() && !isTimeChange; ++i) {
        if (hasExpression(i)) clearExpressionsResults(i);
    }
    onInternalValueChanged(dimension, time, view);

    if (KnobHolder* holder = getHolder()) {
        // The internal update above has run by now, but a parameter that does not depend on time
        // goes no further, and the holder hears nothing.
        if (isTimeChange && !evaluatesOnTimeChange()) return false;
        // Holds a shared pointer until the return, so the parameter outlives handlers that may run
        // when the bracket ends.
        const KnobIPtr self = shared_from_this();
        holder->beginChanges();
        holder->appendValueChange(self, dimension, true, time, view, originalReason, reason);
        return holder->endChanges();
    }

    computeHasModifications();
    notify(&KnobSignalSlotHandler::valueChanged, view, dimension, reason);
    // Listeners are refreshed only at the origin of a change, where both reasons are the same;
    // evaluateValueChange passes one reason twice for this. A change passed on with a different
    // reason stops here.
    if (reason == originalReason && !isListenersNotificationBlocked()) {
        refreshListenersAfterValueChange(view, originalReason, dimension);
    }
    checkAnimationLevel(view, dimension);
    return false;
}

void KnobI::refreshListenersAfterValueChange(ViewSpec view, ValueChangedReasonEnum reason, int dimension) {
    ListenerRefresh::run(*this, expandDimension(dimension, getDimension()), view, reason);
}

}  // namespace Ombrix
