#pragma once

#include <mutex>
#include <utility>

namespace Ombrix {

/// A value with a mutex of its own.
template <typename T>
class Guarded {
public:
    T get() const {
        std::lock_guard lock(_mutex);
        return _value;
    }

    /// Returns the previous value, which is thus released outside the lock.
    T exchange(T value) {
        std::lock_guard lock(_mutex);
        return std::exchange(_value, std::move(value));
    }

    /// Run `function(value)` under the lock. It must not call out.
    template <typename Function>
    auto read(Function&& function) const {
        std::lock_guard lock(_mutex);
        return function(_value);
    }
    template <typename Function>
    auto write(Function&& function) {
        std::lock_guard lock(_mutex);
        return function(_value);
    }

    /// For the one thread that writes the value.
    const T& unlocked() const { return _value; }

private:
    mutable std::mutex _mutex;
    T _value{};
};

}  // namespace Ombrix
