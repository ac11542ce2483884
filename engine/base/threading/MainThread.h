#pragma once

#include <functional>

namespace Ombrix {

/// Whether the caller is the application object's thread or, while there is no such object, the process's first.
bool isMainThread();

/// Queues `work` for the main thread's event loop and returns at once, on the main thread too.
/// Without an application object the work is dropped.
void postToMainThread(std::function<void()> work);

/// Runs `work` on the main thread and returns when it is done; what it throws is thrown here. On the main thread
/// it is a plain call. Elsewhere the main thread must be processing events, and must not be waiting for the caller.
/// Throws `std::runtime_error` when the application ends before the work has run.
void runOnMainThread(const std::function<void()>& work);

}  // namespace Ombrix
