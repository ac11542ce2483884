/*
 * Lays out the roto records: a context holds a base layer, layers hold Beziers, strokes and
 * further layers, and each item writes its base class part as a nested record first. That nesting
 * gives the base part a class version of its own, apart from that of the derived record. Branches
 * on the version read what old files hold, and values that are no longer kept are still consumed
 * so that the next element is found.
 */
#include <map>

#include "engine/serialization/archive/Records.h"

namespace Ombrix {

namespace {

/// The class of a layer's child, as files store it.
enum ChildType { kBezier, kStroke, kLayer };

// Base is named by the caller, so the archive sees a plain base reference and uses the base
// record's layout and version.
template <typename Base, typename Archive>
void basePart(Archive& archive, const char* name, Base& base) {
    element(archive, name, base);
}

// A layer is the fallback, also for null: while reading, the child is still empty here and the
// answer is replaced by the number in the file.
ChildType typeOf(const RotoItemSerialization* item) {
    if (dynamic_cast<const BezierSerialization*>(item)) return kBezier;
    return dynamic_cast<const RotoStrokeItemSerialization*>(item) ? kStroke : kLayer;
}

template <typename Archive>
void layerChild(Archive& archive, std::shared_ptr<RotoItemSerialization>& child, unsigned int layerVersion) {
    // Layers before version 2 tell only Beziers from layers, by a flag. Since then the number of
    // the ChildType enumerator is stored, so the order of that enum is part of the file format.
    const int type = layerVersion >= 2 ? transfer<int>(archive, "Type", typeOf(child.get()))
                                       : (transfer<bool>(archive, "IsBezier") ? kBezier : kLayer);
    if (type == kBezier) {
        sharedRecordAs<BezierSerialization>(archive, "Item", child);
    } else if (type == kStroke) {
        sharedRecordAs<RotoStrokeItemSerialization>(archive, "Item", child);
    } else {
        sharedRecordAs<RotoLayerSerialization>(archive, "Item", child);
    }
}

/// Before version 4 a drawable item had a fixed list of parameters, each under an element of its own.
std::vector<const char*> fixedParameterElements(unsigned int version) {
    // The order is that of the elements in the file. Version 1 gives the four names and Inverted,
    // version 2 adds Color and CompOP after Inverted, and version 3 has these two but no Inverted.
    std::vector<const char*> names = {"Activated", "Opacity", "Feather", "FallOff"};
    if (version <= 2) names.push_back("Inverted");
    if (version >= 2) names.insert(names.end(), {"Color", "CompOP"});
    return names;
}

template <typename Archive>
void coordinate(Archive& archive, const char* valueName, const char* curveName, BezierCPSerialization::Coordinate& of) {
    element(archive, valueName, of.value);
    element(archive, curveName, of.animation);
}

}  // namespace

template <typename Archive>
void serialize(Archive& archive, RotoItemSerialization& item, unsigned int version) {
    element(archive, "Name", item.name);
    if (version >= 2) element(archive, "Label", item.label);
    element(archive, "Activated", item.activated);
    element(archive, "ParentLayer", item.parentLayerName);
    element(archive, "Locked", item.locked);
}

template <typename Archive>
void serialize(Archive& archive, RotoLayerSerialization& layer, unsigned int version) {
    // Layers recurse through layerChild. The guard counts this one until its children are done,
    // and throws once 200 guarded records are open on the thread.
    const NestingGuard nesting;
    basePart<RotoItemSerialization>(archive, "RotoItemSerialization", layer);
    // The form of a child's type depends on the version of the layer around it, so that version is
    // passed down.
    countedItems(archive, "NumChildren", layer.children, [&](auto& child) { layerChild(archive, child, version); });
}

template <typename Archive>
void serialize(Archive& archive, RotoDrawableItemSerialization& item, unsigned int version) {
    basePart<RotoItemSerialization>(archive, "RotoItemSerialization", item);
    if (version >= 4) {
        sharedRecords(archive, "NbItems", "Item", item.knobs);
    } else {
        for (const char* name : fixedParameterElements(version)) sharedRecord(archive, name, item.knobs.emplace_back());
    }
    element(archive, "OC.r", item.overlayColor[0]);
    element(archive, "OC.g", item.overlayColor[1]);
    element(archive, "OC.b", item.overlayColor[2]);
    element(archive, "OC.a", item.overlayColor[3]);
}

template <typename Archive>
void serialize(Archive& archive, BezierCPSerialization& point, unsigned int version) {
    coordinate(archive, "X", "X_animation", point.x);
    // Before version 3 the element Y held a curve. It is read and dropped, and point.y.value keeps
    // its initial value.
    if (version >= 3) {
        element(archive, "Y", point.y.value);
    } else {
        transfer<Curve>(archive, "Y");
    }
    element(archive, "Y_animation", point.y.animation);
    coordinate(archive, "Left_X", "Left_X_animation", point.leftX);
    coordinate(archive, "Left_Y", "Left_Y_animation", point.leftY);
    coordinate(archive, "Right_X", "Right_X_animation", point.rightX);
    coordinate(archive, "Right_Y", "Right_Y_animation", point.rightY);
    if (version == 2 || version == 3) transfer<int>(archive, "OffsetTime");
}

template <typename Archive>
void serialize(Archive& archive, BezierSerialization& bezier, unsigned int version) {
    basePart<RotoDrawableItemSerialization>(archive, "RotoDrawableItemSerialization", bezier);
    // The count is transferred apart from the entries because version 2 has a flag between the
    // two, which countedItems could not step over.
    const int count = transfer<int>(archive, "NumPoints", bezier.vertices.size());
    if (version == 2) transfer<bool>(archive, "IsStroke");
    items(archive, count, bezier.vertices, [&](BezierSerialization::Vertex& vertex) {
        element(archive, "CP", vertex.controlPoint);
        element(archive, "FP", vertex.featherPoint);
    });
    element(archive, "Closed", bezier.closed);
    if (version >= 4) element(archive, "OpenBezier", bezier.isOpenBezier);
}

template <typename Archive>
void serialize(Archive& archive, RotoStrokeItemSerialization& stroke, unsigned int version) {
    basePart<RotoDrawableItemSerialization>(archive, "RotoDrawableItemSerialization", stroke);
    // A number outside the enumerators up to eRotoStrokeTypeBurn throws instead of becoming an
    // invalid brush type.
    stroke.brushType = transferEnum(archive, "BrushType", stroke.brushType, eRotoStrokeTypeBurn);
    // Version 1 has exactly one sub-stroke and no count element.
    const int count = version >= 2 ? transfer<int>(archive, "NbItems", stroke.subStrokes.size()) : 1;
    items(archive, count, stroke.subStrokes, [&](RotoStrokeItemSerialization::SubStroke& subStroke) {
        element(archive, "CurveX", subStroke.x);
        element(archive, "CurveY", subStroke.y);
        element(archive, "CurveP", subStroke.pressure);
    });
}

template <typename Archive>
void serialize(Archive& archive, RotoContextSerialization& context, unsigned int version) {
    element(archive, "BaseLayer", context.baseLayer);
    element(archive, "AutoKeying", context.autoKeying);
    element(archive, "RippleEdit", context.rippleEdit);
    element(archive, "FeatherLink", context.featherLink);
    collection(archive, "Selection", context.selectedItems);
    if (version <= 1) skipCollection<std::map<std::string, int>>(archive, "Counters");
}

// The layout templates are defined only in this source file, so other files can link to them only
// through these instantiations.
OMBRIX_INSTANTIATE_RECORD(RotoItemSerialization);
OMBRIX_INSTANTIATE_RECORD(RotoLayerSerialization);
OMBRIX_INSTANTIATE_RECORD(RotoDrawableItemSerialization);
OMBRIX_INSTANTIATE_RECORD(BezierCPSerialization);
OMBRIX_INSTANTIATE_RECORD(BezierSerialization);
OMBRIX_INSTANTIATE_RECORD(RotoStrokeItemSerialization);
OMBRIX_INSTANTIATE_RECORD(RotoContextSerialization);

}  // namespace Ombrix
