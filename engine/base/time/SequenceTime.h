#pragma once

namespace Ombrix {

/// A frame number.
using SequenceTime = int;

}  // namespace Ombrix
