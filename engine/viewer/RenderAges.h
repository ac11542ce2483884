#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Ombrix {

class AbortableRenderInfo;

/// The ages of a viewer's renders, per texture, through which a newer render supersedes an older one: ages start
/// at 1 and only grow, and a render runs only while no render of the same or a newer age of its texture runs. Any
/// thread.
class RenderAges {
public:
    std::shared_ptr<AbortableRenderInfo> createNewRenderAge(int textureIndex, bool canAbort);
    /// False, and nothing registered, when a render of that age or a newer one is running.
    bool registerOngoingRender(int textureIndex, const std::shared_ptr<AbortableRenderInfo>& render);
    /// Whether a running render of that age was removed.
    bool unregisterOngoingRender(int textureIndex, std::uint64_t age);
    /// Whether the newest running render of the texture has that age.
    bool isLatestRender(int textureIndex, std::uint64_t age) const;
    /// Whether no age has been given to a request of the texture since `age`.
    bool isNewestAge(int textureIndex, std::uint64_t age) const;
    /// Aborts the running renders of both textures, all but the oldest of each with `keepOldest`.
    void abortOngoingRenders(bool keepOldest);
    /// The number of running renders of both textures.
    std::size_t ongoingRendersCount() const;

private:
    mutable std::mutex _mutex;
    std::array<std::uint64_t, 2> _nextAge{1, 1};
    std::array<std::map<std::uint64_t, std::shared_ptr<AbortableRenderInfo>>, 2> _ongoing;
};

}  // namespace Ombrix
