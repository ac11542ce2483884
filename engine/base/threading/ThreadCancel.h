#pragma once

/// Marks a small function whose handler lets the unwinding of a cancelled thread pass on
/// (`catch (const abi::__forced_unwind&) { throw; }`). The sanitizers misread such a handler twice: that unwinding
/// carries no exception object, so the runtime binds the handler's reference to null; and it leaves the shadow of the
/// frames that it removed as it was, over which the address sanitizer's runtime trips when the handler throws again.
/// Both checks are off in the marked function, and only there.
#define OMBRIX_LETS_CANCELLATION_PASS __attribute__((no_sanitize("null", "address")))
