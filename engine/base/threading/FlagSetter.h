#pragma once

#include <mutex>

namespace Ombrix {

/// Locks `mutex` unless it is null.
inline std::unique_lock<std::mutex> lockIfGiven(std::mutex* mutex) {
    return mutex ? std::unique_lock(*mutex) : std::unique_lock<std::mutex>();
}

/// Sets a flag for a scope, and negates it at the end: it does not restore the earlier value.
class FlagSetter {
public:
    FlagSetter(bool value, bool* flag, std::mutex* mutex = nullptr) : _flag(flag), _mutex(mutex) {
        const auto lock = lockIfGiven(_mutex);
        *_flag = value;
    }

    ~FlagSetter() {
        const auto lock = lockIfGiven(_mutex);
        *_flag = !*_flag;
    }

    FlagSetter(const FlagSetter&) = delete;
    FlagSetter& operator=(const FlagSetter&) = delete;

private:
    bool* const _flag;
    std::mutex* const _mutex;
};

/// Raises a counter by one for a scope.
class FlagIncrementer {
public:
    explicit FlagIncrementer(int* counter, std::mutex* mutex = nullptr) : _counter(counter), _mutex(mutex) {
        const auto lock = lockIfGiven(_mutex);
        ++*_counter;
    }

    ~FlagIncrementer() {
        const auto lock = lockIfGiven(_mutex);
        --*_counter;
    }

    FlagIncrementer(const FlagIncrementer&) = delete;
    FlagIncrementer& operator=(const FlagIncrementer&) = delete;

private:
    int* const _counter;
    std::mutex* const _mutex;
};

}  // namespace Ombrix
