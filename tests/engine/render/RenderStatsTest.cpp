/*
 * Feeds one statistics object with made-up events for three nodes, then reads back what it kept
 * for them. Events are added per node, and getStats returns copies keyed by node, so changing a
 * copy leaves the collected data alone. Nodes must stay alive to be reported: once destroyed and
 * released they vanish from the map and from the identity rectangles of others.
 */
#include "engine/render/RenderStats.h"

#include "engine/node/Node.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class RenderStatistics : public EngineTest {};

TEST_F(RenderStatistics, KeepWhatEachNodeDidAndForgetNodesThatAreGone) {
    NodePtr kept = createNode<FakeWriter>();
    NodePtr identity = createNode<FakeWriter>();
    NodePtr deleted = createNode<FakeWriter>();
    const auto stats = std::make_shared<RenderStats>(true);
    const RectI first(0, 0, 4, 4), second(4, 0, 8, 4);

    // The first flag marks a miss and the second a downscaled image. The three calls are a miss, a
    // downscaled hit and a plain hit, giving 1 miss, 2 hits and 1 downscaled; the second flag of
    // the miss is not counted.
    stats->addCacheInfosForNode(kept, true, true);
    stats->addCacheInfosForNode(kept, false, true);
    stats->addCacheInfosForNode(kept, false, false);
    // Reported twice on purpose: level 1 must still be listed once.
    stats->setGlobalRenderInfosForNode(kept, RectD(0, 0, 8, 4), eImagePremultiplicationPremultiplied, 0b1001, true,
                                       false, 1);
    stats->setGlobalRenderInfosForNode(kept, RectD(0, 0, 8, 4), eImagePremultiplicationPremultiplied, 0b1001, true,
                                       false, 1);
    stats->addRenderInfosForNode(kept, nullptr, "RGBA", first, 0.25);
    // With an identity node the rectangle is filed under identities and not under rendered ones,
    // but its time counts all the same: 0.25 + 0.5 + 0.25 = 1.
    stats->addRenderInfosForNode(kept, identity, "RGBA", second, 0.5);
    stats->addRenderInfosForNode(kept, nullptr, "Backward", first, 0.25);
    stats->addRenderInfosForNode(deleted, nullptr, "RGBA", first, 1.);

    double seconds = -1.;
    NodeRenderStats copy = stats->getStats(&seconds).at(kept);
    EXPECT_GE(seconds, 0.);
    int misses = 0, hits = 0, downscaled = 0;
    copy.getCacheAccessInfos(&misses, &hits, &downscaled);
    EXPECT_EQ(std::tie(misses, hits, downscaled), std::make_tuple(1, 2, 1)) << "a miss is never a downscaled hit";
    EXPECT_THAT(copy.getMipMapLevelsRendered(), ElementsAre(1u));
    EXPECT_THAT(copy.getPlanesRendered(), ElementsAre("Backward", "RGBA"));
    EXPECT_THAT(copy.getRenderedRectangles(), ElementsAre(first, first));
    EXPECT_THAT(copy.getIdentityRectangles(), ElementsAre(Pair(second, identity)));
    EXPECT_DOUBLE_EQ(copy.getTotalTimeSpentRendering(), 1.);

    copy.addRenderedRectangle(second);
    EXPECT_EQ(stats->getStats(&seconds).at(kept).getRenderedRectangles().size(), 2u) << "getStats gives copies";

    // The loop goes through pointers so that reset clears the test's own variables. A reference
    // still held here would keep the node alive.
    for (NodePtr* node : {&identity, &deleted}) {
        (*node)->destroyNode(false, false);
        node->reset();
    }
    const RenderStatsMap left = stats->getStats(&seconds);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left.at(kept).getIdentityRectangles(), IsEmpty());
    EXPECT_THAT(RenderStats(false).getStats(&seconds), IsEmpty());
}

}  // namespace
}  // namespace Ombrix::Test
