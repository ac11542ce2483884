/*
 * Lets concurrent renders divide the missing pixels of shared images. A render builds a Claim,
 * renders its region, calls commit() and then lets the claim end, which wakes those in
 * waitForOthers(). A waiter must look at the images again, since a claim can end without a commit.
 */
#include "engine/render/RenderClaims.h"

#include <algorithm>
#include <chrono>

#include "engine/image/Image.h"
#include "engine/render/images/ImageCoverage.h"

namespace Ombrix {

namespace {

constexpr std::chrono::milliseconds kAbortPollInterval(50);

}  // namespace

RenderClaims::Claim::Claim(RenderClaims& claims, const std::vector<ImagePtr>& images, const RectI& window)
    : _claims(claims) {
    Entries taken;
    // Held from reading the bitmap to registering the entries. A claim cannot be released in
    // between, so pixels committed meanwhile are still found in its entry and not taken twice.
    const std::lock_guard lock(claims._mutex);
    for (const ImagePtr& image : images) {
        PixelRegion missing = missingRegion(*image, window);
        if (missing.empty()) continue;
        _isWindowShared |= claims.isClaimed({image}, window);
        for (const Entry& other : claims._entries) {
            if (other.image != image) continue;
            for (const RectI& rect : other.region) subtractRect(missing, rect);
        }
        for (const RectI& rect : missing) addRect(_region, rect);
        _entries.push_back(taken.insert(taken.end(), {image, std::move(missing)}));
    }
    // Splicing keeps the iterators in `_entries` valid, and registers nothing if an earlier step
    // throws.
    claims._entries.splice(claims._entries.end(), taken);
}

RenderClaims::Claim::~Claim() {
    const std::lock_guard lock(_claims._mutex);
    for (const auto entry : _entries) _claims._entries.erase(entry);
    _claims._released.notify_all();
}

void RenderClaims::Claim::commit() {
    // Must run before the destructor, which erases these entries.
    for (const auto entry : _entries) {
        for (const RectI& rect : entry->region) entry->image->markForRendered(rect);
    }
}

bool RenderClaims::waitForOthers(const std::vector<ImagePtr>& images, const RectI& window,
                                 const std::function<bool()>& isAborted) {
    while (!isAborted()) {
        std::unique_lock lock(_mutex);
        // Wakes at least every 50 ms to poll `isAborted`, which is called without the lock.
        if (_released.wait_for(lock, kAbortPollInterval, [&] { return !isClaimed(images, window); })) return true;
    }
    return false;
}

bool RenderClaims::isClaimed(const std::vector<ImagePtr>& images, const RectI& window) const {
    const auto meetsWindow = [&window](const RectI& rect) { return rect.intersects(window); };
    return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& entry) {
        return std::find(images.begin(), images.end(), entry.image) != images.end() &&
               std::any_of(entry.region.begin(), entry.region.end(), meetsWindow);
    });
}

}  // namespace Ombrix
