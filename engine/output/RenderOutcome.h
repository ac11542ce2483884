#pragma once

namespace Ombrix {

enum RenderOutcomeEnum {
    /// Every frame was rendered.
    eRenderOutcomeFinished,
    eRenderOutcomeAborted,
    eRenderOutcomeFailed,
};

constexpr char kRenderFailedMessage[] = "Error caught while rendering";
constexpr char kRenderAbortedMessage[] = "Render aborted";

}  // namespace Ombrix
