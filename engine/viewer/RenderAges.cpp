/*
 * Hands out growing ages per texture and keeps the running renders in maps ordered by age, so the
 * last key is the newest. One mutex guards the counters and maps of both textures. A render takes
 * an age first, registers with it later, and is removed by that same age.
 */
#include "engine/viewer/RenderAges.h"

#include "engine/base/threading/AbortableRenderInfo.h"

namespace Ombrix {

std::shared_ptr<AbortableRenderInfo> RenderAges::createNewRenderAge(int textureIndex, bool canAbort) {
    const std::lock_guard lock(_mutex);
    return std::make_shared<AbortableRenderInfo>(canAbort, _nextAge.at(textureIndex)++);
}

bool RenderAges::registerOngoingRender(int textureIndex, const std::shared_ptr<AbortableRenderInfo>& render) {
    const std::lock_guard lock(_mutex);
    auto& ongoing = _ongoing.at(textureIndex);
    // With ages 3 and 5 running, 4 and 5 are refused and 6 is admitted, so a late older render
    // cannot start behind a newer one.
    if (!ongoing.empty() && ongoing.rbegin()->first >= render->getRenderAge()) return false;
    ongoing.emplace(render->getRenderAge(), render);
    return true;
}

bool RenderAges::unregisterOngoingRender(int textureIndex, std::uint64_t age) {
    const std::lock_guard lock(_mutex);
    return _ongoing.at(textureIndex).erase(age) > 0;
}

bool RenderAges::isLatestRender(int textureIndex, std::uint64_t age) const {
    const std::lock_guard lock(_mutex);
    const auto& ongoing = _ongoing.at(textureIndex);
    return !ongoing.empty() && ongoing.rbegin()->first == age;
}

bool RenderAges::isNewestAge(int textureIndex, std::uint64_t age) const {
    const std::lock_guard lock(_mutex);
    // The counter holds the next age to give: once 4 is given it reads 5, so 4 passes and 3 does
    // not.
    return _nextAge.at(textureIndex) == age + 1;
}

void RenderAges::abortOngoingRenders(bool keepOldest) {
    const std::lock_guard lock(_mutex);
    for (const auto& ongoing : _ongoing) {
        for (auto it = ongoing.begin(); it != ongoing.end(); ++it) {
            if (keepOldest && it == ongoing.begin()) continue;
            it->second->setAborted();
        }
    }
}

std::size_t RenderAges::ongoingRendersCount() const {
    const std::lock_guard lock(_mutex);
    return _ongoing[0].size() + _ongoing[1].size();
}

}  // namespace Ombrix
