/*
 * Makes a node transparent to rendering: requests are redirected to input 0 at the same time and
 * view, and the node's transform is the identity.
 */
#include "engine/nodes/utility/NoOpBase.h"

namespace Ombrix {

void NoOpBase::addAcceptedComponents(int /*inputNb*/, PlaneList* planes) {
    // Appends to the list, so entries that the caller already put there are kept.
    planes->insert(planes->end(), {ImagePlaneDesc::getRGBComponents(), ImagePlaneDesc::getRGBAComponents(),
                                   ImagePlaneDesc::getAlphaComponents()});
}

bool NoOpBase::isIdentity(double time, const RenderScale& /*scale*/, const RectI& /*roi*/, ViewIdx view,
                          double* inputTime, ViewIdx* inputView, int* inputNb) {
    *inputTime = time;
    *inputView = view;
    *inputNb = 0;
    // Being an identity in every case means the engine can fetch input 0 instead of rendering this
    // node.
    return true;
}

bool NoOpBase::getInputsHoldingTransform(std::list<int>* inputs) const {
    inputs->push_back(0);
    return true;
}

StatusEnum NoOpBase::getTransform(double /*time*/, const RenderScale& /*scale*/, bool /*draftRender*/, ViewIdx /*view*/,
                                  EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform) {
    *inputToTransform = getInput(0);
    // With nothing connected there is no effect to apply the transform to, so the matrix is left
    // untouched.
    if (!*inputToTransform) return eStatusFailed;
    transform->setIdentity();
    return eStatusOK;
}

}  // namespace Ombrix
