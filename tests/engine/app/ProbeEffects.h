/*
 * Provides a writer node whose rendering is a callback supplied by the test, so that frames can be
 * counted, delayed or made to fail without image files. The engine creates the node's parameters
 * through initializeKnobs, asks for its fixed region and then calls render, which hands over to
 * onFrame. That callback is shared by all instances and must be set before anything renders,
 * because calling an empty std::function throws.
 */
#pragma once

#include <functional>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix::Test {

/// A writer of 8 by 8 pixels that has no input and writes nothing.
class ProbeWriter : public OutputEffectInstance {
public:
    /// Called on a render thread for every frame of every probe.
    static inline std::function<StatusEnum(ProbeWriter& writer, int frame)> onFrame;

    using OutputEffectInstance::OutputEffectInstance;

    // Looks the parameter up by the name given in initializeKnobs, so it works only once the
    // parameters exist.
    std::string filename() const { return getKnobByNameAndType<KnobOutputFile>("filename")->getValue(); }

    std::string getPluginID() const override { return "test.Probe"; }
    std::string getPluginLabel() const override { return "Probe"; }
    std::string getPluginDescription() const override { return "Counts frames."; }
    void getPluginGrouping(std::list<std::string>* grouping) const override { *grouping = {"Test/Odd"}; }
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    bool isWriter() const override { return true; }
    int getNInputs() const override { return 0; }
    bool isInputOptional(int) const override { return true; }
    // Declares that frames may be rendered at the same time, so onFrame has to guard whatever data
    // it shares between calls.
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    void addAcceptedComponents(int, PlaneList* planes) override { *planes = {ImagePlaneDesc::getRGBAComponents()}; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override { *depths = {eImageBitDepthFloat}; }

    void initializeKnobs() override {
        const auto file = KnobFactory::createKnob<KnobOutputFile>(this, "filename");
        file->setName("filename");
        file->setDefaultValue("default#.exr");
    }

    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 8, 8);
        return eStatusOK;
    }

    // The status from onFrame becomes the result of the frame, so a test makes a frame fail by
    // returning a failure. The cast drops any fraction of the time.
    StatusEnum render(const RenderActionArgs& args) override { return onFrame(*this, static_cast<int>(args.time)); }
};

}  // namespace Ombrix::Test
