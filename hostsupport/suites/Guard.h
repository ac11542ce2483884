#pragma once

#include <cmath>
#include <type_traits>

#include "ofx/Core.h"

/// What every suite function uses to check its arguments and to keep exceptions away from the plug-in.
namespace OFX::Host {

/// Ends a guarded call with a status.
struct Refusal {
    OfxStatus status;
};

/// The status that `body` returns or is refused with; `onException` when it throws anything else. A body that returns
/// nothing answers kOfxStatOK.
template <class Body>
OfxStatus guarded(OfxStatus onException, Body body) noexcept {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return kOfxStatOK;
        } else {
            return body();
        }
    } catch (const Refusal& refusal) {
        return refusal.status;
    } catch (...) {
        return onException;
    }
}

template <class Body>
OfxStatus guarded(Body body) noexcept {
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

/// The object behind a handle to a `Base`. Refuses one that fails `verifyHandle` or is not a `Derived`.
template <class Base, class Derived = Base>
Derived& verified(void* handle) {
    Base& object = required(static_cast<Base*>(handle));
    return required(object.verifyHandle() ? dynamic_cast<Derived*>(&object) : nullptr);
}

}  // namespace OFX::Host
