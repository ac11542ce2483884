#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/render/PixelRegions.h"

namespace Ombrix {

/// Shares out the missing pixels of an effect's cached images between the renders that want them. Any thread.
///
/// Claims are kept here rather than in the images' bitmaps. A bitmap thus only ever says what is rendered: a copy of
/// the image inherits no claim, and a render that ends in any way but commit() leaves no trace.
class RenderClaims {
    struct Entry {
        ImagePtr image;
        PixelRegion region;
    };
    using Entries = std::list<Entry>;

public:
    /// The right, and the duty, to render some pixels, until the end of the scope.
    class Claim {
    public:
        /// Takes the pixels of `window` that are neither rendered nor claimed, in each of `images`.
        Claim(RenderClaims& claims, const std::vector<ImagePtr>& images, const RectI& window);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        /// What was taken in any of the images.
        const PixelRegion& region() const { return _region; }
        /// Whether other renders hold missing pixels of the window.
        bool isWindowShared() const { return _isWindowShared; }
        /// Marks what was taken as rendered.
        void commit();

    private:
        RenderClaims& _claims;
        std::vector<Entries::iterator> _entries;
        PixelRegion _region;
        bool _isWindowShared = false;
    };

    /// Returns when no render holds pixels of `window` in `images`, whether or not they were rendered in the end; or
    /// false as soon as `isAborted` says so. The caller must hold no claim on these images.
    bool waitForOthers(const std::vector<ImagePtr>& images, const RectI& window,
                       const std::function<bool()>& isAborted);

private:
    bool isClaimed(const std::vector<ImagePtr>& images, const RectI& window) const;

    std::mutex _mutex;
    std::condition_variable _released;
    Entries _entries;
};

}  // namespace Ombrix
