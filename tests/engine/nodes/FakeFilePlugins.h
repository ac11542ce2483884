/*
 * Simulates image file plug-ins with files that hold one number as text, so that a pixel tells
 * which file was read. A reader or writer declares its parameters through a shared base, which
 * decides whether they live on the effect or on the node around it. A render turns frame and view
 * into a path: the reader fills its image from that file, while the writer pulls its input and
 * saves one sample. Parameters have to be declared before a frame range or a render is asked for,
 * since both use the stored pointers.
 */
#pragma once

// Readers and writers of one-number files, registered under the identifiers of bundled plug-ins. Like the OpenFX
// layer, they put their parameters on the Read or Write node that embeds them, and take over a parameter of the
// same name that the node holds already, reset to its default.

#include <QDir>
#include <QFileInfo>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/BuiltinEffect.h"
#include "engine/image/Image.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix::Test {

// These are named arrays because a string literal cannot be a template argument. Being inline,
// each has one address in the whole program, so FakeReader<kFakeReadOIIO> is the same type, with
// the same static onRender, in every source file that names it.
inline constexpr char kFakeReadOIIO[] = "velkafx.openfx.ReadOIIO";
inline constexpr char kFakeReadFFmpeg[] = "velkafx.openfx.ReadFFmpeg";
inline constexpr char kFakeReadPNG[] = "velkafx.openfx.ReadPNG";
inline constexpr char kFakeReadOther[] = "test.ReadOther";
inline constexpr char kFakeWriteOIIO[] = "velkafx.openfx.WriteOIIO";
inline constexpr char kFakeWriteFFmpeg[] = "velkafx.openfx.WriteFFmpeg";
inline constexpr char kFakeWritePNG[] = "velkafx.openfx.WritePNG";

/// The value stored in a file; NaN when there is none.
inline float readNumber(const std::string& path) {
    std::ifstream stream(path);
    float value = 0;
    // The extraction fails both for a file that cannot be opened and for text that does not start
    // with a number, so either gives NaN.
    return stream >> value ? value : std::numeric_limits<float>::quiet_NaN();
}

/// Declares parameters as a bundled plug-in does.
template <typename Base>
class FakeFilePlugin : public BuiltinEffect<Base> {
public:
    using BuiltinEffect<Base>::BuiltinEffect;

    /// The file names that a change of "filename" told this instance of. Main thread.
    std::vector<std::string> filesHeard;

    // Names are logged in order and repeats are kept, so back() is the latest one. The cast relies
    // on "filename" being a string-based knob, as the reader and the writer below declare it.
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                     bool /*originatedFromMainThread*/) override {
        if (knob->getName() != "filename") return false;
        filesHeard.push_back(static_cast<KnobStringBase*>(knob)->getValue());
        return true;
    }

protected:
    // Goes from this effect's node to the node that contains it and on to that node's effect. Any
    // step may give null, and then the effect holds its parameters itself. So does kFakeReadOther,
    // even inside a container, because its identifier is not a bundled one.
    KnobHolder& paramHolder() {
        const NodePtr node = this->getNode();
        const NodePtr container = node ? node->getIOContainer() : nullptr;
        const EffectInstancePtr wrapper = container ? container->getEffectInstance() : nullptr;
        const std::string id = this->getPluginID();
        return wrapper && (isBundledReader(id, false) || isBundledWriter(id, false)) ? *wrapper : *this;
    }

    template <typename K>
    std::shared_ptr<K> declare(const std::string& name, int dimension = 1) {
        if (!_page) _page = findOrCreate<KnobPage>("Controls", 1);
        auto knob = findOrCreate<K>(name, dimension);
        _page->addKnob(knob);
        return knob;
    }

    std::shared_ptr<KnobChoice> declareChoice(const std::string& name, std::vector<std::string> options) {
        auto choice = declare<KnobChoice>(name);
        choice->populateChoices(std::vector<ChoiceOption>(options.begin(), options.end()));
        choice->setDefaultValue(0);
        return choice;
    }

private:
    // Takes over a knob only when name, type and dimension all agree; a one-dimensional
    // "originalFrameRange" would not do for the reader, which asks for two. Otherwise a new knob
    // is made on the holder.
    template <typename K>
    std::shared_ptr<K> findOrCreate(const std::string& name, int dimension) {
        KnobHolder& holder = paramHolder();
        auto knob = holder.getKnobByNameAndType<K>(name);
        if (knob && knob->getDimension() == dimension) {
            // The knob may still hang on a page from an earlier declaration, so it is detached
            // before declare() adds it to the page again.
            knob->resetParent();
        } else {
            knob = KnobFactory::createKnob<K>(&holder, name, dimension);
            knob->setName(name);
        }
        // With the wrapper as holder, the effect lists the knob as well, so both refer to one
        // object and one value.
        if (&holder != this) this->addKnob(knob);
        return knob;
    }

    KnobPagePtr _page;
};

/// Paints the number in the frame's file over a 4x4 image. A missing file fails the render.
template <const char* PluginID>
class FakeReader : public FakeFilePlugin<EffectInstance> {
public:
    static constexpr bool kHasMetadataButton = std::string_view(PluginID) == kFakeReadPNG;

    explicit FakeReader(const NodePtr& node) : FakeFilePlugin(node, {PluginID, PluginID, "A reader for tests."}) {}

    /// Runs first in every render of a reader of this kind, on the render's thread.
    static inline std::function<void(FakeReader&)> onRender;

    KnobFilePtr filename;
    KnobIntPtr firstFrame, lastFrame, originalFrameRange, quality;
    KnobBoolPtr customFps;
    // Stays null unless kHasMetadataButton holds, so the comparison in knobChanged() then matches
    // no real knob.
    KnobButtonPtr showMetadata;
    int metadataShown = 0;

    bool isReader() const override { return true; }
    bool isGenerator() const override { return true; }
    int getNInputs() const override { return 0; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthFloat);
    }

    void initializeKnobs() override {
        filename = declare<KnobFile>("filename");
        filename->setSequenceInput();
        firstFrame = declare<KnobInt>("firstFrame");
        lastFrame = declare<KnobInt>("lastFrame");
        originalFrameRange = declare<KnobInt>("originalFrameRange", 2);
        // Choices count from 0, so 3 is "error", in place of the 0 that declareChoice() sets.
        declareChoice("onMissingFrame", {"previous", "next", "nearest", "error", "black"})->setDefaultValue(3);
        declare<KnobDouble>("frameRate")->setDefaultValue(24);
        customFps = declare<KnobBool>("customFps");
        declare<KnobString>("ocioInputSpace")->setDefaultValue("linear");
        quality = declare<KnobInt>("decodeQuality");
        quality->setDefaultValue(5);
        if (kHasMetadataButton) showMetadata = declare<KnobButton>("showMetadata");
        for (const KnobIntPtr& frame : {firstFrame, lastFrame}) frame->setDefaultValue(1);
        originalFrameRange->setDefaultValue(1, 0);
        originalFrameRange->setDefaultValue(1, 1);
    }

    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override {
        // The count is at least 1 after the increment, so it converts to true: the button was
        // handled.
        if (knob == showMetadata.get()) return ++metadataShown;
        return FakeFilePlugin::knobChanged(knob, reason, view, time, originatedFromMainThread);
    }

    void getFrameRange(double* first, double* last) override {
        *first = firstFrame->getValue();
        *last = lastFrame->getValue();
    }

    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 4, 4);
        return eStatusOK;
    }

    StatusEnum render(const RenderActionArgs& args) override {
        if (onRender) onRender(*this);
        // The knob gives the path for this frame and view. Time is cut to a whole frame, so 3.7
        // reads frame 3.
        const float value = readNumber(filename->getFileName(static_cast<int>(args.time), args.view));
        if (std::isnan(value)) return eStatusFailed;
        for (const auto& [plane, image] : args.outputPlanes) {
            for (int y = args.roi.y1; y < args.roi.y2; ++y) {
                // Each row is looked up anew, so nothing is assumed about padding between rows. A
                // region 4 wide with 4 components takes 16 floats a row; the cast fits because
                // addSupportedBitDepth() offers float alone.
                auto* sample = reinterpret_cast<float*>(image->pixelAt(args.roi.x1, y));
                for (int i = 0; i < args.roi.width() * image->getComponentsCount(); ++i) *sample++ = value;
            }
        }
        return eStatusOK;
    }
};

/// Writes the first sample of each frame of its input into the frame's file, which it names by number.
template <const char* PluginID>
class FakeWriter : public FakeFilePlugin<OutputEffectInstance> {
public:
    explicit FakeWriter(const NodePtr& node) : FakeFilePlugin(node, {PluginID, PluginID, "A writer for tests."}) {}

    KnobOutputFilePtr filename;
    KnobChoicePtr frameRange, bitDepth;
    KnobIntPtr firstFrame, lastFrame;
    KnobStringPtr outputSpace;

    std::vector<int> written() const {
        const std::lock_guard lock(_mutex);
        return _written;
    }

    bool isWriter() const override { return true; }
    bool isOutput() const override { return true; }
    int getNInputs() const override { return 1; }
    std::string getInputLabel(int /*inputNb*/) const override { return "Source"; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->push_back(eImageBitDepthFloat);
    }

    void initializeKnobs() override {
        filename = declare<KnobOutputFile>("filename");
        frameRange = declareChoice("frameRange", {"input", "project", "manual"});
        firstFrame = declare<KnobInt>("firstFrame");
        lastFrame = declare<KnobInt>("lastFrame");
        firstFrame->setDefaultValue(1);
        lastFrame->setDefaultValue(1);
        declareChoice("inputPremult", {"opaque", "premultiplied", "unpremultiplied"})->setDefaultValue(1);
        outputSpace = declare<KnobString>("ocioOutputSpace");
        outputSpace->setDefaultValue("sRGB");
        bitDepth = declareChoice("bitDepth", {"auto", "8u", "16u", "16f", "32f"});
    }

    // Follows the order of the menu: 0 asks the input, or gives 1 to 1 when none is connected; 1
    // takes the project's range; 2 falls to the default branch and uses the two frame knobs.
    void getFrameRange(double* first, double* last) override {
        switch (frameRange->getValue()) {
            case 0:
                if (const EffectInstancePtr input = getInput(0)) return input->getFrameRange(first, last);
                *first = *last = 1;
                break;
            case 1:
                getApp()->getFrameRange(first, last);
                break;
            default:
                *first = firstFrame->getValue();
                *last = lastFrame->getValue();
        }
    }

    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 4, 4);
        return eStatusOK;
    }

    StatusEnum render(const RenderActionArgs& args) override {
        GetImageArgs request;
        request.time = args.time;
        request.view = args.view;
        request.scale = args.requestedScale;
        const ImagePtr source = getImage(request);
        if (!source) return eStatusFailed;
        const float value = *reinterpret_cast<const float*>(source->pixelAt(0, 0));
        const QString path = filename->generateFileNameAtTime(static_cast<int>(args.time), args.view);
        QDir().mkpath(QFileInfo(path).path());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the frame is recorded below.
        std::ofstream(path.toStdString()) << value;

        // Frames may finish on several threads at once, so the list needs the lock. Entries stand
        // in order of completion, which need not be frame order.
        const std::lock_guard lock(_mutex);
        _written.push_back(static_cast<int>(args.time));
        return eStatusOK;
    }

private:
    mutable std::mutex _mutex;
    std::vector<int> _written;
};

}  // namespace Ombrix::Test
