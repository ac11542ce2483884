/*
 * Makes, removes and refreshes the user parameters that scripts add to a knob holder. Calls that
 * touch the holder start with lockHolder(), which hands back the holder together with a strong
 * reference to its owner, if it has one. The creates then ask the holder for a knob and, except
 * for pages, pass it through placeOnUserPage(), which puts it on the user page and wraps it.
 * Removal and refresh also go through requireWindowThread(), since they work on widgets. A missing
 * holder gives null, false or no effect, while an owner that is gone raises an exception.
 */
#include "engine/scripting/UserParamHolder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/scripting/Param.h"
#include "engine/scripting/ScriptText.h"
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

/// The widgets of a holder's parameters belong to the window, which only its own thread may make or delete: made from
/// a script's own thread they would belong to no event loop while the window draws them. Refused with the call's name.
void requireWindowThread(const KnobHolder& holder, const char* operation) {
    // Both conditions are needed: a holder without a panel may be changed from any thread, and one
    // with a panel only from the main thread. A refused removeParam reads
    // "UserParamHolder.removeParam() works on the window and ...".
    if (holder.getPanelPointer() && !isMainThread()) {
        throw std::runtime_error(std::string("UserParamHolder.") + operation +
                                 "() works on the window and can only be called from the main thread.");
    }
}

/// Puts a parameter that the holder made on its user page, and wraps it; null when the holder made none.
template <class Wrapper, class K>
Wrapper* placeOnUserPage(KnobHolder& holder, const std::shared_ptr<K>& knob) {
    // The template takes Wrapper from the caller and deduces K from the knob, so the one-, two-
    // and three-dimensional wrappers can share a single knob type.
    if (!knob) return nullptr;
    // The page is asked for only once a knob exists, so a refused create does not leave an empty
    // user page behind.
    holder.getOrCreateUserPageKnob()->addKnob(knob);
    return new Wrapper(knob);
}

}  // namespace

// Starts without holder or owner: creates return null and removeParam() returns false until
// setHolder() supplies a holder.
UserParamHolder::UserParamHolder() = default;

// Without an owner nothing guards the pointer, so whoever passes it must keep the holder alive
// during the calls.
UserParamHolder::UserParamHolder(KnobHolder* holder) : _holder(holder) {}

// The flag is set even if `owner` has already expired; the first call then throws instead of using
// the pointer.
UserParamHolder::UserParamHolder(KnobHolder* holder, const std::weak_ptr<const void>& owner)
    : _holder(holder), _owner(owner), _hasOwner(true) {}

UserParamHolder::~UserParamHolder() = default;

// Replaces the pointer only. An owner given at construction stays in force and still decides
// whether calls go through.
void UserParamHolder::setHolder(KnobHolder* holder) {
    _holder = holder;
}

// Callers keep the result in a local for the whole call, so the shared owner is released only
// after the knob work is done. Taking just the pointer out of a temporary would drop that
// protection at once.
UserParamHolder::LockedHolder UserParamHolder::lockHolder() const {
    // The flag is needed because a weak pointer that was never set and one that has expired both
    // lock to null. The first case must go on with the plain pointer, the second must throw.
    if (!_hasOwner) return {nullptr, _holder};
    std::shared_ptr<const void> owner = _owner.lock();
    if (!owner) throw std::runtime_error(ownerGoneMessage());
    return {std::move(owner), _holder};
}

// Virtual so that a subclass can say which object is gone; lockHolder() calls it at the moment it
// throws.
std::string UserParamHolder::ownerGoneMessage() const {
    return "The holder of these parameters no longer exists.";
}

// The pattern of the creates below: lock, return null without a holder, make the knob, place and
// wrap it. The last argument is the number of dimensions, here 1.
IntParam* UserParamHolder::createIntParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<IntParam>(*locked.holder, locked.holder->createIntKnob(toUtf8(name), toUtf8(label), 1));
}

// Uses the same knob factory as createIntParam(), so the dimension count and the wrapper type must
// be changed together.
Int2DParam* UserParamHolder::createInt2DParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<Int2DParam>(*locked.holder, locked.holder->createIntKnob(toUtf8(name), toUtf8(label), 2));
}

Int3DParam* UserParamHolder::createInt3DParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<Int3DParam>(*locked.holder, locked.holder->createIntKnob(toUtf8(name), toUtf8(label), 3));
}

DoubleParam* UserParamHolder::createDoubleParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<DoubleParam>(*locked.holder,
                                        locked.holder->createDoubleKnob(toUtf8(name), toUtf8(label), 1));
}

Double2DParam* UserParamHolder::createDouble2DParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<Double2DParam>(*locked.holder,
                                          locked.holder->createDoubleKnob(toUtf8(name), toUtf8(label), 2));
}

Double3DParam* UserParamHolder::createDouble3DParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<Double3DParam>(*locked.holder,
                                          locked.holder->createDoubleKnob(toUtf8(name), toUtf8(label), 3));
}

BooleanParam* UserParamHolder::createBooleanParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<BooleanParam>(*locked.holder, locked.holder->createBoolKnob(toUtf8(name), toUtf8(label)));
}

ChoiceParam* UserParamHolder::createChoiceParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<ChoiceParam>(*locked.holder, locked.holder->createChoiceKnob(toUtf8(name), toUtf8(label)));
}

// With useAlpha the knob has 4 dimensions and ColorParam::get() reads a from dimension 3; without
// it the knob has 3 and get() reports a as 1.
ColorParam* UserParamHolder::createColorParam(const QString& name, const QString& label, bool useAlpha) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<ColorParam>(*locked.holder,
                                       locked.holder->createColorKnob(toUtf8(name), toUtf8(label), useAlpha ? 4 : 3));
}

StringParam* UserParamHolder::createStringParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<StringParam>(*locked.holder, locked.holder->createStringKnob(toUtf8(name), toUtf8(label)));
}

FileParam* UserParamHolder::createFileParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<FileParam>(*locked.holder, locked.holder->createFileKnob(toUtf8(name), toUtf8(label)));
}

OutputFileParam* UserParamHolder::createOutputFileParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<OutputFileParam>(*locked.holder,
                                            locked.holder->createOuptutFileKnob(toUtf8(name), toUtf8(label)));
}

PathParam* UserParamHolder::createPathParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<PathParam>(*locked.holder, locked.holder->createPathKnob(toUtf8(name), toUtf8(label)));
}

ButtonParam* UserParamHolder::createButtonParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<ButtonParam>(*locked.holder, locked.holder->createButtonKnob(toUtf8(name), toUtf8(label)));
}

SeparatorParam* UserParamHolder::createSeparatorParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<SeparatorParam>(*locked.holder,
                                           locked.holder->createSeparatorKnob(toUtf8(name), toUtf8(label)));
}

GroupParam* UserParamHolder::createGroupParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    return placeOnUserPage<GroupParam>(*locked.holder, locked.holder->createGroupKnob(toUtf8(name), toUtf8(label)));
}

// Wraps the page directly instead of calling placeOnUserPage(), which would put one page inside
// another. Making a page therefore does not create the user page either.
PageParam* UserParamHolder::createPageParam(const QString& name, const QString& label) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return nullptr;
    const KnobPagePtr page = locked.holder->createPageKnob(toUtf8(name), toUtf8(label));
    return page ? new PageParam(page) : nullptr;
}

// A curve count below 1 returns null before the holder is asked for anything, so 0 leaves no knob
// behind. The lock comes first, so a vanished owner throws whatever the count is.
ParametricParam* UserParamHolder::createParametricParam(const QString& name, const QString& label, int nbCurves) {
    const LockedHolder locked = lockHolder();
    if (!locked.holder || nbCurves < 1) return nullptr;
    return placeOnUserPage<ParametricParam>(*locked.holder,
                                            locked.holder->createParametricKnob(toUtf8(name), toUtf8(label), nbCurves));
}

// The checks run from cheap to specific, and each failure returns false without changing anything.
// The thread check comes after them, so a parameter that cannot be removed gives false on any
// thread rather than an exception.
bool UserParamHolder::removeParam(Param* param) {
    const LockedHolder locked = lockHolder();
    // This shared pointer keeps the knob alive through deleteKnob(), which receives only a raw
    // pointer.
    const KnobIPtr knob = param ? param->getKnob() : nullptr;
    if (!locked.holder || !knob || !knob->isUserKnob()) return false;
    const KnobsVec& knobs = locked.holder->getKnobs();
    // Naming this holder is not enough: a knob that something still references after its removal
    // is no longer in the list, so removing it a second time returns false.
    if (knob->getHolder() != locked.holder || std::find(knobs.begin(), knobs.end(), knob) == knobs.end()) {
        return false;
    }
    requireWindowThread(*locked.holder, "removeParam");
    locked.holder->deleteKnob(knob.get(), true);
    return true;
}

// Changes no parameter itself. A missing holder is ignored, but with a panel present the call
// throws outside the main thread.
void UserParamHolder::refreshUserParamsGUI() {
    const LockedHolder locked = lockHolder();
    if (!locked.holder) return;
    requireWindowThread(*locked.holder, "refreshUserParamsGUI");
    locked.holder->recreateUserKnobs(false);
}

bool UserParamHolder::onKnobValueChanged(KnobI*, ValueChangedReasonEnum, double, ViewSpec, bool) {
    return false;
}

}  // namespace Scripting
