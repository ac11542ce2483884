/*
 * Checks that an OFX parameter and the knob behind it stay two views of one state. A test hands
 * declare() a script that defines parameters, then changes one side, through the parameter suite,
 * the property suite or the knob itself, and reads the result from the other. Handles and property
 * sets are looked up by parameter name, knobs by knob name and type. The two names differ for
 * rectangles, where two parameters share the four dimensions of one knob, so many checks ask
 * whether a change to one part leaves the other alone. Outputs are often preset to a value the
 * call cannot produce, which shows whether it wrote them.
 */
#include <cmath>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobString.h"
#include "tests/engine/ofx/OfxParamFixture.h"

namespace Ombrix::Test {
namespace {

using OfxParamRelay = OfxParamTest;

/// The two parts of a rectangle that share the knob "crop".
void declareCrop(const Probe::Call& call) {
    // Value 1 marks the part that holds dimensions 0 and 1 of the shared knob. Value 2, set below,
    // marks the part that holds dimensions 2 and 3, so index 1 of "crop_size" is dimension 3 of
    // "crop".
    call.props().propSetInt(call.defineParam(kOfxParamTypeDouble2D, "crop_position"), kOmbrixOfxParamPropTypeRectangle,
                            0, 1);
    call.props().propSetInt(call.defineParam(kOfxParamTypeDouble2D, "crop_size"), kOmbrixOfxParamPropTypeRectangle, 0,
                            2);
}

TEST_F(OfxParamRelay, PropertiesAndKnobsFollowEachOtherWithoutEcho) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.defineParam(kOfxParamTypeDouble, "gain");
        // Listing the name here makes the knob one of the effect's viewer knobs, which have a
        // label and a secret flag of their own.
        call.setStrings(call.effectProps(), kOmbrixOfxParamPropInViewerContextParamsOrder, {"gain"});
    });
    auto& gain = knobOf<KnobDouble>(fx, "gain");
    OfxPropertySetHandle set = propsOf("gain");

    ASSERT_EQ(props().propSetString(set, kOfxPropLabel, 0, "Gain A"), kOfxStatOK);
    props().propSetInt(set, kOfxParamPropSecret, 0, 1);
    props().propSetInt(set, kOfxParamPropEnabled, 0, 0);
    props().propSetString(set, kOfxParamPropHint, 0, "How bright");
    EXPECT_EQ(gain.getLabel(), "Gain A");
    EXPECT_TRUE(gain.getIsSecret());
    EXPECT_FALSE(gain.isEnabled(0));
    EXPECT_EQ(gain.getHintToolTip(), "How bright");
    // The viewer's label and secret flag are separate from the panel's, so they get values that
    // cannot be mistaken for those above.
    props().propSetString(set, kOmbrixOfxParamPropInViewerContextLabel, 0, "G");
    props().propSetInt(set, kOmbrixOfxParamPropInViewerContextSecret, 0, 1);
    EXPECT_EQ(gain.getInViewerContextLabel(), "G");
    EXPECT_TRUE(gain.getInViewerContextSecret());

    // Each value now set on the knob is the opposite of what the plug-in wrote: "Gain A" becomes
    // "Brightness", secret goes from 1 to 0 and enabled from 0 to 1. The properties can read this
    // way only if the knob's change reached them.
    gain.setLabel("Brightness");
    gain.setSecret(false);
    gain.setAllDimensionsEnabled(true);
    EXPECT_EQ(plugin().getString(set, kOfxPropLabel), "Brightness");
    EXPECT_EQ(plugin().getInt(set, kOfxParamPropSecret), 0);
    EXPECT_EQ(plugin().getInt(set, kOfxParamPropEnabled), 1);
    gain.setInViewerContextLabel("Viewer gain");
    gain.setInViewerContextSecret(false);
    EXPECT_EQ(plugin().getString(set, kOmbrixOfxParamPropInViewerContextLabel), "Viewer gain");
    EXPECT_EQ(plugin().getInt(set, kOmbrixOfxParamPropInViewerContextSecret), 0);
    // The viewer label changed last and must not have spilled into the panel label.
    EXPECT_EQ(gain.getLabel(), "Brightness");
}

TEST_F(OfxParamRelay, AParameterIsAnimatingWhenAnyDimensionOfItsOwnIs) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.defineParam(kOfxParamTypeRGBA, "tint");
        declareCrop(call);
    });
    const auto animating = [&](const char* name) { return plugin().getInt(propsOf(name), kOfxParamPropIsAnimating); };
    EXPECT_EQ(animating("tint"), 0);

    // The key goes on the fourth dimension alone, so looking at dimension 0 would not be enough to
    // answer 1.
    knobOf<KnobColor>(fx, "tint").setValueAtTime(5., 0.5, ViewSpec::all(), 3);
    EXPECT_EQ(animating("tint"), 1);

    // Dimension 3 of the shared knob is the second dimension of "crop_size". "crop_position" owns
    // dimensions 0 and 1, which have no key, and has to keep answering 0.
    knobOf<KnobDouble>(fx, "crop").setValueAtTime(5., 100., ViewSpec::all(), 3);
    EXPECT_EQ(animating("crop_size"), 1);
    EXPECT_EQ(animating("crop_position"), 0);
}

TEST_F(OfxParamRelay, KeyQueriesCountCloseTimesOnceAndSearchBothWays) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.defineParam(kOfxParamTypeDouble2D, "shift");
        call.defineParam(kOfxParamTypeDouble2D, "driven");
        call.props().propSetInt(call.defineParam(kOfxParamTypeInteger, "still"), kOfxParamPropAnimates, 0, 0);
    });
    auto& shift = knobOf<KnobDouble>(fx, "shift");
    // Dimension 0 gets keys at 10 and 20, dimension 1 at 10.0000001 and 30. The parameter reports
    // the union of both, with the two times that lie 1e-7 apart merged, which gives 10, 20 and 30.
    shift.setValueAtTime(10., 1., ViewSpec::all(), 0);
    shift.setValueAtTime(10.0000001, 1., ViewSpec::all(), 1);
    shift.setValueAtTime(20., 2., ViewSpec::all(), 0);
    shift.setValueAtTime(30., 3., ViewSpec::all(), 1);
    OfxParamHandle handle = param("shift");

    unsigned int count = 0;
    ASSERT_EQ(params().paramGetNumKeys(handle, &count), kOfxStatOK);
    EXPECT_EQ(count, 3u);
    double time = -1;
    // Index 1 counts in the merged list, so it finds 20 although dimension 1 has no key there.
    EXPECT_EQ(params().paramGetKeyTime(handle, 1, &time), kOfxStatOK);
    EXPECT_EQ(time, 20.);
    // Valid indices run from 0 to 2. A rejected index leaves the output alone, hence the 20 that
    // is still there afterwards.
    EXPECT_EQ(params().paramGetKeyTime(handle, 3, &time), kOfxStatErrBadIndex);
    EXPECT_EQ(params().paramGetKeyTime(handle, -1, &time), kOfxStatErrBadIndex);
    EXPECT_EQ(time, 20.);

    // One query and its expected answer. A negative direction looks before the time, a positive
    // one after it, and zero asks for a key at the time itself.
    struct Search {
        double time;
        int direction;
        int index;  ///< -1: no such key.
    };
    // With keys 10, 20 and 30 at indices 0 to 2, a key at the given time does not count when
    // searching in a direction: from 20 backwards the answer is 0, forwards it is 2, and from 30
    // forwards there is none. With direction 0, 10.0000001 still matches the key at 10, while
    // 10.00001 is too far away.
    for (const Search& search :
         {Search{20., -1, 0}, Search{25., -1, 1}, Search{35., -1, 2}, Search{10., -1, -1}, Search{5., -1, -1},
          Search{20., 1, 2}, Search{30., 1, -1}, Search{10.0000001, 0, 0}, Search{10.00001, 0, -1}}) {
        // The preset -7 shows that a failed search does not write the index, not even as -1.
        int index = -7;
        const OfxStatus status = params().paramGetKeyIndex(handle, search.time, search.direction, &index);
        EXPECT_EQ(status, search.index < 0 ? kOfxStatFailed : kOfxStatOK) << search.time << " " << search.direction;
        EXPECT_EQ(index, search.index < 0 ? -7 : search.index) << search.time << " " << search.direction;
    }

    // The key at 20 exists on dimension 0 alone. Deleting it by time leaves 10 and 30 in the
    // merged list.
    EXPECT_EQ(params().paramDeleteKey(handle, 20.), kOfxStatOK);
    params().paramGetNumKeys(handle, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(params().paramDeleteAllKeys(handle), kOfxStatOK);
    params().paramGetNumKeys(handle, &count);
    EXPECT_EQ(count, 0u);
    // The count of 0 has to come from curves that are really empty in both dimensions.
    EXPECT_FALSE(shift.isAnimated(0) || shift.isAnimated(1));

    // An expression on any dimension stands for two keys; a parameter that cannot animate has none.
    knobOf<KnobDouble>(fx, "driven").setExpression(1, "frame", false, false);
    params().paramGetNumKeys(param("driven"), &count);
    EXPECT_EQ(count, 2u);
    // Index 1 is the second of the two keys reported for the expression, and it reads as time 1.
    params().paramGetKeyTime(param("driven"), 1, &time);
    EXPECT_EQ(time, 1.);
    // The count still holds 2 from the query before, so reading 0 proves that the call succeeds
    // and writes it.
    EXPECT_EQ(params().paramGetNumKeys(param("still"), &count), kOfxStatOK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(params().paramGetKeyTime(param("still"), 0, &time), kOfxStatErrBadIndex);
}

TEST_F(OfxParamRelay, KeysAndCopiesOfARectanglePartStayInItsDimensions) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        declareCrop(call);
        call.defineParam(kOfxParamTypeDouble2D, "offset");
        call.defineParam(kOfxParamTypeBoolean, "flag");
        call.defineParam(kOfxParamTypeInteger, "count");
    });
    auto& crop = knobOf<KnobDouble>(fx, "crop");
    // Everything below addresses dimensions 2 and 3, so there is no point in going on unless both
    // parts share one knob of four dimensions.
    ASSERT_EQ(crop.getDimension(), 4);
    // The key at time 1 belongs to the position part and the two at time 3 to the size part.
    // "crop_size" must therefore report one key at 3; if dimension 0 leaked in, it would report
    // two, the first of them at 1.
    crop.setValueAtTime(1., 7., ViewSpec::all(), 0);
    crop.setValueAtTime(3., 100., ViewSpec::all(), 2);
    crop.setValueAtTime(3., 50., ViewSpec::all(), 3);

    unsigned int count = 0;
    params().paramGetNumKeys(param("crop_size"), &count);
    EXPECT_EQ(count, 1u);
    double time = 0;
    params().paramGetKeyTime(param("crop_size"), 0, &time);
    EXPECT_EQ(time, 3.);

    // The size part copies onto the first two dimensions of a plain pair, ten frames later.
    ASSERT_EQ(params().paramCopy(param("offset"), param("crop_size"), 10., nullptr), kOfxStatOK);
    auto& offset = knobOf<KnobDouble>(fx, "offset");
    // Dimensions 2 and 3 of the rectangle arrive as 0 and 1 of the pair, each with its single key
    // moved from 3 to 3 + 10 = 13.
    EXPECT_EQ(offset.getKeyFramesCount(ViewSpec(0), 0), 1);
    params().paramGetKeyTime(param("offset"), 0, &time);
    EXPECT_EQ(time, 13.);
    EXPECT_DOUBLE_EQ(offset.getValueAtTime(13., 0), 100.);
    EXPECT_DOUBLE_EQ(offset.getValueAtTime(13., 1), 50.);

    // A pair copies back onto the position part only.
    offset.removeAnimation(ViewSpec::all(), 0);
    offset.removeAnimation(ViewSpec::all(), 1);
    // The keys at 13 are gone by now, so the copy carries constant values, different for each
    // dimension to show a swap.
    offset.setValue(-1., ViewSpec::all(), 0);
    offset.setValue(-2., ViewSpec::all(), 1);
    ASSERT_EQ(params().paramCopy(param("crop_position"), param("offset"), 0., nullptr), kOfxStatOK);
    // Dimension 0 had a key with the value 7 before the copy. Reading -1 shows that the copied
    // value took its place.
    EXPECT_EQ(crop.getValue(0), -1.);
    EXPECT_EQ(crop.getValue(1), -2.);
    // The size part keeps its values and keys, since the copy addressed the position part alone.
    EXPECT_DOUBLE_EQ(crop.getValueAtTime(3., 2), 100.);
    EXPECT_EQ(crop.getKeyFramesCount(ViewSpec(0), 3), 1);

    // Deleting all keys means those of this parameter, not of the knob: the key on dimension 2
    // survives.
    EXPECT_EQ(params().paramDeleteAllKeys(param("crop_position")), kOfxStatOK);
    EXPECT_EQ(crop.getKeyFramesCount(ViewSpec(0), 2), 1);

    // Between parameters of different types nothing is copied.
    knobOf<KnobBool>(fx, "flag").setValue(true);
    EXPECT_EQ(params().paramCopy(param("count"), param("flag"), 0., nullptr), kOfxStatOK);
    // The status is kOfxStatOK all the same, so it is the value that tells: a converted true would
    // have given 1.
    EXPECT_EQ(knobOf<KnobInt>(fx, "count").getValue(), 0);
}

TEST_F(OfxParamRelay, RangesOfASharedKnobReachOnlyThePartThatOwnsTheDimension) {
    EffectInstance& fx = declare(declareCrop);
    auto& crop = knobOf<KnobDouble>(fx, "crop");
    const auto minimum = [&](const char* part, int index) {
        return plugin().getDouble(propsOf(part), kOfxParamPropMin, index);
    };
    // Taken before any change and used as the untouched value for the other dimensions as well,
    // for the display minimum too. The checks below rely on these defaults being equal.
    const double lowest = minimum("crop_position", 1);

    // Dimension 3 is index 1 of "crop_size". Both index 0 of that part and index 1 of the other
    // part must stay as they were.
    crop.setMinimum(5., 3);
    EXPECT_EQ(minimum("crop_size", 1), 5.);
    EXPECT_EQ(minimum("crop_size", 0), lowest);
    EXPECT_EQ(minimum("crop_position", 1), lowest);

    // And the plug-in's range of one part reaches only its dimensions.
    plugin().setDoubles(propsOf("crop_size"), kOfxParamPropDisplayMin, {1., 2.});
    // The two values land on dimensions 2 and 3, the first dimension of the part plus the index.
    EXPECT_EQ(crop.getDisplayMinimum(2), 1.);
    EXPECT_EQ(crop.getDisplayMinimum(3), 2.);
    EXPECT_EQ(crop.getDisplayMinimum(0), lowest);
}

TEST_F(OfxParamRelay, AKnobOfOtherDimensionsIsNotTakenOver) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        // This parameter is declared first, so the name "crop" already belongs to a knob of one
        // dimension when the two parts are declared.
        call.defineParam(kOfxParamTypeDouble, "crop");
        declareCrop(call);
    });
    const double values[] = {7., 8.};
    // The parameter suite's value calls are variadic and convert nothing to double, so the
    // arguments must already be doubles.
    ASSERT_EQ(params().paramSetValue(param("crop_size"), values[0], values[1]), kOfxStatOK);
    double x = 0;
    double y = 0;
    params().paramGetValue(param("crop_size"), &x, &y);
    EXPECT_EQ(x, 7.);
    EXPECT_EQ(y, 8.);

    // The two parts still share one knob.
    params().paramGetValue(param("crop_position"), &x, &y);
    // The write to "crop_size" must not show up in the position part.
    EXPECT_EQ(x, 0.);
    params().paramSetValue(param("crop_position"), 1., 2.);
    // The shared knob cannot go by the name "crop" here, so it is searched for by being a
    // rectangle. Collecting all matches also catches a knob made for each part: the list must hold
    // exactly one entry, with the position 1, 2 before the size 7, 8.
    std::vector<std::vector<double>> rectangles;
    for (const KnobIPtr& knob : fx.getKnobs()) {
        if (const auto rectangle = std::dynamic_pointer_cast<KnobDouble>(knob); rectangle && rectangle->isRectangle()) {
            rectangles.push_back(rectangle->getValueForEachDimension_mt_safe_vector());
        }
    }
    EXPECT_EQ(rectangles, (std::vector<std::vector<double>>{{1., 2., 7., 8.}}));
    const auto plain = fx.getKnobByNameAndType<KnobDouble>("crop");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getDimension(), 1);
    // None of the writes to the parts may have reached the plain knob.
    EXPECT_EQ(plain->getValue(), 0.);
}

TEST_F(OfxParamRelay, ParametersWhoseKnobIsGoneFailAndTextsStayEmpty) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.defineParam(kOfxParamTypeDouble, "gain");
        call.defineParam(kOfxParamTypeChoice, "mode");
        call.defineParam(kOfxParamTypeString, "title");
    });
    // Only the knobs are removed. The parameters' handles can still be fetched by name and are
    // what the calls below receive.
    for (const char* name : {"gain", "mode", "title"}) fx.deleteKnob(fx.getKnobByName(name).get(), false);

    // A number without a knob fails and leaves the caller's variable at 3.
    double gain = 3;
    EXPECT_EQ(params().paramGetValue(param("gain"), &gain), kOfxStatFailed);
    EXPECT_EQ(gain, 3.);
    EXPECT_EQ(params().paramSetValue(param("gain"), 1.), kOfxStatFailed);
    EXPECT_EQ(params().paramSetValue(param("mode"), 0), kOfxStatFailed);
    unsigned int keys = 9;
    EXPECT_EQ(params().paramGetNumKeys(param("gain"), &keys), kOfxStatFailed);

    // A text without knob reads as empty, has no keys and ignores writes.
    const char* title = "stale";
    EXPECT_EQ(params().paramGetValue(param("title"), &title), kOfxStatOK);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(params().paramSetValue(param("title"), "new"), kOfxStatOK);
    // The 9 from above is replaced by 0 with a successful status, unlike the number's key count,
    // which failed.
    EXPECT_EQ(params().paramGetNumKeys(param("title"), &keys), kOfxStatOK);
    EXPECT_EQ(keys, 0u);
    double time = 0;
    // With no keys, even index 0 is out of range, and the search below finds nothing at time 0.
    EXPECT_EQ(params().paramGetKeyTime(param("title"), 0, &time), kOfxStatErrBadIndex);
    int index = 0;
    EXPECT_EQ(params().paramGetKeyIndex(param("title"), 0., 0, &index), kOfxStatFailed);
}

TEST_F(OfxParamRelay, ChoiceOptionsFollowThePlugInsListBothWays) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        OfxPropertySetHandle named = call.defineParam(kOfxParamTypeChoice, "named");
        call.setStrings(named, kOfxParamPropChoiceOption, {"Red", "Green", "Blue"});
        // This list fills the options' tooltips. It is shorter than the list of options, so
        // "Green" and "Blue" get an empty tooltip.
        call.setStrings(named, kOfxParamPropChoiceLabelOption, {"warm"});
        OfxPropertySetHandle coded = call.defineParam(kOfxParamTypeChoice, "coded");
        call.setStrings(coded, kOfxParamPropChoiceOption, {"Red", "Green", "Blue"});
        // With this list present, its entries become the options' ids and the option texts serve
        // as labels alone. Without it, the text is both, as for "named".
        call.setStrings(coded, kOfxParamPropChoiceEnum, {"r", "g", "b"});
    });
    auto& named = knobOf<KnobChoice>(fx, "named");
    // Joins id, label and tooltip, so that one comparison covers all three: "Red/Red/warm" is an
    // option whose id and label are both "Red".
    const auto options = [](const KnobChoice& knob) {
        std::vector<std::string> texts;
        for (const ChoiceOption& option : knob.getEntries_mt_safe()) {
            texts.push_back(option.id + "/" + option.label + "/" + option.tooltip);
        }
        return texts;
    };
    EXPECT_EQ(options(named), (std::vector<std::string>{"Red/Red/warm", "Green/Green/", "Blue/Blue/"}));
    EXPECT_EQ(options(knobOf<KnobChoice>(fx, "coded")), (std::vector<std::string>{"r/Red/", "g/Green/", "b/Blue/"}));

    OfxParamHandle handle = param("named");
    // Three options allow the values 0 to 2. The value just past the end and a negative one are
    // refused.
    EXPECT_EQ(params().paramSetValue(handle, 3), kOfxStatErrBadIndex);
    EXPECT_EQ(params().paramSetValue(handle, -1), kOfxStatErrBadIndex);
    EXPECT_EQ(params().paramSetValue(handle, 1), kOfxStatOK);
    int index = -1;
    params().paramGetValue(handle, &index);
    EXPECT_EQ(index, 1);

    // Appending, renaming the last and renaming an earlier option.
    OfxPropertySetHandle set = propsOf("named");
    // Index 3 is one past the last option, so the write appends. The property and the knob must
    // then agree on four entries.
    props().propSetString(set, kOfxParamPropChoiceOption, 3, "Cyan");
    EXPECT_EQ(options(named).size(), 4u);
    int mirrored = 0;
    props().propGetDimension(set, kOfxParamPropChoiceOption, &mirrored);
    EXPECT_EQ(mirrored, 4);
    // Index 3 exists now, so the same call renames the option instead of adding a fifth. The
    // rename at index 0 keeps the tooltip "warm", which lives in the other property.
    props().propSetString(set, kOfxParamPropChoiceOption, 3, "Magenta");
    props().propSetString(set, kOfxParamPropChoiceOption, 0, "Crimson");
    EXPECT_EQ(options(named),
              (std::vector<std::string>{"Crimson/Crimson/warm", "Green/Green/", "Blue/Blue/", "Magenta/Magenta/"}));

    // A new list keeps the selected option by its id.
    plugin().setStrings(set, kOfxParamPropChoiceOption, {"Blue", "Green"});
    EXPECT_EQ(options(named).size(), 2u);
    EXPECT_EQ(named.getActiveEntry().id, "Green");

    // Options that the host appends reach the plug-in, and only those.
    named.appendChoice({"extra", "Extra", "added"});
    props().propGetDimension(set, kOfxParamPropChoiceOption, &mirrored);
    // The plug-in's two options plus the new one. Its id goes into the option list and its tooltip
    // into the label list, matching the direction used when the plug-in fills them.
    EXPECT_EQ(mirrored, 3);
    EXPECT_EQ(plugin().getString(set, kOfxParamPropChoiceOption, 2), "extra");
    EXPECT_EQ(plugin().getString(set, kOfxParamPropChoiceLabelOption, 2), "added");
    // Had the mirrored entry been read back as a new option, the knob would now have four.
    EXPECT_EQ(options(named).size(), 3u);

    // A menu that the host fills again replaces the plug-in's list with the options' ids.
    named.populateChoices({{"p", "P", "first"}, {"q", "Q"}});
    props().propGetDimension(set, kOfxParamPropChoiceOption, &mirrored);
    EXPECT_EQ(mirrored, 2);
    EXPECT_EQ(plugin().getString(set, kOfxParamPropChoiceOption, 1), "q");
    EXPECT_EQ(plugin().getString(set, kOfxParamPropChoiceLabelOption, 0), "first");
    // The labels "P" and "Q" differ from the ids on purpose. If the list of ids were applied to
    // the knob again, they would turn into "p" and "q".
    EXPECT_EQ(options(named), (std::vector<std::string>{"p/P/first", "q/Q/"}));

    // Resetting the property empties the list, and the knob follows.
    props().propReset(set, kOfxParamPropChoiceOption);
    EXPECT_TRUE(options(named).empty());
}

TEST_F(OfxParamRelay, ABooleanKeepsItsValueWhenItsDefaultChanges) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        OfxPropertySetHandle on = call.defineParam(kOfxParamTypeBoolean, "on");
        call.props().propSetInt(on, kOfxParamPropDefault, 0, 1);
        // Lets the parameter hold keys, which the write at time 5 further down depends on.
        call.props().propSetInt(on, kOfxParamPropAnimates, 0, 1);
    });
    auto& on = knobOf<KnobBool>(fx, "on");
    EXPECT_TRUE(on.getValue());
    // The default given during declaration became the knob's value. Changing it now moves the
    // default alone and leaves the value at true.
    props().propSetInt(propsOf("on"), kOfxParamPropDefault, 0, 0);
    EXPECT_FALSE(on.getDefaultValue(0));
    EXPECT_TRUE(on.getValue());

    ASSERT_EQ(params().paramSetValueAtTime(param("on"), 5., 0), kOfxStatOK);
    int index = -1;
    EXPECT_EQ(params().paramGetKeyIndex(param("on"), 5., 0, &index), kOfxStatOK);
    EXPECT_EQ(index, 0);
    // Preset to 1, so the 0 must come from the key at time 5.
    int value = 1;
    params().paramGetValueAtTime(param("on"), 5., &value);
    EXPECT_EQ(value, 0);
}

TEST_F(OfxParamRelay, GroupsAndPagesTakeTheirLookAndChildrenFromThePlugIn) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        // A group's knob value is its open state, so 0 here makes it start as false.
        call.props().propSetInt(call.defineParam(kOfxParamTypeGroup, "closed"), kOfxParamPropGroupOpen, 0, 0);
        OfxPropertySetHandle tabbed = call.defineParam(kOfxParamTypeGroup, "tabbed");
        call.props().propSetInt(tabbed, kFnOfxParamPropGroupIsTab, 0, 1);
        call.props().propSetInt(tabbed, kOmbrixOfxGroupParamPropIsDialog, 0, 1);
        OfxPropertySetHandle tool = call.defineParam(kOfxParamTypeGroup, "tool");
        // "tool" asks to be both a tool button and a dialog. The checks below expect the tool
        // button to win, whereas tab and dialog go together for "tabbed".
        call.props().propSetInt(tool, kOmbrixOfxPageParamPropInViewerContextIsToolbar, 0, 1);
        call.props().propSetInt(tool, kOmbrixOfxGroupParamPropIsDialog, 0, 1);
        call.defineParam(kOfxParamTypeDouble, "a");
        call.defineParam(kOfxParamTypeDouble, "b");
        // The page's order comes from this list and not from the order of declaration, and
        // "nothing", which names no parameter, is skipped.
        call.setStrings(call.defineParam(kOfxParamTypePage, "main"), kOfxParamPropPageChild, {"b", "a", "nothing"});
    });
    auto& closed = knobOf<KnobGroup>(fx, "closed");
    EXPECT_FALSE(closed.getValue());
    props().propSetInt(propsOf("closed"), kOfxParamPropGroupOpen, 0, 1);
    EXPECT_TRUE(closed.getValue());

    auto& tabbed = knobOf<KnobGroup>(fx, "tabbed");
    EXPECT_TRUE(tabbed.isTab() && tabbed.getIsDialog());
    auto& tool = knobOf<KnobGroup>(fx, "tool");
    EXPECT_TRUE(tool.getIsToolButton());
    EXPECT_FALSE(tool.getIsDialog());

    auto& page = knobOf<KnobPage>(fx, "main");
    std::vector<std::string> children;
    for (const KnobIPtr& child : page.getChildren()) {
        // Other knobs can share the page, so only the one-letter names declared above are
        // compared.
        if (child->getName().size() == 1) children.push_back(child->getName());
    }
    EXPECT_EQ(children, (std::vector<std::string>{"b", "a"}));

    props().propSetInt(propsOf("main"), kOfxParamPropSecret, 0, 1);
    EXPECT_TRUE(page.getIsSecret());
    // Hiding the page must not disable it as well.
    EXPECT_TRUE(page.isEnabled(0));
}

TEST_F(OfxParamRelay, AParameterThatNoPageListsJoinsTheFirstPageBehindTheOneDeclaredBeforeIt) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        // The order of declaration decides where unlisted parameters go. Y was declared after A
        // and Z after B, so they follow those on the first page; X has nothing before it and goes
        // to the end. That gives A, Y, B, Z, X.
        for (const char* name : {"X", "A", "Y", "B", "Z", "C"}) call.defineParam(kOfxParamTypeDouble, name);
        call.setStrings(call.defineParam(kOfxParamTypePage, "P1"), kOfxParamPropPageChild, {"A", "B"});
        call.setStrings(call.defineParam(kOfxParamTypePage, "P2"), kOfxParamPropPageChild, {"C"});
        call.setStrings(call.effectProps(), kOmbrixOfxParamPropInViewerContextParamsOrder, {"Z", "missing", "X"});
    });
    // The host's own knobs share the first page; the plug-in's names are single letters.
    const auto namesOf = [](const KnobsVec& knobs) {
        std::vector<std::string> names;
        for (const KnobIPtr& knob : knobs) {
            if (knob->getName().size() == 1) names.push_back(knob->getName());
        }
        return names;
    };
    EXPECT_EQ(namesOf(knobOf<KnobPage>(fx, "P1").getChildren()), (std::vector<std::string>{"A", "Y", "B", "Z", "X"}));
    // C is listed by the second page and so does not join the first, and no unlisted parameter
    // ends up here.
    EXPECT_EQ(namesOf(knobOf<KnobPage>(fx, "P2").getChildren()), std::vector<std::string>{"C"});
    // The viewer takes its knobs in the listed order, not the declared one, and passes over the
    // unknown name.
    EXPECT_EQ(namesOf(fx.getViewerUIKnobs()), (std::vector<std::string>{"Z", "X"}));
}

}  // namespace
}  // namespace Ombrix::Test
