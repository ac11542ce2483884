#pragma once

namespace Ombrix {

/// A capability that a plug-in may not have answered for yet.
enum SupportsEnum : int {
    eSupportsMaybe = -1,
    eSupportsNo = 0,
    eSupportsYes = 1,
};

}  // namespace Ombrix
