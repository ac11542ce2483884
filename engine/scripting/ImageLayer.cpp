/*
 * Pairs the names a script sees with an engine descriptor that answers questions about the plane.
 * Both constructors fill the two sides together, converting between QString and UTF-8, and no
 * method here changes either afterwards, so they stay in step. Comparison looks at the shared
 * pointer, while the hash reads the descriptor's text.
 */
#include "engine/scripting/ImageLayer.h"

#include "engine/cache/Hash64.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/scripting/ScriptText.h"

namespace Scripting {

using namespace Ombrix;

namespace {

std::vector<std::string> toUtf8List(const QStringList& names) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) list.push_back(toUtf8(name));
    return list;
}

}  // namespace

// The layer name serves as the descriptor's first two arguments. `_componentsPrettyName` keeps the
// argument as given, even when empty, so it can differ from the channels label that getHash()
// reads back.
ImageLayer::ImageLayer(const QString& layerName, const QString& componentsPrettyName,
                       const QStringList& componentsNames)
    : _layerName(layerName),
      _componentsPrettyName(componentsPrettyName),
      _componentsNames(componentsNames),
      _comps(std::make_shared<ImagePlaneDesc>(toUtf8(layerName), toUtf8(layerName), toUtf8(componentsPrettyName),
                                              toUtf8List(componentsNames))) {}

// Copying `comps` frees the layer from the caller's object, and means that two layers built from
// the same `comps` are unequal.
ImageLayer::ImageLayer(const ImagePlaneDesc& comps)
    : _layerName(fromUtf8(comps.getPlaneLabel())),
      _componentsPrettyName(fromUtf8(comps.getChannelsLabel())),
      _componentsNames(toStringList(comps.getChannels())),
      _comps(std::make_shared<ImagePlaneDesc>(comps)) {}

// The layer name stays out, so differently named layers can hash alike: an equal hash does not
// imply operator==.
int ImageLayer::getHash(const ImageLayer& layer) {
    Hash64 hash;
    Hash64_appendQString(&hash, fromUtf8(layer._comps->getChannelsLabel()));
    for (const std::string& channel : layer._comps->getChannels()) Hash64_appendQString(&hash, fromUtf8(channel));
    hash.computeHash();
    // Keeps the low half: 0x1FFFFFFFF becomes 0xFFFFFFFF, which a script sees as -1.
    return static_cast<int>(static_cast<std::uint32_t>(hash.value()));
}

bool ImageLayer::isColorPlane() const {
    return _comps->isColorPlane();
}

int ImageLayer::getNumComponents() const {
    return _comps->getNumComponents();
}

// Compares addresses, not contents: getRGBAComponents() == getRGBAComponents() is false.
bool ImageLayer::operator==(const ImageLayer& other) const {
    return _comps == other._comps;
}

// Agrees with operator==, since each descriptor has its own control block. The order follows
// memory, not names, and can change between runs.
bool ImageLayer::operator<(const ImageLayer& other) const {
    return _comps.owner_before(other._comps);
}

ImageLayer ImageLayer::getNoneComponents() {
    return ImageLayer(ImagePlaneDesc::getNoneComponents());
}

ImageLayer ImageLayer::getRGBAComponents() {
    return ImageLayer(ImagePlaneDesc::getRGBAComponents());
}

ImageLayer ImageLayer::getRGBComponents() {
    return ImageLayer(ImagePlaneDesc::getRGBComponents());
}

ImageLayer ImageLayer::getAlphaComponents() {
    return ImageLayer(ImagePlaneDesc::getAlphaComponents());
}

ImageLayer ImageLayer::getBackwardMotionComponents() {
    return ImageLayer(ImagePlaneDesc::getBackwardMotionComponents());
}

ImageLayer ImageLayer::getForwardMotionComponents() {
    return ImageLayer(ImagePlaneDesc::getForwardMotionComponents());
}

ImageLayer ImageLayer::getDisparityLeftComponents() {
    return ImageLayer(ImagePlaneDesc::getDisparityLeftComponents());
}

ImageLayer ImageLayer::getDisparityRightComponents() {
    return ImageLayer(ImagePlaneDesc::getDisparityRightComponents());
}

}  // namespace Scripting
