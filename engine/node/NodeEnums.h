#pragma once

// The enumerations that a node shares with its effect, its plug-in record and the render pipeline.

#include "engine/base/Enums.h"

namespace Ombrix {

/// How many renders of an effect may run at once.
enum RenderSafetyEnum {
    eRenderSafetyUnsafe,          ///< One in the whole process for this plug-in.
    eRenderSafetyInstanceSafe,    ///< One for each instance.
    eRenderSafetyFullySafe,       ///< Any number.
    eRenderSafetyFullySafeFrame,  ///< Any number, and the host may split one frame over threads.
};

enum PluginOpenGLRenderSupport {
    ePluginOpenGLRenderSupportNone,
    ePluginOpenGLRenderSupportYes,
    ePluginOpenGLRenderSupportNeeded,
};

enum SequentialPreferenceEnum {
    eSequentialPreferenceNotSequential,
    eSequentialPreferenceOnlySequential,
    eSequentialPreferencePreferSequential,
};

enum MessageTypeEnum {
    eMessageTypeInfo,
    eMessageTypeError,
    eMessageTypeWarning,
    eMessageTypeQuestion,
};

/// The verdict of Node::canConnectInput(). Callers decide which of the last three block a connection.
enum ConnectInputStatusEnum {
    eConnectInputStatusOk,
    eConnectInputStatusIndexOutOfRange,
    eConnectInputStatusAlreadyConnected,
    eConnectInputStatusNotConnectable,
    eConnectInputStatusGroupWithoutOutput,
    eConnectInputStatusCycle,
    eConnectInputStatusDifferentPixelAspect,
    eConnectInputStatusDifferentFrameRate,
    eConnectInputStatusMultiResolutionUnsupported,
};

}  // namespace Ombrix
