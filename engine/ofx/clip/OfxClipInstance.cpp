// What a clip tells the plug-in about its stream, and what each thread's action has put on it.

#include "engine/ofx/clip/OfxClipInstance.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/project/Project.h"

namespace Ombrix {
namespace {

// A clip with exactly this name gets its own branches below. On a roto node it stands for the node
// itself and counts as connected; its format and frame rate come from the holder on whichever node
// it sits.
constexpr char kRotoClipName[] = "Roto";

// Indexed by the numeric value of ImageBitDepthEnum, because the conversions below cast between
// the two in both directions. Moving an entry would change the depth reported for a value without
// any compile error. The tables hold std::string objects because getters return references to
// them.
const std::string kDepthNames[] = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                   kOfxBitDepthFloat};
// Picked by literal index in the code below (0 opaque, 1 premultiplied, 2 unpremultiplied), so the
// order is independent of the enum's values.
const std::string kPremultNames[] = {kOfxImageOpaque, kOfxImageAlphaPremultiplied, kOfxImageAlphaUnPremultiplied};
// The position must equal the value of ImageFieldingOrderEnum: ofxFieldingToOmbrixFielding casts
// the index it finds straight to the enum.
const std::string kFieldingNames[] = {kOfxFieldNone, kOfxFieldLower, kOfxFieldUpper};
const std::string kComponentsNone = kOfxImageComponentNone;

/// The project of the holder's application; null when there is none.
ProjectPtr projectOf(const EffectInstancePtr& holder) {
    const AppInstancePtr app = holder ? holder->getApp() : nullptr;
    return app ? app->getProject() : nullptr;
}

// Without a project the result is whatever a default-constructed Format holds.
RectI projectFormat(const EffectInstancePtr& holder) {
    Format format;
    if (const ProjectPtr project = projectOf(holder)) project->getProjectDefaultFormat(&format);
    return format;
}

// Falls back to 24 frames per second when the holder or its application is gone.
double projectFrameRate(const EffectInstancePtr& holder) {
    const AppInstancePtr app = holder ? holder->getApp() : nullptr;
    return app ? app->getProjectFrameRate() : 24.;
}

void projectFrameRange(const EffectInstancePtr& holder, double& first, double& last) {
    const AppInstancePtr app = holder ? holder->getApp() : nullptr;
    if (app) app->getFrameRange(&first, &last);
}

// One row of substitutes: what to try, best first, when a clip does not support `given`. The
// initializer_list does not own its elements; they live as long as the table because the braces
// are written in the table's own initializer.
struct ComponentChain {
    const char* given;
    std::initializer_list<const char*> tried;
};

// Each `given` appears in one row only, and findSupportedComp stops at the first match, so a
// second row for the same string would never be read. The two-channel layouts try other
// two-channel layouts before falling back to colour and then alpha.
const ComponentChain kComponentChains[] = {
    {kOmbrixOfxImageComponentXY,
     {kFnOfxImageComponentMotionVectors, kFnOfxImageComponentStereoDisparity, kOfxImageComponentRGB,
      kOfxImageComponentRGBA, kOfxImageComponentAlpha}},
    {kOfxImageComponentRGBA, {kOfxImageComponentRGB, kOfxImageComponentAlpha}},
    {kOfxImageComponentAlpha, {kOfxImageComponentRGBA, kOfxImageComponentRGB}},
    {kOfxImageComponentRGB, {kOfxImageComponentRGBA, kOfxImageComponentAlpha}},
    {kFnOfxImageComponentMotionVectors,
     {kOmbrixOfxImageComponentXY, kFnOfxImageComponentStereoDisparity, kOfxImageComponentRGB, kOfxImageComponentRGBA,
      kOfxImageComponentAlpha}},
    {kFnOfxImageComponentStereoDisparity,
     {kOmbrixOfxImageComponentXY, kOfxImageComponentRGB, kOfxImageComponentRGBA, kOfxImageComponentAlpha}},
};

}  // namespace

struct OfxClipInstance::Private {
    Private(const std::shared_ptr<OfxEffectInstance>& owner, OfxImageEffectInstance* ofxInstance)
        : effect(owner), instance(ofxInstance) {}

    // Weak, so the clip does not keep its effect alive. Methods lock it for the length of a call
    // and must cope with a null result.
    std::weak_ptr<OfxEffectInstance> effect;
    OfxImageEffectInstance* instance;
    TLSHolder<ClipTLSData> threadData;
};

// The descriptor must not be null: it is dereferenced for the base class, and its optional and
// mask flags are copied once here, so later changes to the descriptor do not reach _optional and
// _mask.
OfxClipInstance::OfxClipInstance(const std::shared_ptr<OfxEffectInstance>& effect, OfxImageEffectInstance* instance,
                                 OFX::Host::ImageEffect::ClipDescriptor* descriptor)
    : ClipInstance(instance, *descriptor),
      _imp(std::make_unique<Private>(effect, instance)),
      _optional(descriptor->isOptional()),
      _mask(descriptor->isMask()) {}

// Defined here, where Private is a complete type; the unique_ptr in the header could not destroy
// it otherwise.
OfxClipInstance::~OfxClipInstance() = default;

// Gives 0, not -1, for an input whose effect is gone, so the number alone does not prove that the
// effect still exists.
int OfxClipInstance::getInputNb() const {
    if (isOutput()) return -1;
    const std::shared_ptr<OfxEffectInstance> effect = _imp->effect.lock();
    return effect ? effect->getClipInputNumber(this) : 0;
}

void OfxClipInstance::setSecret() {
    const std::shared_ptr<OfxEffectInstance> effect = _imp->effect.lock();
    // The lock is tested before the number is used, since getInputNb answers 0 for a lost effect
    // and the call below would then go through a null pointer. The output gives -1 and is not
    // reported. setLabel and setHint follow the same pattern.
    const int inputNb = effect ? getInputNb() : -1;
    if (inputNb >= 0) effect->onClipSecretChanged(inputNb, isSecret());
}

void OfxClipInstance::setLabel() {
    const std::shared_ptr<OfxEffectInstance> effect = _imp->effect.lock();
    const int inputNb = effect ? getInputNb() : -1;
    if (inputNb >= 0) effect->onClipLabelChanged(inputNb, getLabel());
}

void OfxClipInstance::setHint() {
    const std::shared_ptr<OfxEffectInstance> effect = _imp->effect.lock();
    const int inputNb = effect ? getInputNb() : -1;
    if (inputNb >= 0) effect->onClipHintChanged(inputNb, getHint());
}

EffectInstancePtr OfxClipInstance::getEffectHolder() const {
    EffectInstancePtr effect = _imp->effect.lock();
    // Only a reader is looked up through its container; other effects are their own holder. A
    // reader without a container, or whose container has no effect, also stands for itself.
    if (!effect || !effect->isReader()) return effect;
    const NodePtr node = effect->getNode();
    const NodePtr container = node ? node->getIOContainer() : nullptr;
    const EffectInstancePtr wrapper = container ? container->getEffectInstance() : nullptr;
    return wrapper ? wrapper : effect;
}

EffectInstancePtr OfxClipInstance::getAssociatedNode() const {
    const EffectInstancePtr holder = getEffectHolder();
    if (!holder) return nullptr;
    // Tested before the input lookup, so that on a roto node this clip shows the node's own effect
    // rather than whatever is connected to the input of that number.
    if (getName() == kRotoClipName) {
        const NodePtr node = holder->getNode();
        if (node && node->isRotoNode()) return holder;
    }
    if (isOutput()) return holder;
    const int inputNb = getInputNb();
    return inputNb >= 0 ? holder->getInput(inputNb) : nullptr;
}

const std::string& OfxClipInstance::getUnmappedBitDepth() const {
    const EffectInstancePtr holder = getEffectHolder();
    if (!holder) return kDepthNames[0];
    // The output skips the associated effect, which would be the holder itself, and goes straight
    // to the depth its node supports.
    const EffectInstancePtr associated = isOutput() ? nullptr : getAssociatedNode();
    if (associated) {
        const ImageBitDepthEnum depth = associated->getBitDepth(-1);
        // The range check keeps the index inside the table and leaves out the none depth, so an
        // input that reports no depth falls through to the node's closest supported one.
        if (depth >= eImageBitDepthByte && depth <= eImageBitDepthFloat) return kDepthNames[depth];
    }
    const NodePtr node = holder->getNode();
    // Float is the depth asked for, and the node answers with the nearest it supports. Without a
    // node the answer is the none string.
    const ImageBitDepthEnum closest =
        node ? node->getClosestSupportedBitDepth(eImageBitDepthFloat) : eImageBitDepthNone;
    switch (closest) {
        case eImageBitDepthFloat:
        case eImageBitDepthShort:
        case eImageBitDepthByte:
            return kDepthNames[closest];
        default:
            return kDepthNames[0];
    }
}

const std::string& OfxClipInstance::getUnmappedComponents() const {
    ClipTLSData& data = threadData();
    const EffectInstancePtr holder = getEffectHolder();
    // The output describes what the holder produces, an input what the connected effect produces.
    const EffectInstancePtr source = isOutput() ? holder : getAssociatedNode();
    std::string components;
    if (source) {
        ImagePlaneDesc plane;
        source->getMetadataComponents(-1, &plane);
        // An effect that reports no components is presented as RGBA, so the plug-in does not get
        // an empty layout.
        if (plane.getNumComponents() == 0) plane = ImagePlaneDesc::getRGBAComponents();
        components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(plane);
    } else if (holder && isOptional()) {
        // An unconnected optional clip borrows the layout of the holder's other inputs. The loop
        // does not stop at the first hit, so the last input with components wins: with RGBA on
        // input 0 and alpha on input 2, the answer is alpha.
        for (int i = 0; i < holder->getNInputs(); ++i) {
            ImagePlaneDesc plane;
            holder->getMetadataComponents(i, &plane);
            if (plane.getNumComponents() > 0) components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(plane);
        }
    }
    if (components.empty())
        components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(ImagePlaneDesc::getRGBAComponents());
    // A string handed out earlier stays readable for as long as the answer stays the same.
    if (data.unmappedComponents != components) data.unmappedComponents = std::move(components);
    // The reference points into the calling thread's own data, so calls on other threads leave it
    // alone. A later call on this thread overwrites the string once the answer differs.
    return data.unmappedComponents;
}

const std::string& OfxClipInstance::getPremult() const {
    const EffectInstancePtr source = isOutput() ? getEffectHolder() : getAssociatedNode();
    // An unconnected input reads as premultiplied.
    return source ? ombrixsPremultToOfxPremult(source->getPremult()) : kPremultNames[1];
}

const std::string& OfxClipInstance::getFieldOrder() const {
    const EffectInstancePtr source = isOutput() ? getEffectHolder() : getAssociatedNode();
    return source ? ombrixsFieldingToOfxFielding(source->getFieldingOrder()) : kFieldingNames[0];
}

OfxRectI OfxClipInstance::getFormat() const {
    const EffectInstancePtr holder = getEffectHolder();
    RectI format;
    if (holder && (isOutput() || getName() == kRotoClipName)) {
        format = holder->getOutputFormat();
    } else {
        EffectInstancePtr associated = getAssociatedNode();
        // Skips effects that pass their input through at the current time, so the format comes
        // from the one that really produces the image. getFrameRate does the same. If the walk
        // ends on nothing, the project's format is used.
        if (associated && holder) associated = associated->getNearestNonIdentity(holder->getCurrentTime());
        format = associated ? associated->getOutputFormat() : projectFormat(holder);
    }
    return {format.x1, format.y1, format.x2, format.y2};
}

double OfxClipInstance::getFrameRate() const {
    const EffectInstancePtr holder = getEffectHolder();
    if (holder && (isOutput() || getName() == kRotoClipName)) return holder->getFrameRate();
    EffectInstancePtr associated = getAssociatedNode();
    if (associated && holder) associated = associated->getNearestNonIdentity(holder->getCurrentTime());
    return associated ? associated->getFrameRate() : projectFrameRate(holder);
}

void OfxClipInstance::getFrameRange(double& first, double& last) const {
    const EffectInstancePtr source = isOutput() ? getEffectHolder() : getAssociatedNode();
    if (source) {
        source->getFrameRange_public(source->getRenderHash(), &first, &last, false);
    } else {
        projectFrameRange(getEffectHolder(), first, last);
    }
}

// Unlike getFrameRate, this asks the directly connected effect and does not look past identity
// effects.
double OfxClipInstance::getUnmappedFrameRate() const {
    const EffectInstancePtr source = isOutput() ? getEffectHolder() : getAssociatedNode();
    return source ? source->getFrameRate() : projectFrameRate(getEffectHolder());
}

void OfxClipInstance::getUnmappedFrameRange(double& first, double& last) const {
    getFrameRange(first, last);
}

bool OfxClipInstance::getConnected() const {
    const EffectInstancePtr holder = getEffectHolder();
    if (!holder) return false;
    const NodePtr node = holder->getNode();
    if (getName() == kRotoClipName && node && node->isRotoNode()) return true;
    if (isOutput()) return holder->hasOutputConnected();
    const int inputNb = getInputNb();
    // A mask input that is switched off counts as unconnected even when an effect is plugged into
    // it.
    if (inputNb < 0 || (node && !node->isMaskEnabled(inputNb))) return false;
    return holder->getInput(inputNb) != nullptr;
}

bool OfxClipInstance::getContinuousSamples() const {
    const EffectInstancePtr source = isOutput() ? getEffectHolder() : getAssociatedNode();
    // False for an unconnected input.
    return source && source->canRenderContinuously();
}

int OfxClipInstance::getDimension(const std::string& name) const {
    // Only the list of present planes is computed here; the base class answers for every other
    // property.
    if (name != kFnOfxImageEffectClipPropPlanesPresent) return ClipInstance::getDimension(name);
    ClipTLSData* data = nullptr;
    // A failure to get the thread's data leaves as the property exception type, with an OpenFX
    // status, instead of an arbitrary C++ exception.
    try {
        data = &threadData();
    } catch (...) {
        throw OFX::Host::Property::Exception(kOfxStatErrUnknown);
    }
    std::vector<std::string> present;
    if (const EffectInstancePtr holder = getEffectHolder()) {
        PlaneList planes;
        // The output passes -1 as its input number. Without a holder the list stays empty and the
        // dimension is 0.
        holder->getAvailableLayers(holder->getCurrentTime(), holder->getCurrentView(), getInputNb(), &planes);
        for (const ImagePlaneDesc& plane : planes) present.push_back(ImagePlaneDesc::mapPlaneToOFXPlaneString(plane));
    }
    // Names handed out earlier stay readable for as long as the list stays the same.
    if (data->planesPresent != present) data->planesPresent = std::move(present);
    return static_cast<int>(data->planesPresent.size());
}

const std::vector<std::string>& OfxClipInstance::getComponentsPresent() const {
    try {
        // Computes nothing: it returns the list that the last getDimension call for the planes
        // property stored on this thread. Until then the list is empty, so the dimension has to be
        // asked first. The reference is to this thread's data.
        return threadData().planesPresent;
    } catch (...) {
        throw OFX::Host::Property::Exception(kOfxStatErrUnknown);
    }
}

OfxRectD OfxClipInstance::getRegionOfDefinition(OfxTime time) const {
    EffectInstancePtr associated = getAssociatedNode();
    if (associated) associated = associated->getNearestNonDisabled();
    ViewIdx view(0);
    unsigned level = 0;
    if (associated) {
        // The innermost action in progress decides the view and level. Outside an action both
        // stacks are empty, and view 0 at level 0 is used.
        const ClipTLSData& data = threadData();
        if (!data.views.empty()) view = data.views.back();
        if (!data.mipMapLevels.empty()) level = data.mipMapLevels.back();
    }
    return regionOfDefinition(time, view, level, associated);
}

// The caller names the view here, so only the mipmap level is taken from the thread's action.
OfxRectD OfxClipInstance::getRegionOfDefinition(OfxTime time, int view) const {
    EffectInstancePtr associated = getAssociatedNode();
    if (associated) associated = associated->getNearestNonDisabled();
    unsigned level = 0;
    if (associated) {
        const ClipTLSData& data = threadData();
        if (!data.mipMapLevels.empty()) level = data.mipMapLevels.back();
    }
    return regionOfDefinition(time, ViewIdx(view), level, associated);
}

OfxRectD OfxClipInstance::regionOfDefinition(OfxTime time, ViewIdx view, unsigned mipMapLevel,
                                             const EffectInstancePtr& associated) const {
    const EffectInstancePtr holder = getEffectHolder();
    const NodePtr node = holder ? holder->getNode() : nullptr;
    RectD rod;
    // While the node has an attached roto item, its mask and roto clips cover the paint stroke,
    // whatever is connected to them. This also works with a null `associated`.
    if (node && node->getAttachedRotoItem() && (isMask() || getName() == kRotoClipName)) {
        node->getPaintStrokeRoD(time, &rod);
    } else if (associated) {
        const double scale = Image::getScaleFromMipMapLevel(mipMapLevel);
        if (associated->getRegionOfDefinition_public(associated->getRenderHash(), time, RenderScale(scale, scale), view,
                                                     &rod) == eStatusFailed) {
            // Drops anything the failed call may have written. An unconnected input likewise ends
            // with the default rectangle.
            rod = RectD();
        }
    }
    return {rod.x1, rod.y1, rod.x2, rod.y2};
}

const std::string& OfxClipInstance::findSupportedComp(const std::string& components) const {
    // An exact match needs no substitute. The reference returned is then the caller's own
    // argument, so it lives only as long as that string does.
    if (isSupportedComponent(components)) return components;
    for (const ComponentChain& chain : kComponentChains) {
        if (components != chain.given) continue;
        for (const char* candidate : chain.tried) {
            // Candidates drive the outer loop, so the chain's preference wins over the order in
            // which the clip lists its formats. A clip that supports alpha and RGB, asked for
            // RGBA, gives RGB because the chain tries it first. The clip's own string is returned,
            // since a string built from `candidate` would not outlive the call.
            for (const std::string& supported : getSupportedComponents()) {
                if (supported == candidate) return supported;
            }
        }
        break;
    }
    const std::vector<std::string>& supported = getSupportedComponents();
    // A clip with a single format gets that one as a last resort, even outside the chain. With
    // several formats, or none, there is no obvious choice and the answer is the none string.
    return supported.size() == 1 ? supported.front() : kComponentsNone;
}

// What each thread is doing

OfxClipInstance::ClipTLSData& OfxClipInstance::threadData() const {
    return *_imp->threadData.getOrCreateTLSData();
}

std::shared_ptr<OfxClipInstance::ClipTLSData> OfxClipInstance::existingThreadData() const {
    return _imp->threadData.getTLSData();
}

// Pushes one entry on each of the three stacks, which must stay the same depth for back() to
// describe one action. If an action at view 0, level 0 starts another at view 1, level 2, the clip
// answers for 1 and 2 until invalidateClipTLS pops them, then for 0 and 0 again.
void OfxClipInstance::setClipTLS(ViewIdx view, unsigned mipMapLevel, const ImagePlaneDesc& plane) {
    ClipTLSData& data = threadData();
    data.views.push_back(view);
    data.mipMapLevels.push_back(mipMapLevel);
    // A fresh object for each action, so images lent in a nested action are not mixed with those
    // of the outer one.
    auto renderData = std::make_shared<RenderActionData>();
    renderData->plane = plane;
    data.renderData.push_back(std::move(renderData));
}

// Ends the innermost action and must run on the thread that called setClipTLS. With no entry or
// empty stacks it does nothing. The render data itself lives on while a lent image still holds a
// pointer to it.
void OfxClipInstance::invalidateClipTLS() {
    const std::shared_ptr<ClipTLSData> data = existingThreadData();
    if (!data) return;
    if (!data->views.empty()) data->views.pop_back();
    if (!data->mipMapLevels.empty()) data->mipMapLevels.pop_back();
    if (!data->renderData.empty()) data->renderData.pop_back();
}

OfxClipInstance::RenderActionDataPtr OfxClipInstance::getRenderActionData() const {
    const std::shared_ptr<ClipTLSData> data = existingThreadData();
    return data && !data->renderData.empty() ? data->renderData.back() : nullptr;
}

// Mappings

const std::string& OfxClipInstance::ombrixsDepthToOfxDepth(ImageBitDepthEnum depth) {
    const int index = static_cast<int>(depth);
    // Values outside the table give the none string instead of reading past its end.
    return index >= 0 && index <= 4 ? kDepthNames[index] : kDepthNames[0];
}

ImageBitDepthEnum OfxClipInstance::ofxDepthToOmbrixDepth(const std::string& depth, bool throwOnFailure) {
    // The none string is itself in the table, at index 0, so it is a valid match and does not
    // throw even when throwOnFailure is set.
    for (int index = 0; index <= 4; ++index) {
        if (depth == kDepthNames[index]) return static_cast<ImageBitDepthEnum>(index);
    }
    if (throwOnFailure) throw std::runtime_error(depth + ": unsupported bitdepth");
    return eImageBitDepthNone;
}

const std::string& OfxClipInstance::ombrixsPremultToOfxPremult(ImagePremultiplicationEnum premult) {
    switch (premult) {
        case eImagePremultiplicationOpaque:
            return kPremultNames[0];
        case eImagePremultiplicationUnPremultiplied:
            return kPremultNames[2];
        // Premultiplied, and any value not listed above.
        default:
            return kPremultNames[1];
    }
}

ImagePremultiplicationEnum OfxClipInstance::ofxPremultToOmbrixPremult(const std::string& premult) {
    if (premult == kPremultNames[0]) return eImagePremultiplicationOpaque;
    if (premult == kPremultNames[2]) return eImagePremultiplicationUnPremultiplied;
    return eImagePremultiplicationPremultiplied;
}

const std::string& OfxClipInstance::ombrixsFieldingToOfxFielding(ImageFieldingOrderEnum fielding) {
    switch (fielding) {
        case eImageFieldingOrderLowerFirst:
            return kFieldingNames[1];
        case eImageFieldingOrderUpperFirst:
            return kFieldingNames[2];
        // Anything other than lower or upper first is reported as unfielded.
        default:
            return kFieldingNames[0];
    }
}

ImageFieldingOrderEnum OfxClipInstance::ofxFieldingToOmbrixFielding(const std::string& fielding) {
    for (int index = 0; index <= 2; ++index) {
        if (fielding == kFieldingNames[index]) return static_cast<ImageFieldingOrderEnum>(index);
    }
    throw std::invalid_argument("Unknown fielding " + fielding);
}

}  // namespace Ombrix
