/*
 * Loads the built plugin bundle into a small fake host and checks the exact set of plugin
 * identifiers. Each plugin must support the general context, and each context it lists must yield
 * a descriptor with an output clip.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/hostsupport/FakeHost.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

TEST(KelvoInTheGenericHost, EveryPluginIsFoundAndDescribesItselfInEachOfItsContexts) {
    // The bundle alone in a folder of its own, so that the host finds nothing else.
    const TempDir dir;
    std::filesystem::copy(OMBRIX_BUNDLE_DIR "/Kelvo.ofx.bundle", dir.file("Kelvo.ofx.bundle"),
                          std::filesystem::copy_options::recursive);
    // The host searches this folder only, and the folder is declared first so that it outlives the
    // host.
    FakeHost host({dir.path()});
    host.registry().scanPluginFiles();
    const Strings expected = {
        "kelvo.cimg.CImgBlur",          "kelvo.openfx.ColorCorrectPlugin", "kelvo.openfx.ConstantPlugin",
        "kelvo.openfx.CornerPinPlugin", "kelvo.openfx.FrameHold",          "kelvo.openfx.FrameRange",
        "kelvo.openfx.GradePlugin",     "kelvo.openfx.MergePlugin",        "kelvo.openfx.Retime",
        "kelvo.openfx.RotoPlugin",      "kelvo.openfx.TransformPlugin",    "kelvo.openfx.ZururidER",
        "kelvo.openfx.timeOffset"};
    Strings found;
    for (const auto& [id, plugin] : host.effects.getPluginsByID()) {
        SCOPED_TRACE(id);
        found.push_back(id);
        const auto& contexts = plugin->getContexts();
        EXPECT_TRUE(contexts.count(kOfxImageEffectContextGeneral));
        for (const std::string& context : contexts) {
            OFX::Host::ImageEffect::Descriptor* described = plugin->getContext(context);
            // Stops here on null, since the next check dereferences the descriptor.
            ASSERT_NE(described, nullptr) << context;
            EXPECT_TRUE(described->getClips().count(kOfxImageEffectOutputClipName)) << context;
        }
    }
    // The expected list is in byte order, where capitals precede small letters, so timeOffset
    // comes last.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // The first message is read only when the check fails, so an empty list is never accessed.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

}  // namespace
}  // namespace Ombrix::Test
