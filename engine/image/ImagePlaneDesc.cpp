/*
 * Describes image planes and translates them to and from the strings that OpenFX uses. Both
 * directions search kComponentsTypes first, and what has no suitable row goes through
 * encodeCustomPlane() or decodeCustomPlane(). Text that cannot be decoded becomes the default
 * plane, named "none". The built-in planes are function-local statics that the table reaches
 * through function pointers, so each is built on first use.
 */
#include "engine/image/ImagePlaneDesc.h"

#include <numeric>
#include <string_view>

namespace Ombrix {
namespace {

// Shared by the RGBA, RGB, XY and alpha planes, so the ID alone does not tell the layout.
constexpr char kColorPlaneID[] = "uk.co.thefoundry.OfxImagePlaneColour";

// The tokens of a custom plane's string, in their order. Nothing between them is escaped.
constexpr std::string_view kPlaneNameToken = "OmbrixOfxImageComponentsPlaneName_";
constexpr std::string_view kPlaneLabelToken = "_PlaneLabel_";
constexpr std::string_view kChannelsLabelToken = "_ChannelsLabel_";
// Does not occur inside kChannelsLabelToken, where an "s" follows "Channel", so a search for it
// cannot stop at that token.
constexpr std::string_view kChannelToken = "_Channel_";
constexpr std::size_t kMaxCustomChannels = 4;

/// An OpenFX components type. Planes that come in pairs have an OpenFX plane string too: their ID.
struct ComponentsType {
    std::string_view name;
    // A function, not a plane: the table can then be constexpr and does not depend on the order in
    // which statics are initialised.
    const ImagePlaneDesc& (*plane)();
    const ImagePlaneDesc& (*pairedPlane)();
};

// A row with a paired plane also makes both plane IDs known to mapOFXPlaneStringToPlane() and
// mapPlaneToOFXPlaneString().
constexpr ComponentsType kComponentsTypes[] = {
    {"OfxImageComponentRGBA", ImagePlaneDesc::getRGBAComponents, nullptr},
    {"OfxImageComponentAlpha", ImagePlaneDesc::getAlphaComponents, nullptr},
    {"OfxImageComponentRGB", ImagePlaneDesc::getRGBComponents, nullptr},
    {"OmbrixOfxImageComponentXY", ImagePlaneDesc::getXYComponents, nullptr},
    {"OfxImageComponentNone", ImagePlaneDesc::getNoneComponents, nullptr},
    {"uk.co.thefoundry.OfxImageComponentMotionVectors", ImagePlaneDesc::getBackwardMotionComponents,
     ImagePlaneDesc::getForwardMotionComponents},
    {"uk.co.thefoundry.OfxImageComponentStereoDisparity", ImagePlaneDesc::getDisparityLeftComponents,
     ImagePlaneDesc::getDisparityRightComponents},
};

// Null for a custom plane. Otherwise the result points into the static table and needs no owner.
const ComponentsType* componentsTypeOf(const ImagePlaneDesc& plane) {
    for (const ComponentsType& type : kComponentsTypes) {
        if (plane == type.plane() || (type.pairedPlane && plane == type.pairedPlane())) return &type;
    }
    return nullptr;
}

// After the name token, a plane "depth" labelled "Depth" with one channel Z reads
// "depth_PlaneLabel_Depth_ChannelsLabel_Z_Channel_Z". decodeCustomPlane() relies on this order.
std::string encodeCustomPlane(const ImagePlaneDesc& plane) {
    std::string text = std::string(kPlaneNameToken) + plane.getPlaneID();
    if (!plane.getPlaneLabel().empty()) text.append(kPlaneLabelToken).append(plane.getPlaneLabel());
    if (!plane.getChannelsLabel().empty()) text.append(kChannelsLabelToken).append(plane.getChannelsLabel());
    for (const std::string& channel : plane.getChannels()) text.append(kChannelToken).append(channel);
    return text;
}

ImagePlaneDesc decodeCustomPlane(std::string_view text) {
    // Each token that is found ends the field before it.
    const auto takeUpTo = [&text](std::string_view token, std::string& field) {
        const std::size_t position = text.find(token);
        // A missing token leaves both `text` and `field` alone, so the next token is searched from
        // the same place.
        if (position == std::string_view::npos) return false;
        field = text.substr(0, position);
        text.remove_prefix(position + token.size());
        return true;
    };

    std::string leadingText, id, label, channelsLabel;
    // Text before the name token is dropped; without that token this is no custom plane.
    if (!takeUpTo(kPlaneNameToken, leadingText)) return {};
    // Points to the field still open, which the next token found will close. In "a_Channel_X" both
    // label tokens are missing, so the channel token closes the ID "a"; the constructor then
    // supplies the labels "a" and "X".
    std::string* field = &id;
    if (takeUpTo(kPlaneLabelToken, *field)) field = &label;
    if (takeUpTo(kChannelsLabelToken, *field)) field = &channelsLabel;
    if (!takeUpTo(kChannelToken, *field)) return {};

    std::vector<std::string> channels;
    for (std::string name; takeUpTo(kChannelToken, name);) channels.push_back(name);
    // No token follows the last channel, so the loop leaves it in `text`: for "X_Channel_Y" it
    // takes X and this line adds Y.
    channels.emplace_back(text);
    // Five or more channels reject the whole plane; it is not cut down to four.
    if (channels.size() > kMaxCustomChannels) return {};
    return {id, label, channelsLabel, channels};
}

// An empty plane name gives the bare channel, without a leading dot.
std::string qualified(const std::string& plane, const std::string& channel) {
    return plane.empty() ? channel : plane + '.' + channel;
}

}  // namespace

ImagePlaneDesc::ImagePlaneDesc() : _planeID("none"), _planeLabel("none"), _channelsLabel("none") {}

ImagePlaneDesc::ImagePlaneDesc(std::string planeID, std::string planeLabel, std::string channelsLabel,
                               std::vector<std::string> channels)
    : _planeID(std::move(planeID)),
      _planeLabel(std::move(planeLabel)),
      _channels(std::move(channels)),
      _channelsLabel(std::move(channelsLabel)) {
    // Reads the members, since the parameters have been moved from.
    if (_planeLabel.empty()) _planeLabel = _planeID;
    // Channels R, G, B and A give "RGBA".
    if (_channelsLabel.empty()) _channelsLabel = std::accumulate(_channels.begin(), _channels.end(), std::string());
}

// `channelNames` must hold at least `count` non-null strings; they are copied.
ImagePlaneDesc::ImagePlaneDesc(std::string planeID, std::string planeLabel, std::string channelsLabel,
                               const char* const* channelNames, int count)
    : ImagePlaneDesc(std::move(planeID), std::move(planeLabel), std::move(channelsLabel),
                     std::vector<std::string>(channelNames, channelNames + count)) {}

bool ImagePlaneDesc::isColorPlane(const std::string& planeID) {
    return planeID == kColorPlaneID;
}

// RGBA and RGB share the first string and differ in the second: "Color.RGBA" and "Color.RGB".
ChoiceOption ImagePlaneDesc::getPlaneOption() const {
    return {_planeID, _planeLabel + '.' + _channelsLabel};
}

ChoiceOption ImagePlaneDesc::getChannelOption(int channelIndex) const {
    if (channelIndex < 0 || channelIndex >= getNumComponents()) return {};
    const std::string& channel = _channels[channelIndex];
    return {qualified(_planeID, channel), qualified(_planeLabel, channel)};
}

// Like the other built-in planes, a local static: its initialisation is thread-safe, and the
// reference stays valid until the program's statics are destroyed.
const ImagePlaneDesc& ImagePlaneDesc::getNoneComponents() {
    static const ImagePlaneDesc plane;
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getRGBAComponents() {
    static const ImagePlaneDesc plane(kColorPlaneID, "Color", "", {"R", "G", "B", "A"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getRGBComponents() {
    static const ImagePlaneDesc plane(kColorPlaneID, "Color", "", {"R", "G", "B"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getXYComponents() {
    static const ImagePlaneDesc plane(kColorPlaneID, "Color", "XY", {"X", "Y"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getAlphaComponents() {
    // The label is given because the constructor would otherwise derive "A".
    static const ImagePlaneDesc plane(kColorPlaneID, "Color", "Alpha", {"A"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getBackwardMotionComponents() {
    static const ImagePlaneDesc plane("uk.co.thefoundry.OfxImagePlaneBackMotionVector", "Backward", "Motion",
                                      {"U", "V"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getForwardMotionComponents() {
    static const ImagePlaneDesc plane("uk.co.thefoundry.OfxImagePlaneForwardMotionVector", "Forward", "Motion",
                                      {"U", "V"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getDisparityLeftComponents() {
    static const ImagePlaneDesc plane("uk.co.thefoundry.OfxImagePlaneStereoDisparityLeft", "DisparityLeft", "Disparity",
                                      {"X", "Y"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::getDisparityRightComponents() {
    static const ImagePlaneDesc plane("uk.co.thefoundry.OfxImagePlaneStereoDisparityRight", "DisparityRight",
                                      "Disparity", {"X", "Y"});
    return plane;
}

const ImagePlaneDesc& ImagePlaneDesc::mapNCompsToColorPlane(int count) {
    constexpr const ImagePlaneDesc& (*kByCount[])() = {getAlphaComponents, getXYComponents, getRGBComponents,
                                                       getRGBAComponents};
    // 1 gives alpha, 2 XY, 3 RGB and 4 RGBA; 0 or 5 gives the none plane instead of indexing
    // outside the table.
    return count >= 1 && count <= 4 ? kByCount[count - 1]() : getNoneComponents();
}

ImagePlaneDesc ImagePlaneDesc::mapOFXPlaneStringToPlane(const std::string& ofxPlane) {
    for (const ComponentsType& type : kComponentsTypes) {
        // Rows without a pair are skipped, so the colour plane's ID, which fits four layouts, is
        // not matched and ends as the none plane.
        if (!type.pairedPlane) continue;
        if (type.plane().getPlaneID() == ofxPlane) return type.plane();
        if (type.pairedPlane().getPlaneID() == ofxPlane) return type.pairedPlane();
    }
    return decodeCustomPlane(ofxPlane);
}

void ImagePlaneDesc::mapOFXComponentsTypeStringToPlanes(const std::string& ofxComponents, ImagePlaneDesc* plane,
                                                        ImagePlaneDesc* pairedPlane) {
    for (const ComponentsType& type : kComponentsTypes) {
        if (type.name != ofxComponents) continue;
        *plane = type.plane();
        // Left untouched for an unpaired type or a custom plane, so the caller sets it beforehand.
        if (type.pairedPlane) *pairedPlane = type.pairedPlane();
        return;
    }
    *plane = decodeCustomPlane(ofxComponents);
}

std::string ImagePlaneDesc::mapPlaneToOFXPlaneString(const ImagePlaneDesc& plane) {
    const ComponentsType* type = componentsTypeOf(plane);
    // The none plane is encoded as a custom one. Having no channel token, it decodes to the
    // default plane, which is the none plane again.
    return plane.isColorPlane() || (type && type->pairedPlane) ? plane.getPlaneID() : encodeCustomPlane(plane);
}

std::string ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(const ImagePlaneDesc& plane) {
    const ComponentsType* type = componentsTypeOf(plane);
    // Both planes of a pair give the same name, so forward and backward motion cannot be told
    // apart from this string.
    return type ? std::string(type->name) : encodeCustomPlane(plane);
}

}  // namespace Ombrix
