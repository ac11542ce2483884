#pragma once

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/BuiltinEffect.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix::Test {

/// A writer of an 8x8 image that touches no file, and records the frames and views that it was given.
class FakeWriter : public BuiltinEffect<OutputEffectInstance> {
public:
    using Written = std::vector<std::pair<int, int>>;

    explicit FakeWriter(const NodePtr& node) : BuiltinEffect(node, {"test.Writer", "Writer", "A writer for tests."}) {}

    /// Runs before a frame counts as written. Anything but OK ends the render action with that status.
    std::function<StatusEnum(int frame)> onRender;
    SequentialPreferenceEnum order = eSequentialPreferenceNotSequential;
    bool viewAware = false;
    bool videoWriter = false;
    KnobOutputFilePtr filename;
    StatusEnum beginStatus = eStatusOK;
    StatusEnum endStatus = eStatusOK;
    /// "begin" or "end", then first, last and step, as in "begin 1-7:3".
    std::vector<std::string> sequenceCalls;

    Written takeWritten() {
        const std::lock_guard lock(_mutex);
        return std::exchange(_written, {});
    }

    bool isWriter() const override { return true; }
    bool isOutput() const override { return true; }
    bool isViewAware() const override { return viewAware; }
    bool isVideoWriter() const override { return videoWriter; }
    int getNInputs() const override { return 1; }
    bool isInputOptional(int /*inputNb*/) const override { return true; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    SequentialPreferenceEnum getSequentialPreference() const override { return order; }
    StatusEnum beginSequenceRender(const SequenceRenderArgs& args) override {
        recordSequenceCall("begin", args);
        return beginStatus;
    }
    StatusEnum endSequenceRender(const SequenceRenderArgs& args) override {
        recordSequenceCall("end", args);
        return endStatus;
    }

    void initializeKnobs() override {
        filename = PageBuilder(*this, "Controls", "Controls").add<KnobOutputFile>("filename", "File");
        filename->setDefaultValue("out.#.exr");
    }

    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 8, 8);
        return eStatusOK;
    }

    StatusEnum render(const RenderActionArgs& args) override {
        if (const StatusEnum status = onRender ? onRender(args.time) : eStatusOK; status != eStatusOK) return status;
        // Its image is what it wrote: nothing that the host would take for bad pixels.
        for (const auto& [plane, image] : args.outputPlanes) image->fillZero(args.roi);
        const std::lock_guard lock(_mutex);
        _written.emplace_back(args.time, args.view);
        return eStatusOK;
    }

private:
    void recordSequenceCall(const std::string& name, const SequenceRenderArgs& args) {
        const std::lock_guard lock(_mutex);
        std::ostringstream call;
        call << name << ' ' << args.first << '-' << args.last << ':' << args.step;
        sequenceCalls.push_back(call.str());
    }

    std::mutex _mutex;
    Written _written;
};

}  // namespace Ombrix::Test
