/*
 * Checks the answers an effect gives about itself, such as its region, frame range and planes, and
 * the memo that keeps such answers between calls. The ActionsMemo and PlaneMerge tests drive
 * ActionsCache and mergePlanes directly, with no node at all. The Actions tests build small graphs
 * with the fixture's add and ask through the _public entry points, passing the effect's current
 * hash. Since a repeated question can then be answered from the memo, several of them depend on
 * which call comes first.
 */
#include <functional>

#include "engine/effect/PlaneLists.h"
#include "engine/effect/state/ActionsCache.h"
#include "engine/knobs/value/Knob.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

using Actions = RenderTest;

// Time and view are fixed, so two calls with an unchanged hash and the same level ask the very
// same question. The status is returned beside the region because an empty region may come with
// either status.
std::pair<StatusEnum, RectD> regionOf(EffectInstance& effect, unsigned level = 0) {
    RectD rod;
    const StatusEnum status = effect.getRegionOfDefinition_public(
        effect.getHash(), 1., RenderScale::fromMipMapLevel(level), ViewIdx(0), &rod);
    return {status, rod};
}

std::pair<double, double> frameRangeOf(EffectInstance& effect) {
    std::pair<double, double> range;
    effect.getFrameRange_public(effect.getHash(), &range.first, &range.second);
    return range;
}

TEST(ActionsMemo, KeepsTheLatestHashesAndEachLevelApart) {
    // With a size of 2 and three hashes set, only the latest two, 2 and 3, may be left in the end.
    ActionsCache memo(2);
    const RectD region(0., 0., 4., 4.);
    for (const std::uint64_t hash : {1, 2, 3}) memo.setRoDResult(hash, 1., ViewIdx(0), 0, region);
    memo.invalidateAll(3);

    EXPECT_FALSE(memo.getRoDResult(1, 1., ViewIdx(0), 0));
    EXPECT_EQ(memo.getRoDResult(2, 1., ViewIdx(0), 0), region);
    EXPECT_EQ(memo.getRoDResult(3, 1., ViewIdx(0), 0), region);
    // Level and view are part of the key: the region stored for hash 3 at level 0 and view 0 is
    // not found at level 1 or in view 1.
    EXPECT_FALSE(memo.getRoDResult(3, 1., ViewIdx(0), 1));
    EXPECT_FALSE(memo.getRoDResult(3, 1., ViewIdx(1), 0));
    memo.clearAll();
    EXPECT_FALSE(memo.getRoDResult(3, 1., ViewIdx(0), 0));
}

TEST(ActionsMemo, AnswersGivenWithTheValuesShownAreNeitherKeptNorTaken) {
    ActionsCache memo(2);
    const RectD kept(0., 0., 4., 4.), shown(0., 0., 8., 8.);
    memo.setRoDResult(1, 1., ViewIdx(0), 0, kept);
    {
        // While this object lives the memo is bypassed both ways: the read misses although an
        // answer is kept, and the writes leave no trace. The block ends it before the checks that
        // follow.
        const ShownValuesScope scope;
        EXPECT_FALSE(memo.getRoDResult(1, 1., ViewIdx(0), 0));
        memo.setRoDResult(1, 1., ViewIdx(0), 0, shown);
        // Nothing was kept for time 2, so this write shows that a new entry is refused too, not
        // just the replacement of an old one.
        memo.setRoDResult(1, 2., ViewIdx(0), 0, shown);
        memo.setFrameVaryingResult(1, true);
    }
    EXPECT_EQ(memo.getRoDResult(1, 1., ViewIdx(0), 0), kept);
    EXPECT_FALSE(memo.getRoDResult(1, 2., ViewIdx(0), 0));
    EXPECT_FALSE(memo.getFrameVaryingResult(1));
}

TEST(ActionsMemo, AnAnswerAboutPlanesLikeTheLastIsGivenBackAsThatOneEvenAfterAClear) {
    ComponentsNeeded base;
    base.neededComponents = {{-1, {ImagePlaneDesc::getRGBAComponents()}}, {0, {ImagePlaneDesc::getRGBComponents()}}};
    base.passThroughPlanes = {ImagePlaneDesc("depth", "Depth", "", {"Z"})};
    base.passThroughInputNb = 0;
    // Every variant starts from a copy of base and is a new object. The memo can thus only return
    // `first` by recognising equal contents, as the comparisons of shared pointers here compare
    // addresses.
    const auto variant = [&](const std::function<void(ComponentsNeeded&)>& change) {
        ComponentsNeeded other = base;
        change(other);
        return std::make_shared<const ComponentsNeeded>(other);
    };
    const auto first = std::make_shared<const ComponentsNeeded>(base);
    ActionsCache memo(2);
    EXPECT_EQ(memo.setComponentsNeededResults(1, 1., ViewIdx(0), first), first);
    memo.clearAll();
    // An unchanged copy under another hash: the setter hands back the earlier object instead of
    // the one it was given, and the getter then finds that earlier object as well.
    EXPECT_EQ(memo.setComponentsNeededResults(2, 1., ViewIdx(0), variant([](ComponentsNeeded&) {})), first);
    EXPECT_EQ(memo.getComponentsNeededResults(2, 1., ViewIdx(0)), first);

    // Answers that differ in a single member stay apart.
    const std::pair<const char*, std::function<void(ComponentsNeeded&)>> changes[] = {
        {"plane label", [](ComponentsNeeded& c) { c.passThroughPlanes = {ImagePlaneDesc("depth", "Z", "", {"Z"})}; }},
        {"channel name",
         [](ComponentsNeeded& c) { c.passThroughPlanes = {ImagePlaneDesc("depth", "Depth", "", {"D"})}; }},
        {"channels label",
         [](ComponentsNeeded& c) { c.passThroughPlanes = {ImagePlaneDesc("depth", "Depth", "z", {"Z"})}; }},
        {"plane of an input",
         [](ComponentsNeeded& c) { c.neededComponents[0] = {ImagePlaneDesc::getAlphaComponents()}; }},
        {"another input", [](ComponentsNeeded& c) { c.neededComponents[1] = {}; }},
        {"channels", [](ComponentsNeeded& c) { c.processChannels.reset(3); }},
        {"all layers", [](ComponentsNeeded& c) { c.processAllLayers = true; }},
        {"pass-through input", [](ComponentsNeeded& c) { c.passThroughInputNb = 1; }},
        {"pass-through time", [](ComponentsNeeded& c) { c.passThroughTime = 2.; }},
        {"pass-through view", [](ComponentsNeeded& c) { c.passThroughView = ViewIdx(1); }},
    };
    for (const auto& [name, change] : changes) {
        // Makes the base answer the last one again. Otherwise each variant would be compared with
        // the variant of the pass before, and would differ from it in two members instead of one.
        memo.setComponentsNeededResults(3, 1., ViewIdx(0), first);
        const auto changed = variant(change);
        EXPECT_EQ(memo.setComponentsNeededResults(3, 1., ViewIdx(0), changed), changed) << name;
        // A second, equal copy of the variant must come back as the first copy, so it was the
        // contents that kept the variant apart from base.
        EXPECT_EQ(memo.setComponentsNeededResults(4, 1., ViewIdx(0), variant(change)), changed) << name;
    }
}

TEST_F(Actions, InfiniteEdgesTakeTheFormatAtEveryLevel) {
    auto& ramp = add<RampEffect>();
    ramp.region = RectD(-5., RectD::kInfiniteMin, RectD::kInfiniteMax, 10.);
    // Assigning the region above changes no parameter. Setting one renews the hash, so that no
    // region remembered from before the assignment can answer.
    ramp.amount()->setValue(2.);
    ASSERT_EQ(ramp.getOutputFormat(), RectI(0, 0, 1920, 1080));
    // Only the infinite edges are replaced: the bottom becomes 0 and the right edge 1920, while -5
    // stays although it lies outside the format. Level 1 expects the same numbers, not halved
    // ones.
    for (const unsigned level : {0, 1}) EXPECT_EQ(regionOf(ramp, level).second, RectD(-5., 0., 1920., 10.));
}

TEST_F(Actions, TheDefaultRegionIsTheUnionOfTheInputsOrThatOfTheMainOneWhenDisabled) {
    auto& far = add<RampEffect>();
    far.region = RectD(100., 100., 200., 200.);
    far.amount()->setValue(2.);
    auto& average = add<AverageEffect>({&add<RampEffect>(), &far});
    EXPECT_EQ(regionOf(average).second, RectD(0., 0., 200., 200.));
    // `far` is the second input, so the region expected next also shows that a disabled average
    // does not simply pass on its first input.
    average.getNode()->setNodeDisabled(true);
    EXPECT_EQ(regionOf(average).second, far.region);
}

TEST_F(Actions, AnEmptyRegionAndAFractionalRangeChangeWhenTheyComeFromTheMemo) {
    // Its region is empty and its range lies between whole frames, the two answers that differ
    // between a first call and a repeated one.
    class Clip : public RampEffect {
    public:
        explicit Clip(const NodePtr& node) : RampEffect(node, "Clip") { region.clear(); }
        void getFrameRange(double* first, double* last) override { *first = 0.6, *last = 9.4; }
    };
    auto& clip = add<Clip>();
    // Empties the memo so that the first question below has to reach the effect itself.
    clip.clearActionsCache();
    EXPECT_EQ(regionOf(clip).first, eStatusOK);
    // The same question as in the line before, now answered from the memo, where an empty region
    // counts as a failure. A further call put before these two would make the first one fail.
    EXPECT_EQ(regionOf(clip).first, eStatusFailed);
    EXPECT_EQ(frameRangeOf(clip), std::pair(0.6, 9.4));
    // Read back, the range has whole frames: 0.6 became 1 and 9.4 became 9.
    EXPECT_EQ(frameRangeOf(clip), std::pair(1., 9.));

    EXPECT_EQ(frameRangeOf(add<AverageEffect>({&clip})), std::pair(0.6, 9.4));
    // With the first input unconnected the range is infinite, although the clip is on the second.
    EXPECT_EQ(frameRangeOf(add<AverageEffect>({nullptr, &clip})), std::pair(RectD::kInfiniteMin, RectD::kInfiniteMax));
}

TEST_F(Actions, AnExceptionInFramesNeededBecomesAnEmptyAnswer) {
    class Confused : public GainEffect {
    public:
        explicit Confused(const NodePtr& node) : GainEffect(node, "Confused") {}
        NeededFramesMap getFramesNeeded(double, ViewIdx) override { throw std::runtime_error("no idea"); }
    };
    auto& effect = add<Confused>({&add<RampEffect>()});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(effect.getFramesNeeded_public(effect.getHash(), 1., ViewIdx(0), 0).empty());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no idea"), std::string::npos);
    // The exception must not leave the recursion level raised, or the effect would seem to be
    // still inside an action.
    EXPECT_EQ(effect.getRecursionLevel(), 0);
}

TEST_F(Actions, WalksUpstreamPreferInputB) {
    auto& a = add<RampEffect>();
    auto& b = add<RampEffect>();
    auto& between = add<GainEffect>({&b});
    auto& average = add<AverageEffect>({&a, &between});
    EXPECT_EQ(average.getNearestNonDisabled().get(), &average);

    // The walk now goes from average over its second input to between and on to b, the first node
    // that is not disabled.
    between.getNode()->setNodeDisabled(true);
    average.getNode()->setNodeDisabled(true);
    EXPECT_EQ(average.getNearestNonDisabled().get(), &b);
    EXPECT_EQ(average.getNearestNonIdentity(1.).get(), &b);
    int inputNb = -1;
    // This walk stops one node earlier, at the last disabled one, and reports which input of that
    // node leads on: input 0 of between, which is b. Starting inputNb at -1 shows that it was
    // written.
    EXPECT_EQ(average.getNearestNonDisabledPrevious(&inputNb).get(), &between);
    EXPECT_EQ(inputNb, 0);

    b.getNode()->setNodeDisabled(true);
    // b has no input to go on to, so the walk ends there although b is disabled as well.
    EXPECT_EQ(average.getNearestNonDisabled().get(), &b);
}

/// Two inputs, "A" (0, the main one) and "B" (1, optional): a shuffle of that major version, or with 0 another effect.
template <int MajorVersion>
class ShuffleLike : public AverageEffect {
public:
    explicit ShuffleLike(const NodePtr& node) : AverageEffect(node, "Shuffle" + std::to_string(MajorVersion)) {}
    std::string getPluginID() const override {
        return MajorVersion ? "kelvo.openfx.ShufflePlugin" : "test.Average" + std::to_string(MajorVersion);
    }
    // The argument 0 is only a switch for the other plugin ID; such an effect reports version 1.
    int getMajorVersion() const override { return MajorVersion ? MajorVersion : 1; }
};

TEST_F(Actions, ADisabledChainIsFollowedThroughBBeforeAExceptOnAnOldShuffle) {
    // Both inputs lead through a disabled effect, so only the preference of labels decides which chain is walked:
    // the index order, and the main input before the optional one, would both take A.
    auto& throughA = add<GainEffect>({&add<RampEffect>()});
    auto& throughB = add<GainEffect>({&add<RampEffect>()});
    throughA.getNode()->setNodeDisabled(true);
    throughB.getNode()->setNodeDisabled(true);
    const struct {
        EffectInstance* effect;
        const EffectInstance* expected;
    } cases[] = {{&add<ShuffleLike<0>>({&throughA, &throughB}), &throughB},
                 {&add<ShuffleLike<2>>({&throughA, &throughB}), &throughA},
                 {&add<ShuffleLike<3>>({&throughA, &throughB}), &throughB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect->getPluginID() + " " + std::to_string(c.effect->getMajorVersion()));
        c.effect->getNode()->setNodeDisabled(true);
        int inputNb = -1;
        // The walk ends at the disabled gain, whose own input 0 leads to an enabled ramp. The
        // number is therefore 0 in each case, whichever input of the shuffle was followed.
        EXPECT_EQ(c.effect->getNearestNonDisabledPrevious(&inputNb).get(), c.expected);
        EXPECT_EQ(inputNb, 0);
    }
}

TEST(PlaneMerge, EachPlaneGoesToTheEndInPlaceOfItsMatchAndAColourPlaneReplacesTheLastColourPlane) {
    const ImagePlaneDesc a("a", "", "", {"X"}), b("b", "", "", {"X"}), m("m", "", "", {"U", "V"});
    const ImagePlaneDesc& rgba = ImagePlaneDesc::getRGBAComponents();
    const ImagePlaneDesc& rgb = ImagePlaneDesc::getRGBComponents();
    const ImagePlaneDesc& alpha = ImagePlaneDesc::getAlphaComponents();
    // Labels are compared rather than planes, because planes that differ only in their label still
    // match each other and equality could not tell which of the two was kept.
    const auto labels = [](const PlaneList& planes) {
        std::vector<std::string> text;
        for (const ImagePlaneDesc& plane : planes) text.push_back(plane.getPlaneLabel());
        return text;
    };
    struct Case {
        const char* what;
        PlaneList destination, source;
        std::vector<std::string> merged;
    };
    const ImagePlaneDesc relabelled("m", "moved", "", {"U", "V"});
    // Traced for the last case: alpha is merged into rgba, m, rgb, a. The last colour plane, rgb,
    // is removed, the earlier rgba stays, and alpha goes to the end, which gives rgba, m, a,
    // alpha.
    const std::vector<Case> cases = {
        {"a match leaves its place for the end", {a, m, b}, {m}, {"a", "b", "m"}},
        {"the match takes the merged plane's label", {a, m, b}, {relabelled}, {"a", "b", "moved"}},
        {"only the first equal goes", {m, a, m}, {m}, {"a", "m", "m"}},
        {"a new plane is appended", {a}, {b}, {"a", "b"}},
        {"the source's planes end in its order", {a, b}, {b, a}, {"b", "a"}},
        {"a colour plane takes the last colour plane's place", {rgba, m, rgb, a}, {alpha},
         {rgba.getPlaneLabel(), "m", "a", alpha.getPlaneLabel()}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // mergePlanes changes its second argument in place, so it gets a copy of the case's list.
        PlaneList merged = test.destination;
        mergePlanes(test.source, merged);
        EXPECT_EQ(labels(merged), test.merged);
    }
}

TEST_F(Actions, OnlyTheOutputOffersTheProjectsLayersAndAUsersPlaneComesLast) {
    auto& gain = add<GainEffect>({&add<RampEffect>()});
    const ImagePlaneDesc custom("custom", "", "", {"U", "V"});
    PlaneList onInput;
    // Input 0 offers just the colour plane that comes from the ramp; the layers of the project
    // appear only for -1, the output.
    gain.getAvailableLayers(1., ViewIdx(0), 0, &onInput);
    EXPECT_EQ(onInput, PlaneList{ImagePlaneDesc::getRGBAComponents()});

    ASSERT_TRUE(gain.getNode()->addUserComponents(custom));
    PlaneList onOutput;
    gain.getAvailableLayers(1., ViewIdx(0), -1, &onOutput);
    EXPECT_EQ(onOutput.front(), ImagePlaneDesc::getRGBAComponents());
    EXPECT_EQ(onOutput.back(), custom);
    EXPECT_EQ(std::count(onOutput.begin(), onOutput.end(), ImagePlaneDesc::getForwardMotionComponents()), 1);
    // Once a user's plane is added, it alone is listed for the output; the colour plane is no
    // longer among the planes under -1.
    EXPECT_EQ(gain.getComponentsNeededAndProduced_public(gain.getHash(), 1., ViewIdx(0))->neededComponents.at(-1),
              PlaneList{custom});
}

}  // namespace
}  // namespace Ombrix::Test
