#pragma once

#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/display/DisplayKernels.h"

namespace Ombrix {

/// The values that decide how a viewer shows its inputs.
struct ViewerDisplayValues {
    double gain = 1.;
    double gamma = 1.;
    ViewerColorSpaceEnum lutType = eViewerColorSpaceSRGB;
    bool autoContrast = false;
    std::array<DisplayChannelsEnum, 2> displayChannels{eDisplayChannelsRGB, eDisplayChannelsRGB};
    ImagePlaneDesc layer = ImagePlaneDesc::getRGBAComponents();
    ImagePlaneDesc alphaLayer = ImagePlaneDesc::getRGBAComponents();
    /// The channel of `alphaLayer` shown as alpha.
    std::string alphaChannelName = "A";
    unsigned mipMapLevel = 0;
    bool fullFrameProcessing = false;
    /// The table of `gamma`; null until the first render or gamma change.
    std::shared_ptr<const GammaLookup> gammaLookup;
};

/// The rectangles that a partial update renders again, and where the widget is to look.
struct PartialUpdateValues {
    bool doingPartialUpdates = false;
    /// Canonical.
    std::list<RectD> rects;
    bool recenterViewer = false;
    ViewerPoint viewportCenter;
};

/// The display settings of a viewer, its pause flags and its forced refreshes. Each call takes one lock alone, for
/// one read or update, so any thread may call it.
class ViewerSettings {
public:
    ViewerDisplayValues values() const;
    /// Applies `change` to the values, and tells whether that changed them.
    template <typename Change>
    bool update(Change&& change) {
        const std::lock_guard lock(_mutex);
        return change(_values);
    }
    /// The table of `gamma`: the viewer's own while that is its gamma, built when there is none yet.
    std::shared_ptr<const GammaLookup> gammaLookup(double gamma);

    PartialUpdateValues partialUpdates() const;
    template <typename Change>
    void updatePartialUpdates(Change&& change) {
        const std::lock_guard lock(_mutex);
        change(_partial);
    }

    bool isPaused(int textureIndex) const;
    void setPaused(bool paused, bool allInputs);

    /// Both textures ignore the viewer cache at their next render, and only then.
    void forceFullComputation();
    /// Reads and clears the flag of a texture.
    bool takeForceRender(int textureIndex);

private:
    mutable std::mutex _mutex;
    ViewerDisplayValues _values;
    PartialUpdateValues _partial;

    mutable std::mutex _pausedMutex;
    std::array<bool, 2> _paused{false, false};

    std::mutex _forceRenderMutex;
    std::array<bool, 2> _forceRender{false, false};
};

/// The level of detail that a zoom calls for: 0 from 1 up, else the smallest k with 2^-k at least the zoom.
unsigned mipMapLevelFromZoomFactor(double zoom);

}  // namespace Ombrix
