/*
 * Multiplies a float RGBA image by the parameter "gain". answer sorts the actions: it describes
 * the effect, reports a gain of 1 as identity, and passes a render on to render. That fetches both
 * images and the gain into a Job, which renderRows then works through on the host's threads.
 */
#include "tests/probe/bundle/Registry.h"

namespace Probe {
namespace {

/// A float RGBA image of a clip, released at the end of the scope.
class Pixels {
public:
    Pixels(const Call& call, const char* clip, OfxTime time) : _call(call) {
        // On failure the bounds stay empty, so at() returns null for every pixel.
        if (call.effects().clipGetImage(call.clip(clip), time, nullptr, &_image) != kOfxStatOK) return;
        // Fills x1, y1, x2 and y2 in one go, which relies on the four ints lying next to each
        // other in OfxRectI.
        call.props().propGetIntN(_image, kOfxImagePropBounds, 4, &_bounds.x1);
        _rowBytes = call.getInt(_image, kOfxImagePropRowBytes);
        _data = static_cast<char*>(call.getPointer(_image, kOfxImagePropData));
    }
    ~Pixels() {
        if (_image) _call.effects().clipReleaseImage(_image);
    }

    /// Null outside the image.
    float* at(int x, int y) const {
        if (x < _bounds.x1 || x >= _bounds.x2 || y < _bounds.y1 || y >= _bounds.y2) return nullptr;
        // The row step is in bytes and may include padding or be negative, hence the char pointer;
        // only then does the step become 4 floats per pixel.
        return reinterpret_cast<float*>(_data + ptrdiff_t{y - _bounds.y1} * _rowBytes) + 4 * (x - _bounds.x1);
    }

private:
    const Call& _call;
    OfxPropertySetHandle _image = nullptr;
    OfxRectI _bounds{};
    int _rowBytes = 0;
    char* _data = nullptr;
};

struct Job {
    Pixels source;
    Pixels output;
    double gain;
    OfxRectI window{};
};

void renderRows(unsigned int thread, unsigned int threadCount, void* data) {
    const Job& job = *static_cast<Job*>(data);
    // Rows are dealt out in turn: with 2 threads and y1 = 10, thread 0 takes 10, 12, 14 and thread
    // 1 takes 11, 13, 15. No row is written twice, so no lock is needed.
    for (int y = job.window.y1 + static_cast<int>(thread); y < job.window.y2; y += static_cast<int>(threadCount)) {
        for (int x = job.window.x1; x < job.window.x2; ++x) {
            const float* in = job.source.at(x, y);
            float* out = job.output.at(x, y);
            // Pixels outside the output are skipped; those with no source become 0 in all four
            // channels.
            for (int c = 0; out && c < 4; ++c) out[c] = in ? static_cast<float>(in[c] * job.gain) : 0;
        }
    }
}

double gainAt(const Call& call, OfxTime time) {
    double gain = 0;
    call.params().paramGetValueAtTime(call.param("gain"), time, &gain);
    return gain;
}

OfxStatus render(const Call& call) {
    const OfxTime time = call.getDouble(call.inArgs, kOfxPropTime);
    // Both Pixels are built in place. A copy would release the same image twice.
    Job job{{call, kOfxImageEffectSimpleSourceClipName, time},
            {call, kOfxImageEffectOutputClipName, time},
            gainAt(call, time)};
    call.props().propGetIntN(call.inArgs, kOfxImageEffectPropRenderWindow, 4, &job.window.x1);
    // Null if the output image could not be had or does not hold the first pixel of the window.
    if (!job.output.at(job.window.x1, job.window.y1)) return kOfxStatFailed;
    // multiThread returns only when all threads have finished, so `job` may live on the stack.
    return call.suite<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite).multiThread(renderRows, 2, &job);
}

OfxStatus answer(const Call& call) {
    if (call.action == kOfxImageEffectActionRender) return render(call);
    if (call.action == kOfxActionDescribe) {
        call.describeFilter("Gain");
        return kOfxStatOK;
    }
    if (call.action == kOfxImageEffectActionDescribeInContext) {
        call.defineClip(kOfxImageEffectSimpleSourceClipName);
        call.defineClip(kOfxImageEffectOutputClipName);
        return call.setDoubles(call.defineParam(kOfxParamTypeDouble, "gain"), kOfxParamPropDefault, {1});
    }
    // With gain 1 the host is told to use the source clip instead of rendering. Any other gain
    // falls through to the default reply, which means no identity. As the default is 1, a new
    // effect starts as identity.
    if (call.action == kOfxImageEffectActionIsIdentity &&
        gainAt(call, call.getDouble(call.inArgs, kOfxPropTime)) == 1) {
        return call.setStrings(call.outArgs, kOfxPropName, {kOfxImageEffectSimpleSourceClipName});
    }
    return kOfxStatReplyDefault;
}

const Registration<answer> registration("ombrix.probe.Gain");

}  // namespace
}  // namespace Probe
