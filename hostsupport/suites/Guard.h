#pragma once

#include <cxxabi.h>

#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "ofx/Core.h"

/// Marks a function whose handler lets the unwinding of a cancelled thread pass on. That unwinding carries no
/// exception object, so the runtime binds the handler's reference to null, and it leaves the shadow of the frames that
/// it removed as it was, over which the address sanitizer's runtime trips when the handler throws again: both checks
/// are off in the marked function.
#define OFX_HOST_LETS_CANCELLATION_PASS __attribute__((no_sanitize("null", "address")))

/// What every suite function uses to check its arguments and to keep exceptions away from the plug-in.
namespace OFX::Host {

/// Ends a guarded call with a status.
struct Refusal {
    OfxStatus status;
};

/// The status that `body` returns or is refused with; `onException` when it throws anything else. A body that returns
/// nothing answers kOfxStatOK. Only the unwinding of a thread that is cancelled while the host works for the plug-in
/// (waiting for an image, say) passes on: the thread must go on unwinding, or the process ends.
template <class Body>
OFX_HOST_LETS_CANCELLATION_PASS OfxStatus guarded(OfxStatus onException, Body body) {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return kOfxStatOK;
        } else {
            return body();
        }
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const Refusal& refusal) {
        return refusal.status;
    } catch (...) {
        return onException;
    }
}

template <class Body>
OfxStatus guarded(Body body) {
    return guarded(kOfxStatErrBadHandle, body);
}

/// The object behind a handle or an out pointer. Refuses null.
template <class T>
T& required(T* pointer) {
    if (!pointer) throw Refusal{kOfxStatErrBadHandle};
    return *pointer;
}

/// The place for a result, cleared so that it holds nothing after a failure.
template <class T>
T& cleared(T* pointer) {
    return required(pointer) = T{};
}

/// For a result that the plug-in may not want.
template <class T>
void storeIfAsked(T* place, T value) {
    if (place) *place = value;
}

inline const char* requiredText(const char* text) {
    if (!text) throw Refusal{kOfxStatErrValue};
    return text;
}

inline OfxTime requiredTime(OfxTime time, OfxStatus refusal) {
    if (std::isnan(time)) throw Refusal{refusal};
    return time;
}

/// The `Kind` that `handle` is the address of; null for null or for another kind of object. A plug-in may hand in the
/// handle of any object of the API where it meant another (a property set or a clip for an effect, say), so only the
/// object's type information is read until its kind is known. An address that holds no object of the API at all is
/// the plug-in's fault, and cannot be told apart.
template <class Kind>
Kind* ofKind(void* handle) {
    static_assert(std::is_polymorphic_v<Kind>);
    if (!handle) return nullptr;
    auto* object = static_cast<Kind*>(handle);
    void* found = dynamic_cast<void*>(object);
    // The runtime's own test of whether a thrown object matches a handler of `Kind`.
    const auto& kind = static_cast<const abi::__class_type_info&>(typeid(Kind));
    return typeid(*object).__do_upcast(&kind, &found) && found == handle ? object : nullptr;
}

/// The object behind a handle to a `Base`. Refuses one that is of another kind, fails `verifyHandle` or is not a
/// `Derived`.
template <class Base, class Derived = Base>
Derived& verified(void* handle) {
    Base& object = required(ofKind<Base>(handle));
    return required(object.verifyHandle() ? dynamic_cast<Derived*>(&object) : nullptr);
}

}  // namespace OFX::Host
