#pragma once

#include <cstdint>

#include "libs/tracking/autotrack/Marker.h"
#include "libs/tracking/image/Array3D.h"

namespace autotrack {

/// Where the auto-tracker gets its pixels; the application implements it. Called from several tracking
/// threads at once.
class FrameAccessor {
public:
    enum InputMode { eInputModeSingleChannel = 0 };
    using Key = void*;

    /// A conversion applied to an image before it is handed out. The caller owns it.
    class Transform {
    public:
        virtual ~Transform() = default;
        /// Identifies what the transform does (for caching).
        virtual int64_t Signature() const = 0;
        virtual void Apply(const tracking::Array3D<float>& input, tracking::Array3D<float>* output) const = 0;
    };

    virtual ~FrameAccessor() = default;
    /// Points `*destination` at an image of the frame that covers `region`: element (row r, column c) is the
    /// pixel at x = region->min.x + c, y = region->min.y + r. The image stays valid until ReleaseImage with
    /// the returned key. A null key: the image cannot be delivered.
    virtual Key GetImage(int clip, int frame, InputMode inputMode, int downscale, const Region* region,
                         const Transform* transform, tracking::Array3D<float>** destination) = 0;
    virtual void ReleaseImage(Key key) = 0;
    /// Writes the track's one-channel weights over `region` into `mask`; a null key when the track has none.
    virtual Key GetMaskForTrack(int clip, int frame, int track, const Region* region,
                                tracking::Array3D<float>* mask) = 0;
    /// Accepts a null key.
    virtual void ReleaseMask(Key key) = 0;
    virtual bool GetClipDimensions(int clip, int* width, int* height) = 0;
    virtual int NumClips() = 0;
    virtual int NumFrames(int clip) = 0;
};

/// Turns a colour image (red, green, blue; further channels are ignored, missing ones count as left out) into
/// luminance, leaving out the channels set in a Marker::ChannelBits set and rescaling the rest. With every
/// channel left out the result is not a number, which the region tracker refuses.
class DisableChannelsTransform : public FrameAccessor::Transform {
public:
    explicit DisableChannelsTransform(int disabledChannelBits) : disabledChannelBits_(disabledChannelBits) {}
    int64_t Signature() const override { return disabledChannelBits_; }
    void Apply(const tracking::Array3D<float>& input, tracking::Array3D<float>* output) const override;

private:
    int disabledChannelBits_;
};

}  // namespace autotrack
