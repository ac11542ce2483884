#pragma once

// The private state of an effect, for the sources of engine/effect and engine/render.

#include <atomic>

#include "engine/base/threading/TLSHolder.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/state/ActionsCache.h"
#include "engine/effect/state/EffectTLSData.h"
#include "engine/effect/state/GLContextAttachments.h"
#include "engine/effect/state/PluginMemoryList.h"
#include "engine/effect/state/RenderClonePool.h"
#include "engine/node/NodeMetadata.h"
#include "engine/node/state/Guarded.h"
#include "engine/render/RenderClaims.h"

namespace Ombrix {

struct EffectInstance::Implementation {
    Implementation();
    /// The state of a render clone of `owner`.
    explicit Implementation(const EffectInstance& owner);

    /// The main instance of a render clone; null for a main instance.
    const EffectInstanceWPtr renderCloneOwner;

    // Shared with the render clones.
    const std::shared_ptr<TLSHolder<EffectTLSData>> tlsData;
    const std::shared_ptr<ActionsCache> actionsCache;

    // Copied to a render clone when it is made.
    std::atomic<SupportsEnum> supportsRenderScale{eSupportsMaybe};
    Guarded<NodeMetadata> metadata;
    /// Goes up whenever `metadata` takes another value, so that those reading it can tell it moved.
    std::atomic<std::uint64_t> metadataGeneration{0};

    std::atomic<bool> metadataRefreshRunning{false};
    /// The plug-in missed parameter changes, and must catch up before it is next asked for metadata.
    std::atomic<bool> privateDataSyncPending{false};
    std::atomic<bool> duringInteractAction{false};
    /// A reader was given a file whose format the project may adopt once the metadata shows it.
    std::atomic<bool> readerFileChanged{false};
    OverlaySupport* overlaysViewport = nullptr;
    std::vector<KnobIWPtr> overlaySlaveParams;

    RenderClaims renderClaims;
    RenderClonePool renderClones;
    PluginMemoryList pluginMemory;
    GLContextAttachments attachedContexts;
};

/// Counts one action of an effect in the calling thread's recursion level.
class ActionScope {
public:
    enum Nesting { eMayNest, eMustNotNest };

    explicit ActionScope(EffectInstance& effect, Nesting nesting = eMayNest);
    /// Also tells the watchdog which action the thread runs.
    ActionScope(EffectInstance& effect, Nesting nesting, const char* actionName);
    ~ActionScope() { _effect.decrementRecursionLevel(); }
    Q_DISABLE_COPY(ActionScope)

private:
    EffectInstance& _effect;
};

/// Whether the plug-in is of the family that gets neither a channel selector nor cached extra planes.
bool isFurnacePlugin(const std::string& pluginID);

}  // namespace Ombrix
