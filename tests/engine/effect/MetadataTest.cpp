#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

class Metadata : public RenderTest {
protected:
    static void prefer(TestEffect& effect, std::function<void(NodeMetadata&)> preference) {
        effect.preferMetadata = std::move(preference);
        effect.refreshMetadata_public(true);
    }

    static QString warningOf(const EffectInstance& effect, Node::StreamWarningEnum kind) {
        std::map<Node::StreamWarningEnum, QString> warnings;
        effect.getNode()->getStreamWarnings(&warnings);
        return warnings[kind];
    }
};

TEST_F(Metadata, FollowsTheInputs) {
    auto& a = add<RampEffect>();
    auto& b = add<RampEffect>();
    auto& average = add<AverageEffect>({&a, &b});
    EXPECT_EQ(average.getPremult(), eImagePremultiplicationPremultiplied);
    EXPECT_TRUE(warningOf(average, Node::eStreamWarningFrameRate).isEmpty());

    prefer(a, [](NodeMetadata& metadata) {
        metadata.setPixelAspectRatio(-1, 2.);
        metadata.setOutputFormat({0, 0, 100, 50});
        metadata.setOutputPremult(eImagePremultiplicationUnPremultiplied);
    });
    EXPECT_EQ(average.getAspectRatio(1), 2.);
    EXPECT_EQ(average.getOutputFormat(), RectI(0, 0, 100, 50));
    EXPECT_EQ(average.getPremult(), eImagePremultiplicationPremultiplied);

    prefer(b, [](NodeMetadata& metadata) {
        metadata.setOutputFrameRate(60.);
        metadata.setOutputPremult(eImagePremultiplicationOpaque);
    });
    EXPECT_EQ(average.getFrameRate(), 60.);
    EXPECT_EQ(average.getPremult(), eImagePremultiplicationUnPremultiplied);
    EXPECT_FALSE(warningOf(average, Node::eStreamWarningFrameRate).isEmpty());
}

TEST_F(Metadata, TheJoinOfADiamondIsRefreshedOnceAfterBothBranches) {
    for (const bool longBranchFirst : {false, true}) {
        auto& top = add<RampEffect>();
        auto& join = add<AverageEffect>();
        // The output takes its format from input 0, the long branch.
        if (!longBranchFirst) join.getNode()->connectInput(top.getNode(), 1);
        join.getNode()->connectInput(add<GainEffect>({&add<GainEffect>({&top})}).getNode(), 0);
        if (longBranchFirst) join.getNode()->connectInput(top.getNode(), 1);

        int refreshes = 0;
        join.preferMetadata = [&refreshes](NodeMetadata&) { ++refreshes; };
        prefer(top, [](NodeMetadata& metadata) { metadata.setOutputFormat({0, 0, 10, 10}); });
        join.preferMetadata = nullptr;
        EXPECT_EQ(join.getOutputFormat(), RectI(0, 0, 10, 10));
        EXPECT_EQ(refreshes, 1);
    }
}

TEST_F(Metadata, IsClampedToWhatTheNodeSupportsAndWarnsOfLostDepth) {
    class Rgb8 : public GainEffect {
    public:
        explicit Rgb8(const NodePtr& node) : GainEffect(node, "Narrow") {}
        void addAcceptedComponents(int, PlaneList* planes) override { *planes = {ImagePlaneDesc::getRGBComponents()}; }
        void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
            *depths = {eImageBitDepthByte};
        }
    };
    auto& narrow = add<Rgb8>({&add<RampEffect>()});
    EXPECT_EQ(narrow.getMetadataNComps(-1), 3);
    EXPECT_EQ(narrow.getBitDepth(0), eImageBitDepthByte);
    EXPECT_EQ(narrow.getPremult(), eImagePremultiplicationOpaque);
    EXPECT_TRUE(warningOf(narrow, Node::eStreamWarningBitDepth).endsWith("\nRamp1 (32f) ----> Narrow1 (8u)\n"));
}

TEST_F(Metadata, FrameVaryingReachesDownstreamWithoutANewHash) {
    auto& ramp = add<RampEffect>();
    auto& bottom = add<GainEffect>({&add<GainEffect>({&ramp})});
    EXPECT_FALSE(bottom.isFrameVaryingOrAnimated_Recursive());
    prefer(ramp, [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); });
    EXPECT_TRUE(bottom.isFrameVaryingOrAnimated_Recursive());
}

}  // namespace
}  // namespace Ombrix::Test
