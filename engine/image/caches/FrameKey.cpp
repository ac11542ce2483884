/*
 * Hashes and compares the keys of viewer tiles. The constructor moves the fields in before it
 * calls storeHash, since fillHash reads them. fillHash and operator== both pass over gain, gamma
 * and lut between float textures, so tiles that differ only there can be shared.
 */
#include "engine/image/caches/FrameKey.h"

#include <QString>
#include <tuple>

namespace Ombrix {
namespace {

// std::tie holds references, so a comparison copies no strings, and the tuple must not outlive
// `f`.
auto displaySettingsOf(const FrameKey::Fields& f) {
    return std::tie(f.gain, f.gamma, f.lut);
}

auto contentOf(const FrameKey::Fields& f) {
    return std::tie(f.time, f.treeHash, f.bitDepth, f.channels, f.view, f.textureRect, f.mipMapLevel, f.inputName,
                    f.layer, f.alphaChannelName, f.draftMode);
}

}  // namespace

FrameKey::FrameKey(const CacheEntryHolder* holder, Fields fields) : KeyHelper(holder), _fields(std::move(fields)) {
    storeHash();
}

void FrameKey::fillHash(Hash64* hash) const {
    const auto append = [hash](auto... values) { (hash->append(values), ...); };
    const auto appendText = [hash](const std::string& text) {
        Hash64_appendQString(hash, QString::fromStdString(text));
    };
    const Fields& f = _fields;
    const TextureRect& rect = f.textureRect;

    append(f.time, f.treeHash);
    if (!f.floatTexture) append(f.gain, f.gamma, f.lut);
    append(f.bitDepth, f.channels, f.view.value());
    append(rect.x1, rect.y1, rect.x2, rect.y2, rect.powerOfTwoScale, f.mipMapLevel);
    appendText(f.layer.getPlaneID());
    for (const std::string& channel : f.layer.getChannels()) appendText(channel);
    appendText(f.alphaChannelName);
    appendText(f.inputName);
    append(f.draftMode);
}

bool FrameKey::operator==(const FrameKey& other) const {
    // Two float keys with gains 1 and 2 are equal here and hash alike; if either is not float, the
    // gains tell them apart.
    const bool bothFloat = _fields.floatTexture && other._fields.floatTexture;
    return contentOf(_fields) == contentOf(other._fields) &&
           (bothFloat || displaySettingsOf(_fields) == displaySettingsOf(other._fields));
}

}  // namespace Ombrix
