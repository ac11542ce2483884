/*
 * Checks how an effect's metadata, such as format, frame rate and premultiplication, is derived
 * from its inputs, clamped to what the node supports and passed on downstream. A test sets the
 * preferMetadata hook of an effect and then refreshes it, since assigning the hook alone starts
 * nothing. The results are mostly read from nodes further down. The long test near the end makes
 * the same switches in two like chains, one by one and inside an EvaluationBatch_RAII, and expects
 * equal metadata in both.
 */
#include "engine/effect/EvaluationBatch.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

class Metadata : public RenderTest {
protected:
    // Sets the hook and refreshes at once; the refresh goes on to the nodes below, where the tests
    // read the outcome.
    static void prefer(TestEffect& effect, std::function<void(NodeMetadata&)> preference) {
        effect.preferMetadata = std::move(preference);
        effect.refreshMetadata_public(true);
    }

    static QString warningOf(const EffectInstance& effect, Node::StreamWarningEnum kind) {
        std::map<Node::StreamWarningEnum, QString> warnings;
        effect.getNode()->getStreamWarnings(&warnings);
        // Looking up a kind that has no warning inserts an empty string into this local map, so
        // "no warning" reads as an empty text.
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
    // Input 1 is b, which was given no preference: the average wants the aspect ratio of a for
    // that input as well.
    EXPECT_EQ(average.getAspectRatio(1), 2.);
    EXPECT_EQ(average.getOutputFormat(), RectI(0, 0, 100, 50));
    // One input is unpremultiplied and the other premultiplied, and premultiplied wins. Further
    // down unpremultiplied wins in the same way over opaque.
    EXPECT_EQ(average.getPremult(), eImagePremultiplicationPremultiplied);

    prefer(b, [](NodeMetadata& metadata) {
        metadata.setOutputFrameRate(60.);
        metadata.setOutputPremult(eImagePremultiplicationOpaque);
    });
    EXPECT_EQ(average.getFrameRate(), 60.);
    EXPECT_EQ(average.getPremult(), eImagePremultiplicationUnPremultiplied);
    // Only b changed to 60 frames per second, so the two inputs now disagree, which is what the
    // warning is about.
    EXPECT_FALSE(warningOf(average, Node::eStreamWarningFrameRate).isEmpty());
}

TEST_F(Metadata, TheJoinOfADiamondIsRefreshedOnceAfterBothBranches) {
    // Both orders of connecting are tried, since the order in which a refresh visits the nodes
    // below `top` must not matter.
    for (const bool longBranchFirst : {false, true}) {
        auto& top = add<RampEffect>();
        auto& join = add<AverageEffect>();
        // The output takes its format from input 0, the long branch.
        if (!longBranchFirst) join.getNode()->connectInput(top.getNode(), 1);
        join.getNode()->connectInput(add<GainEffect>({&add<GainEffect>({&top})}).getNode(), 0);
        if (longBranchFirst) join.getNode()->connectInput(top.getNode(), 1);

        int refreshes = 0;
        // Counts the refreshes of the join. Refreshed after the short branch only, it would still
        // have the old format of input 0; refreshed after each branch, it would count 2.
        join.preferMetadata = [&refreshes](NodeMetadata&) { ++refreshes; };
        prefer(top, [](NodeMetadata& metadata) { metadata.setOutputFormat({0, 0, 10, 10}); });
        // The hook refers to `refreshes`, which ends with this pass of the loop, while the join
        // may be refreshed again later.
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
    // The depth is clamped for the input too, not just for the output.
    EXPECT_EQ(narrow.getBitDepth(0), eImageBitDepthByte);
    // The ramp is premultiplied, but with three components there is no alpha left, so the output
    // counts as opaque.
    EXPECT_EQ(narrow.getPremult(), eImagePremultiplicationOpaque);
    EXPECT_TRUE(warningOf(narrow, Node::eStreamWarningBitDepth).endsWith("\nRamp1 (32f) ----> Narrow1 (8u)\n"));
}

TEST_F(Metadata, FrameVaryingReachesDownstreamWithoutANewHash) {
    auto& ramp = add<RampEffect>();
    auto& bottom = add<GainEffect>({&add<GainEffect>({&ramp})});
    EXPECT_FALSE(bottom.isFrameVaryingOrAnimated_Recursive());
    // No parameter is set here, so the news has to travel two nodes down with the refresh alone,
    // and the answer given to the first question must not be kept.
    prefer(ramp, [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); });
    EXPECT_TRUE(bottom.isFrameVaryingOrAnimated_Recursive());
}

TEST_F(Metadata, SwitchesInOneBatchLeaveEveryNodeBelowAsSwitchesMadeOneByOne) {
    // ramp -> rate (60 fps, unpremultiplied) -> mid -> size (10 x 10) -> bottom
    struct Chain {
        // The four gains from top to bottom: 0 is rate, 1 mid, 2 size and 3 bottom. The ramp is
        // not among them.
        std::vector<GainEffect*> nodes;
    };
    const auto makeChain = [this] {
        Chain chain;
        const EffectInstance* above = &add<RampEffect>();
        for (int i = 0; i < 4; ++i) {
            chain.nodes.push_back(&add<GainEffect>({above}));
            above = chain.nodes.back();
        }
        chain.nodes[0]->preferMetadata = [](NodeMetadata& metadata) {
            metadata.setOutputFrameRate(60.);
            metadata.setOutputPremult(eImagePremultiplicationUnPremultiplied);
        };
        chain.nodes[2]->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFormat({0, 0, 10, 10}); };
        // The hooks were set after the nodes were connected, so one refresh from the top is needed
        // to bring both preferences down the chain.
        chain.nodes[0]->refreshMetadata_public(true);
        return chain;
    };
    const auto metadataOf = [](const EffectInstance& effect) {
        return std::tuple(effect.getFrameRate(), effect.getOutputFormat(), effect.getPremult(),
                          effect.getMetadataNComps(-1), effect.isFrameVarying(),
                          effect.getNode()->getCurrentSupportTiles());
    };
    Chain single = makeChain(), batched = makeChain();
    const auto bottom = [](const Chain& chain) { return chain.nodes.back(); };
    ASSERT_EQ(bottom(batched)->getFrameRate(), 60.);
    ASSERT_EQ(bottom(batched)->getOutputFormat(), RectI(0, 0, 10, 10));
    // The format of an untouched ramp, expected at the bottom whenever size is disabled.
    const RectI projectFormat = add<RampEffect>().getOutputFormat();

    struct Step {
        const char* what;
        std::vector<std::pair<int, bool>> switches;  // node, disabled; the lower node first
        double frameRate;
        RectI format;
    };
    // The steps build on one another. In the third, node 2 goes off and on again while node 0
    // stays off: the rate falls back to 24, but the format is still 10 x 10. The fourth brings
    // node 0 back, and the disabled bottom passes on what is above it.
    const Step steps[] = {
        {"both off", {{2, true}, {0, true}}, 24., projectFormat},
        {"both back on, as an undo", {{2, false}, {0, false}}, 60., {0, 0, 10, 10}},
        {"one off, one switched twice", {{2, true}, {0, true}, {2, false}}, 24., {0, 0, 10, 10}},
        {"the last back on, one off below it", {{3, true}, {0, false}}, 60., {0, 0, 10, 10}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [index, disabled] : step.switches) single.nodes[index]->getNode()->setNodeDisabled(disabled);
        {
            // The batch closes at the end of this block, so the metadata may be read only after
            // it.
            const EvaluationBatch_RAII batch;
            for (const auto& [index, disabled] : step.switches) {
                batched.nodes[index]->getNode()->setNodeDisabled(disabled);
            }
        }
        // Every node is compared, as one in the middle could be stale while the bottom is right.
        for (std::size_t i = 0; i < single.nodes.size(); ++i) {
            EXPECT_EQ(metadataOf(*batched.nodes[i]), metadataOf(*single.nodes[i])) << "node " << i;
        }
        // Fixed values as well, because two chains that are wrong in the same way would still be
        // equal.
        EXPECT_EQ(bottom(batched)->getFrameRate(), step.frameRate);
        EXPECT_EQ(bottom(batched)->getOutputFormat(), step.format);
    }

    // A change that renders nothing refreshes no metadata; the close still refreshes what it asks of its node, also
    // when the node is switched after it in the same batch.
    GainEffect& labelled = *batched.nodes[1];
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "labelled, then switched" : "labelled");
        // Asks for the opposite of what the node has now, so the check at the end can hold only if
        // the node was really refreshed.
        labelled.tiles = !labelled.getNode()->getCurrentSupportTiles();
        {
            const EvaluationBatch_RAII batch;
            const auto label = std::dynamic_pointer_cast<KnobString>(labelled.getKnobByName("userTextArea"));
            ASSERT_TRUE(label);
            // The text differs in each pass, so that the second pass is a change too.
            label->setValue(switched ? "switched" : "a note");
            if (switched) labelled.getNode()->setNodeDisabled(!labelled.getNode()->isNodeDisabled());
        }
        EXPECT_EQ(labelled.getNode()->getCurrentSupportTiles(), labelled.tiles);
    }
}

}  // namespace
}  // namespace Ombrix::Test
