// The actions of an instance that render, or that stand in for a render.

#include <cmath>

#include "hostsupport/effect/ActionArgs.h"
#include "hostsupport/effect/Instance.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString, Property::Set;

// Shared by the attach, detach and render actions, so that the plug-in finds its context data
// under one name in all of them.
constexpr Property::PropSpec contextDataRow{kOmbrixOfxImageEffectPropOpenGLContextData, ePointer, 1};

/// The rows of RenderOptions, and those of one action.
Set renderRows(Property::PropSpecs ownRows) {
    // Each caller keeps the result in a static set, so this runs once for each of them.
    Set rows = {
        Args::renderScale,
        Args::qualityDraft,
        Args::view,
        contextDataRow,
        {kOfxImageEffectPropSequentialRenderStatus, eInt, 1},
        {kOfxImageEffectPropInteractiveRenderStatus, eInt, 1},
        {kOfxImageEffectPropOpenGLEnabled, eInt, 1},
        {kOfxImageEffectPropOpenCLEnabled, eInt, 1},
        {kOfxImageEffectPropCudaEnabled, eInt, 1},
        {kOfxImageEffectPropOpenCLCommandQueue, ePointer, 1},
    };
    rows.addProperties(ownRows);
    return rows;
}

// Fills in the rows that the sequence and render actions share; the callers add their own values
// afterwards. `rows` must come from renderRows, which declares the properties set here. The OpenCL
// and CUDA rows keep their initial values.
Set renderArgs(const Set& rows, const RenderOptions& options) {
    Set args(rows);
    args.setPoint(kOfxImageEffectPropRenderScale, options.renderScale);
    args.setIntProperty(kOfxImageEffectPropSequentialRenderStatus, options.sequentialRender);
    args.setIntProperty(kOfxImageEffectPropInteractiveRenderStatus, options.interactiveRender);
    args.setIntProperty(kOfxImageEffectPropOpenGLEnabled, options.openGLRender);
    args.setPointerProperty(contextDataRow.name, options.contextData);
    args.setIntProperty(kOfxImageEffectPropRenderQualityDraft, options.qualityDraft);
    args.setIntProperty(kFnOfxImageEffectPropView, options.view);
    return args;
}

// Begin and end differ only in the action name, so both use the same static rows. Neither has
// output arguments, hence the null at the end of the call.
OfxStatus sendSequenceAction(Instance& effect, const char* action, OfxRangeD frames, OfxTime step, bool interactive,
                             const RenderOptions& options) {
    static const Set rows =
        renderRows({Args::frameRange, {kOfxImageEffectPropFrameStep, eDouble, 1}, {kOfxPropIsInteractive, eInt, 1}});
    // One NaN among the three is enough to refuse the action before the plug-in is called.
    if (std::isnan(frames.min) || std::isnan(frames.max) || std::isnan(step)) return kOfxStatFailed;

    Set inArgs = renderArgs(rows, options);
    inArgs.setDoubles(kOfxImageEffectPropFrameRange, {frames.min, frames.max});
    inArgs.setDoubleProperty(kOfxImageEffectPropFrameStep, step);
    inArgs.setIntProperty(kOfxPropIsInteractive, interactive);
    return effect.mainEntry(action, effect.getHandle(), &inArgs, nullptr);
}

// The question is the same for getTransformAction and getInverseDistortionAction. Both check
// `time` for NaN before they call this.
Set transformArgs(OfxTime time, const std::string& field, const OfxPointD& renderScale, bool qualityDraft, int view) {
    static const Set rows = {Args::time, Args::field, Args::renderScale, Args::qualityDraft, Args::view};
    Set args = Args::at(rows, time, view);
    args.setStringProperty(kOfxImageEffectPropFieldToRender, field);
    args.setPoint(kOfxImageEffectPropRenderScale, renderScale);
    args.setIntProperty(kOfxImageEffectPropRenderQualityDraft, qualityDraft);
    return args;
}

}  // namespace

// Gives every clip, the output included, the view of the action about to be sent. It has to run
// before `send`, so that the clips hold the right view while the plug-in works with them. The view
// stays set after the action, so each action that depends on it sets it anew.
void Instance::setClipsActionView(int view) {
    for (const auto& clip : _clips) clip.second->setActionView(view);
}

// The plug-in may hand back a pointer to data it keeps for this OpenGL context. The host does not
// look into it: the caller keeps it, passes it to renders through RenderOptions::contextData, and
// returns it in contextDetachedAction.
OfxStatus Instance::contextAttachedAction(void*& contextData) {
    Set outArgs = {contextDataRow};
    const OfxStatus status = send(kOfxActionOpenGLContextAttached, nullptr, &outArgs);
    // On failure the caller's pointer is left alone.
    if (succeeded(status)) contextData = outArgs.getPointerProperty(contextDataRow.name);
    return status;
}

// `contextData` must be the pointer that contextAttachedAction gave for the same context, as the
// plug-in uses it to find what to release.
OfxStatus Instance::contextDetachedAction(void* contextData) {
    Set inArgs = {contextDataRow};
    inArgs.setPointerProperty(contextDataRow.name, contextData);
    return send(kOfxActionOpenGLContextDetached, &inArgs);
}

// Opens a sequence of renders. It goes before the first renderAction, and endRenderAction closes
// the sequence after the last one.
OfxStatus Instance::beginRenderAction(OfxTime startFrame, OfxTime endFrame, OfxTime step, bool interactive,
                                      const RenderOptions& options) {
    return sendSequenceAction(*this, kOfxImageEffectActionBeginSequenceRender, {startFrame, endFrame}, step,
                              interactive, options);
}

// Takes the same arguments as beginRenderAction, so the plug-in can match the end of a sequence to
// its beginning.
OfxStatus Instance::endRenderAction(OfxTime startFrame, OfxTime endFrame, OfxTime step, bool interactive,
                                    const RenderOptions& options) {
    return sendSequenceAction(*this, kOfxImageEffectActionEndSequenceRender, {startFrame, endFrame}, step, interactive,
                              options);
}

// Renders one window of one frame in one view. The pixels go through the output clip, so there are
// no output arguments and the status is the whole answer.
OfxStatus Instance::renderAction(OfxTime time, const std::string& field, const OfxRectI& renderWindow,
                                 const RenderOptions& options, int viewsCount, const std::list<std::string>& planes) {
    static const Set rows = renderRows({
        Args::time,
        Args::field,
        Args::renderWindow,
        {kOfxImageEffectPropRenderView, eInt, 1},
        {kOfxImageEffectPropViewsToRender, eInt, 1, "1"},
        {kOfxImageEffectPropRenderPlanes, eString, 0},
        {kOfxImageEffectPropRenderQuality, eString, 1},
    });
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = renderArgs(rows, options);
    inArgs.setDoubleProperty(kOfxPropTime, time);
    inArgs.setStringProperty(kOfxImageEffectPropFieldToRender, field);
    inArgs.setRect(kOfxImageEffectPropRenderWindow, renderWindow);
    // The view is sent under two names: renderArgs has set the kFnOfx property, and this sets the
    // other, so a plug-in may read either.
    inArgs.setIntProperty(kOfxImageEffectPropRenderView, options.view);
    inArgs.setIntProperty(kOfxImageEffectPropViewsToRender, viewsCount);
    int index = 0;
    // The planes property has dimension 0 and grows with each index: two planes land at 0 and 1.
    // An empty list leaves the property without values.
    for (const std::string& plane : planes) inArgs.setStringProperty(kOfxImageEffectPropRenderPlanes, plane, index++);

    setClipsActionView(options.view);
    return send(kOfxImageEffectActionRender, &inArgs);
}

// Asks whether the effect is just a transform of one input, which lets the host apply the matrix
// itself instead of rendering. `clipName` and the nine values of `matrix` are written on
// kOfxStatOK only, so callers must check the status before using them.
OfxStatus Instance::getTransformAction(OfxTime time, const std::string& field, const OfxPointD& renderScale,
                                       bool qualityDraft, int view, std::string& clipName, double matrix[9]) {
    static const Set outRows = {Args::name, {kFnOfxPropMatrix2D, eDouble, 9}};
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = transformArgs(time, field, renderScale, qualityDraft, view);
    Set outArgs(outRows);
    setClipsActionView(view);
    const OfxStatus status = send(kFnOfxImageEffectActionGetTransform, &inArgs, &outArgs);
    if (status == kOfxStatOK) {
        clipName = outArgs.getStringProperty(kOfxPropName);
        outArgs.getDoublePropertyN(kFnOfxPropMatrix2D, matrix, 9);
    }
    return status;
}

// The wider form of getTransformAction: the answer can also hold a function that maps positions,
// with data for it. `distortion` is unchanged unless the status is kOfxStatOK.
OfxStatus Instance::getInverseDistortionAction(OfxTime time, const std::string& field, const OfxPointD& renderScale,
                                               bool qualityDraft, int view, InverseDistortion& distortion) {
    static const Set outRows = {
        Args::name,
        {kOfxPropMatrix3x3, eDouble, 9},
        {kOfxPropInverseDistortionFunction, ePointer, 1},
        {kOfxPropInverseDistortionFunctionData, ePointer, 1},
        {kOfxPropInverseDistortionFunctionDataSize, eInt, 1},
        {kOfxPropInverseDistortionDataFreeFunction, ePointer, 1},
    };
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = transformArgs(time, field, renderScale, qualityDraft, view);
    Set outArgs(outRows);
    setClipsActionView(view);
    const OfxStatus status = send(kOfxImageEffectActionGetInverseDistortion, &inArgs, &outArgs);
    if (status == kOfxStatOK) {
        distortion.clipName = outArgs.getStringProperty(kOfxPropName);
        outArgs.getDoublePropertyN(kOfxPropMatrix3x3, distortion.matrix, 9);
        distortion.function = outArgs.getPointerProperty(kOfxPropInverseDistortionFunction);
        distortion.data = outArgs.getPointerProperty(kOfxPropInverseDistortionFunctionData);
        distortion.dataSize = outArgs.getIntProperty(kOfxPropInverseDistortionFunctionDataSize);
        // The data belongs to the plug-in until freed with this function. Nothing here calls it,
        // so that duty passes to whoever holds `distortion`.
        distortion.freeDataFunction = outArgs.getPointerProperty(kOfxPropInverseDistortionDataFreeFunction);
    }
    return status;
}

}  // namespace OFX::Host::ImageEffect
