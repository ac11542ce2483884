#pragma once

/// The tables of functions that plug-ins call. Each look-up answers null for a version that is not served.
namespace OFX::Host {

namespace Property {
const void* GetSuite(int version);
}
namespace Memory {
const void* GetSuite(int version);
}
namespace Param {
const void* GetSuite(int version);
}
namespace ParametricParam {
const void* GetSuite(int version);
}
namespace Interact {
const void* GetSuite(int version);
}
namespace Progress {
const void* GetSuite(int version);
}
namespace TimeLine {
const void* GetSuite(int version);
}
namespace ImageEffect {
const void* GetSuite(int version);
const void* GetOpenGLRenderSuite(int version);
const void* GetStereoscopicSuite(int version);
const void* GetPlaneSuite(int version);
const void* GetMessageSuite(int version);
const void* GetDialogSuite(int version);
const void* GetMultiThreadSuite(int version);
}  // namespace ImageEffect

}  // namespace OFX::Host
