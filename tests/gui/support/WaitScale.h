#pragma once

namespace Ombrix::Test {

/// How many times longer a wait for a condition may last. Under the thread sanitizer the whole program runs some ten
/// times slower; a wait that ends as soon as its condition holds costs nothing more where the condition comes true.
/// Fixed pauses and the bounds that a test measures stay as they are.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kWaitScale = 5;
#else
inline constexpr int kWaitScale = 1;
#endif

/// `timeoutMs` widened by kWaitScale; a negative one, which waits for ever, stays so.
constexpr int scaledWait(int timeoutMs) {
    return timeoutMs < 0 ? timeoutMs : timeoutMs * kWaitScale;
}

}  // namespace Ombrix::Test
