/*
 * Keeps a parameter's texts, icons, signal handler and per-dimension flags under one mutex, and
 * tells the widgets about changes through that handler. Getters copy a value out while holding the
 * lock, so callers never hold a reference into guarded data. Setters that emit close their locked
 * block first, because notify() fetches the handler through getSignalSlotHandler(), which takes
 * the same non-recursive mutex. Emitting inside the block would deadlock, as would calling another
 * locking method there.
 */
#include "engine/knobs/core/KnobAttributes.h"

#include <utility>

namespace Ombrix {

// A negative count becomes a huge unsigned size when the vector is built, and the vector rejects
// it with std::length_error.
KnobAttributes::KnobAttributes(std::string label, int dimension, bool declaredByPlugin)
    : _dimension(dimension), _declaredByPlugin(declaredByPlugin), _label(std::move(label)), _dimensions(dimension) {}

// Returns an owning copy, so the handler stays alive while notify() emits, even if another thread
// replaces it meanwhile.
KnobSignalSlotHandlerPtr KnobAttributes::getSignalSlotHandler() const {
    const std::lock_guard lock(_attributesMutex);
    return _handler;
}

void KnobAttributes::setSignalSlotHandler(KnobSignalSlotHandlerPtr handler) {
    // The old handler ends up in the argument, and is destroyed once the lock is released.
    const std::lock_guard lock(_attributesMutex);
    _handler.swap(handler);
}

std::string KnobAttributes::getLabel() const {
    const std::lock_guard lock(_attributesMutex);
    return _label;
}

void KnobAttributes::setLabel(const std::string& label) {
    {
        const std::lock_guard lock(_attributesMutex);
        _label = label;
    }
    notify(&KnobSignalSlotHandler::labelChanged);
}

void KnobAttributes::setIconLabel(const std::string& iconFilePath, bool pressed) {
    const std::lock_guard lock(_attributesMutex);
    // The flag is the array index: released is slot 0, pressed is slot 1.
    _iconLabels[pressed] = iconFilePath;
}

std::string KnobAttributes::getIconLabel(bool pressed) const {
    const std::lock_guard lock(_attributesMutex);
    // With only slot 0 set to "a.png", asking for the pressed icon finds slot 1 empty, flips the
    // index to 0 and returns "a.png". If both are empty the result is empty.
    return _iconLabels[_iconLabels[pressed].empty() ? !pressed : pressed];
}

std::string KnobAttributes::getDimensionName(int dimension) const {
    const std::lock_guard lock(_attributesMutex);
    return isValidDimension(dimension) ? _dimensions[dimension].name : std::string();
}

void KnobAttributes::setDimensionName(int dimension, const std::string& name) {
    // The range check needs no lock, since _dimension is const.
    if (!isValidDimension(dimension)) return;
    {
        const std::lock_guard lock(_attributesMutex);
        _dimensions[dimension].name = name;
    }
    notify(&KnobSignalSlotHandler::dimensionNameChanged, dimension);
}

std::string KnobAttributes::getHintToolTip() const {
    const std::lock_guard lock(_attributesMutex);
    return _hintToolTip;
}

void KnobAttributes::setHintToolTip(const std::string& hint) {
    {
        const std::lock_guard lock(_attributesMutex);
        _hintToolTip = hint;
    }
    notify(&KnobSignalSlotHandler::helpChanged);
}

std::string KnobAttributes::getInViewerContextLabel() const {
    const std::lock_guard lock(_attributesMutex);
    return _inViewerContextLabel;
}

void KnobAttributes::setInViewerContextLabel(const QString& label) {
    {
        const std::lock_guard lock(_attributesMutex);
        _inViewerContextLabel = label.toStdString();
    }
    notify(&KnobSignalSlotHandler::inViewerContextLabelChanged);
}

void KnobAttributes::setInViewerContextSecret(bool secret) {
    // The flag is atomic, so it is stored without the mutex.
    _inViewerContextSecret = secret;
    notify(&KnobSignalSlotHandler::viewerContextSecretChanged);
}

bool KnobAttributes::isEnabled(int dimension) const {
    const std::lock_guard lock(_attributesMutex);
    return isValidDimension(dimension) && _dimensions[dimension].enabled;
}

void KnobAttributes::setEnabled(int dimension, bool enabled) {
    if (!isValidDimension(dimension)) return;
    {
        const std::lock_guard lock(_attributesMutex);
        _dimensions[dimension].enabled = enabled;
    }
    // The signal carries no dimension, and it is emitted even when the value was already the same,
    // unlike in setAllDimensionsEnabled().
    notify(&KnobSignalSlotHandler::enabledChanged);
}

bool KnobAttributes::isDisabledByGroup(int dimension) const {
    const std::lock_guard lock(_attributesMutex);
    return isValidDimension(dimension) && _dimensions[dimension].disabledByGroup;
}

void KnobAttributes::setDisabledByGroup(int dimension, bool taken) {
    if (!isValidDimension(dimension)) return;
    const std::lock_guard lock(_attributesMutex);
    // Only records who disabled the dimension: isEnabled() is unaffected and no signal goes out.
    _dimensions[dimension].disabledByGroup = taken;
}

void KnobAttributes::setAllDimensionsEnabled(bool enabled) {
    bool changed = false;
    {
        const std::lock_guard lock(_attributesMutex);
        for (DimensionAttributes& dimension : _dimensions) {
            // std::exchange stores the new state and returns the old one. The |= does not
            // short-circuit, so each dimension is written: enabling {true, false} gives false,
            // then true, and a single signal follows.
            changed |= std::exchange(dimension.enabled, enabled) != enabled;
        }
    }
    if (changed) notify(&KnobSignalSlotHandler::enabledChanged);
}

bool KnobAttributes::isDefaultEnabled(int dimension) const {
    const std::lock_guard lock(_attributesMutex);
    return isValidDimension(dimension) && _dimensions[dimension].defaultEnabled;
}

void KnobAttributes::setDefaultEnabled(int dimension, bool enabled) {
    if (!isValidDimension(dimension)) return;
    {
        const std::lock_guard lock(_attributesMutex);
        _dimensions[dimension].defaultEnabled = enabled;
    }
    setEnabled(dimension, enabled);
}

void KnobAttributes::setDefaultAllDimensionsEnabled(bool enabled) {
    {
        const std::lock_guard lock(_attributesMutex);
        for (DimensionAttributes& dimension : _dimensions) dimension.defaultEnabled = enabled;
    }
    // Emits only if a current state differed; a change of defaults alone is silent.
    setAllDimensionsEnabled(enabled);
}

void KnobAttributes::setIsFrozen(bool frozen) {
    notify(&KnobSignalSlotHandler::frozenChanged, frozen);
}

void KnobAttributes::setDirty(bool dirty) {
    notify(&KnobSignalSlotHandler::dirty, dirty);
}

}  // namespace Ombrix
