/*
 * Registers a plug-in that passes each action to a function set at run time, and describes itself
 * as a plain filter with a source and an output clip when that function leaves the answer open.
 */
#include "tests/probe/bundle/Registry.h"

namespace Probe {
namespace {

ScriptFunction script = nullptr;
void* scriptData = nullptr;

OfxStatus answer(const Call& call) {
    const OfxStatus status = script ? script(scriptData, call) : kOfxStatReplyDefault;
    // Any other status, kOfxStatOK included, skips the description below.
    if (status != kOfxStatReplyDefault) return status;

    if (call.action == kOfxActionDescribe) call.describeFilter("Scripted");
    if (call.action == kOfxImageEffectActionDescribeInContext) {
        call.defineClip(kOfxImageEffectSimpleSourceClipName);
        call.defineClip(kOfxImageEffectOutputClipName);
    }
    return status;
}

const Registration<answer> registration("ombrix.probe.Scripted");

}  // namespace
}  // namespace Probe

void OfxProbeSetScript(Probe::ScriptFunction function, void* data) {
    Probe::script = function;
    Probe::scriptData = data;
}
