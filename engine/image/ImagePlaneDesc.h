#pragma once

#include <string>
#include <vector>

#include "engine/base/ChoiceOption.h"

namespace Ombrix {

/// One plane (layer) of an image and its channels, in memory order.
class ImagePlaneDesc {
public:
    /// The None plane, which has no channel.
    ImagePlaneDesc();

    /// An empty plane label becomes the ID, an empty channels label the channel names joined.
    ImagePlaneDesc(std::string planeID, std::string planeLabel, std::string channelsLabel,
                   std::vector<std::string> channels);
    ImagePlaneDesc(std::string planeID, std::string planeLabel, std::string channelsLabel,
                   const char* const* channelNames, int count);

    const std::string& getPlaneID() const { return _planeID; }
    const std::string& getPlaneLabel() const { return _planeLabel; }
    const std::string& getChannelsLabel() const { return _channelsLabel; }
    const std::vector<std::string>& getChannels() const { return _channels; }
    int getNumComponents() const { return static_cast<int>(_channels.size()); }

    /// Equality looks at the ID and the channel count, order at the ID alone: the four colour planes differ, yet
    /// share one place in an ordered container.
    bool operator==(const ImagePlaneDesc& other) const {
        return _channels.size() == other._channels.size() && _planeID == other._planeID;
    }
    bool operator!=(const ImagePlaneDesc& other) const { return !(*this == other); }
    bool operator<(const ImagePlaneDesc& other) const { return _planeID < other._planeID; }

    /// True for RGBA, RGB, XY and Alpha.
    bool isColorPlane() const { return isColorPlane(_planeID); }
    static bool isColorPlane(const std::string& planeID);

    /// Menu entries, labelled as "Color.RGBA" and "Color.A". An index out of range gives an empty option.
    ChoiceOption getPlaneOption() const;
    ChoiceOption getChannelOption(int channelIndex) const;

    static const ImagePlaneDesc& getNoneComponents();
    static const ImagePlaneDesc& getRGBAComponents();
    static const ImagePlaneDesc& getRGBComponents();
    static const ImagePlaneDesc& getXYComponents();
    static const ImagePlaneDesc& getAlphaComponents();
    static const ImagePlaneDesc& getBackwardMotionComponents();
    static const ImagePlaneDesc& getForwardMotionComponents();
    static const ImagePlaneDesc& getDisparityLeftComponents();
    static const ImagePlaneDesc& getDisparityRightComponents();

    /// Alpha, XY, RGB and RGBA for 1 to 4; None otherwise.
    static const ImagePlaneDesc& mapNCompsToColorPlane(int count);

    /// None for a malformed string, and for the colour plane's, which does not tell the channels.
    static ImagePlaneDesc mapOFXPlaneStringToPlane(const std::string& ofxPlane);

    /// `pairedPlane` is written only for motion vectors and disparity, which come in pairs.
    static void mapOFXComponentsTypeStringToPlanes(const std::string& ofxComponents, ImagePlaneDesc* plane,
                                                   ImagePlaneDesc* pairedPlane);

    static std::string mapPlaneToOFXPlaneString(const ImagePlaneDesc& plane);
    static std::string mapPlaneToOFXComponentsTypeString(const ImagePlaneDesc& plane);

private:
    std::string _planeID;
    std::string _planeLabel;
    std::vector<std::string> _channels;
    std::string _channelsLabel;
};

}  // namespace Ombrix
