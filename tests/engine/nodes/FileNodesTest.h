/*
 * Sets up an application in which the one-number readers and writers are the registered file
 * plug-ins, and gives tests short ways to create file nodes, reach the plug-in embedded in them
 * and edit parameters as a user would. SetUp() registers the effects before the formats that name
 * them. An instance runs in the background until showWindow() is called, so a test chooses when
 * dialogs and lasting messages come into play. One helper holds a render inside a reader while the
 * test replaces that reader.
 */
#pragma once

#include <gmock/gmock.h>

#include <QScopeGuard>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "tests/engine/nodes/FakeFilePlugins.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {

using OIIOReader = FakeReader<kFakeReadOIIO>;

/// An instance whose file dialogs give a chosen answer, and that pretends to have a window when asked.
class DialogInstance : public AppInstance {
public:
    using AppInstance::AppInstance;

    bool isBackground() const override { return !hasGui; }
    std::string openImageFileDialog() override { return dialogAnswer; }
    std::string saveImageFileDialog() override { return dialogAnswer; }
    // The override is const, so the log it appends to is mutable. Messages pile up until a test
    // clears them.
    void errorDialog(const std::string& title, const std::string& message, bool) const override {
        errors += title + ": " + message + '\n';
    }

    bool hasGui = false;
    std::string dialogAnswer;
    mutable std::string errors;
};

/// "test.Frame": every sample is the frame number.
class FrameEffect : public TestEffect {
public:
    explicit FrameEffect(const NodePtr& node) : TestEffect(node, "Frame", 0) {
        // The pixels depend on the time alone, so the metadata declares that frames differ.
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
    }

    bool isGenerator() const override { return true; }
    void getFrameRange(double* first, double* last) override {
        *first = 1;
        *last = 10;
    }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 4, 4);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        // The time is copied into the shader, which may then outlive args.
        return [time = static_cast<float>(args.time)](int, int, int) { return time; };
    }
};

/// Fake readers for exr, png (two of them) and mov, and one that is not bundled for xyz; fake writers likewise.
class FileNodesTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        registerEffect<FakeReader<kFakeReadOIIO>>();
        registerEffect<FakeReader<kFakeReadPNG>>();
        registerEffect<FakeReader<kFakeReadFFmpeg>>();
        registerEffect<FakeReader<kFakeReadOther>>();
        registerEffect<FakeWriter<kFakeWriteOIIO>>();
        registerEffect<FakeWriter<kFakeWritePNG>>();
        registerEffect<FakeWriter<kFakeWriteFFmpeg>>();
        registerEffect<FrameEffect>();
        for (const bool isReader : {true, false}) {
            // The last argument ranks the plug-ins of one extension: for png the OIIO reader has 2
            // against 1, and the tests expect it to be the default.
            registerFileFormat(isReader, "exr", isReader ? kFakeReadOIIO : kFakeWriteOIIO, 2);
            registerFileFormat(isReader, "png", isReader ? kFakeReadOIIO : kFakeWriteOIIO, 2);
            registerFileFormat(isReader, "png", isReader ? kFakeReadPNG : kFakeWritePNG, 1);
            registerFileFormat(isReader, "mov", isReader ? kFakeReadFFmpeg : kFakeWriteFFmpeg, 2);
        }
        // A format can name a plug-in that is not bundled; this one lets a test see it refused.
        registerFileFormat(true, "xyz", kFakeReadOther, 1);
    }

    AppInstancePtr makeInstance(int appID) override { return std::make_shared<DialogInstance>(appID); }
    DialogInstance& instance() const { return static_cast<DialogInstance&>(*app()); }
    /// Out of background mode, messages stay on the nodes and dialogs open.
    void showWindow() {
        showsDialogs = true;
        instance().hasGui = true;
    }

    NodePtr createReader(const std::string& fileName) {
        CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
        return app()->createReader(fileName, args);
    }
    NodePtr createWriter(const std::string& fileName, int first = INT_MIN, int last = INT_MAX) {
        CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
        return app()->createWriter(fileName, args, first, last);
    }

    static NodePtr embeddedOf(const NodePtr& node) { return node->getEffectInstance()->getEmbeddedNode(); }
    static std::string embeddedID(const NodePtr& node) {
        const NodePtr embedded = embeddedOf(node);
        return embedded ? embedded->getPluginID() : std::string();
    }
    // Gives null when nothing is embedded and also when the embedded effect is of another type.
    template <typename Effect>
    static std::shared_ptr<Effect> embeddedEffect(const NodePtr& node) {
        const NodePtr embedded = embeddedOf(node);
        return embedded ? std::dynamic_pointer_cast<Effect>(embedded->getEffectInstance()) : nullptr;
    }

    template <typename K>
    static std::shared_ptr<K> param(const NodePtr& node, const std::string& name) {
        const auto knob = node->getEffectInstance()->getKnobByNameAndType<K>(name);
        // Throwing fails the test with the name of the parameter, so callers can use the result
        // without a null check. A knob of the right name but another type counts as missing.
        if (!knob) throw std::invalid_argument("no parameter " + name);
        return knob;
    }
    static bool hasParam(const NodePtr& node, const std::string& name) {
        return node->getEffectInstance()->getKnobByName(name) != nullptr;
    }
    /// The script names of the children of the node's page "Controls".
    static std::vector<std::string> pageOf(const NodePtr& node) {
        std::vector<std::string> names;
        for (const KnobIPtr& knob : param<KnobPage>(node, "Controls")->getChildren()) names.push_back(knob->getName());
        return names;
    }
    // Edits with the reason of a user's change rather than with a plain setValue(), and returns
    // the name so that a test can write a file, set it and keep its path in one line.
    static std::string setFileName(const NodePtr& node, const std::string& fileName) {
        param<KnobStringBase>(node, "filename")
            ->setValue(fileName, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        return fileName;
    }

    static std::string persistentMessage(const NodePtr& node) {
        QString message;
        int type = 0;
        node->getPersistentMessage(&message, &type, false);
        return message.toStdString();
    }

    /// What a render saw while `swap` replaced a plug-in under it.
    struct SwapDuringRender {
        bool leftBeforeSwapReturned = false;
        bool abortSeen = false;
        bool paramsThere = false;
    };

    /// Renders frames 1 to 3 of `write`, whose reader waits inside its render until it is aborted; then, with a
    /// render inside, calls `swap`, and waits until the render has left. `paramsThere` says whether `owner`'s
    /// parameter `paramName` was still `param` when the render left.
    SwapDuringRender swapDuringRender(const NodePtr& write, const NodePtr& owner, const std::string& paramName,
                                      const std::function<KnobIPtr(OIIOReader&)>& param,
                                      const std::function<void()>& swap) {
        // Written on render threads and read on the test's thread, hence atomic.
        std::atomic<bool> entered{false}, abortSeen{false}, paramsThere{false}, left{false};
        OIIOReader::onRender = [&](OIIOReader& reader) {
            entered = true;
            // The deadline ends the wait if no abort comes, so a failing test ends too; abortSeen
            // is then false.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!reader.aborted() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            abortSeen = reader.aborted();
            // Compares the objects, not their values: a parameter that was removed, or made anew
            // under the same name, gives false.
            paramsThere = owner->getEffectInstance()->getKnobByName(paramName) == param(reader);
            // Set last, so that whoever sees it true also finds the two results above.
            left = true;
        };
        // The hook is static and refers to locals of this call, so it is cleared on each way out,
        // including the early return below.
        const auto reset = qScopeGuard([] { OIIOReader::onRender = nullptr; });
        SwapDuringRender seen;
        EXPECT_TRUE(app()->startWritersRendering(false, {{effectOf<OutputEffectInstance>(write).get(), 1, 3, 1}}));
        for (int wait = 0; !entered && wait < 10000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(entered) << "no render reached the reader";
        if (!entered) return seen;

        swap();
        // Read before the wait below, so it tells whether swap() itself held back until the render
        // had left.
        seen.leftBeforeSwapReturned = left;
        // Waits at least 20 seconds, longer than the reader's own limit of 10, so a render that
        // was never aborted is still waited for.
        for (int wait = 0; !left && wait < 20000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.abortSeen = abortSeen;
        seen.paramsThere = paramsThere;
        return seen;
    }

    TempDir folder;
};

}  // namespace Ombrix::Test
