/*
 * Checks how script handles read and write parameter values, key frames, defaults, ranges and the
 * settings of the single kinds. Tests write through a handle and read the knob, or the other way
 * round, so that an error shared by a getter and its setter does not hide. Parameters declared by
 * ControlsEffect are set against ones created through the Effect handle, because several setters
 * work on user parameters and leave declared ones as they are. Invalid dimensions, indices and
 * numbers are tried along with valid ones.
 */
#include "tests/engine/scripting/ScriptingTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class ValueParamsTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        node = makeControls();
        effect = std::make_unique<Effect>(node);
    }

    // The engine side of the node, used to write values past the script handles and to read the
    // evaluation counter.
    ControlsEffect& knobs() const { return controls(node); }

    NodePtr node;
    std::unique_ptr<Effect> effect;
};

TEST_F(ValueParamsTest, IntegerReadsAreClampedAndWritesKeyAnimatedDimensions) {
    auto count = paramOf<IntParam>(node, "count");
    // Written past the handle, so the raw 15 stays in the knob and the reads below have to clamp
    // it to the maximum of 10.
    knobs().count->setValue(15);
    EXPECT_EQ(count->get(), 10);
    EXPECT_EQ(count->getValue(), 10);

    // Without keys, a write replaces the plain value and leaves the dimension unanimated.
    count->set(5);
    EXPECT_EQ(knobs().count->getRawValue(0), 5);
    EXPECT_FALSE(count->getIsAnimated());

    // Giving a time makes the first key, even though the dimension was not animated before.
    count->set(2, 20.);
    EXPECT_EQ(count->getNumKeys(), 1);
    count->set(4);  // on an animated dimension, a key at the current time
    EXPECT_EQ(count->getNumKeys(), 2);
    // Keys are numbered by time, so index 0 shows that the key at the current time lies before the
    // one at 20. The value 2 at time 20 has not changed.
    EXPECT_EQ(count->getKeyIndex(count->getCurrentTime()), 0);
    EXPECT_EQ(count->get(20.), 2);
    EXPECT_EQ(count->getValueAtTime(20., 0), 2);
}

TEST_F(ValueParamsTest, DefaultsChangeWithoutTheValueUntilRestored) {
    auto count = paramOf<IntParam>(node, "count");
    count->set(6);
    count->set(7, 30.);
    // A new default touches neither the value nor the key, so time 30 still reads 7. Restoring
    // then removes the key and sets the value to 3, where 6 had been the plain value.
    count->setDefaultValue(3);
    EXPECT_EQ(count->getDefaultValue(), 3);
    EXPECT_EQ(count->get(30.), 7);
    count->restoreDefaultValue();
    EXPECT_EQ(count->get(), 3);
    EXPECT_FALSE(count->getIsAnimated());
}

TEST_F(ValueParamsTest, RangesOfDeclaredParametersChangeOnlyTheirMinimumAndDisplayMaximum) {
    std::unique_ptr<DoubleParam> user(effect->createDoubleParam("extra", "Extra"));
    auto declared = paramOf<DoubleParam>(node, "size");
    // Read before the loop, because the checks below need the limits that the declared parameter
    // had at first.
    const double maximum = declared->getMaximum(), displayMinimum = declared->getDisplayMinimum(0);
    // Both parameters get the same calls. The declared one takes 5 as minimum and 40 as display
    // maximum and ignores the other two; the user parameter takes all four.
    for (DoubleParam* param : {declared.get(), user.get()}) {
        param->setMinimum(5.);
        param->setMaximum(50.);
        param->setDisplayMinimum(6.);
        param->setDisplayMaximum(40.);
    }
    EXPECT_EQ(declared->getMinimum(), 5.);
    EXPECT_EQ(declared->getMaximum(), maximum);
    EXPECT_EQ(declared->getDisplayMinimum(0), displayMinimum);
    EXPECT_EQ(declared->getDisplayMaximum(0), 40.);
    EXPECT_EQ(std::vector<double>(
                  {user->getMinimum(), user->getMaximum(), user->getDisplayMinimum(0), user->getDisplayMaximum(0)}),
              std::vector<double>({5., 50., 6., 40.}));
}

TEST_F(ValueParamsTest, DimensionsBeyondTheParameterReadZeroAndTakeNothing) {
    auto count = paramOf<IntParam>(node, "count");
    count->set(4);
    // "count" has one dimension, so 0 is its valid index. These cover a negative index, the first
    // one past the end and one far beyond.
    for (const int dimension : {-1, 1, 7}) {
        count->setValue(9, dimension);
        count->setValueAtTime(9, 3., dimension);
        count->setDefaultValue(9, dimension);
        // If a wrong dimension fell back to 0, the last check would find a minimum of 9 and the
        // value 4 would have been replaced.
        count->setMinimum(9, dimension);
        count->restoreDefaultValue(dimension);
        EXPECT_EQ(count->getValue(dimension), 0);
        EXPECT_EQ(count->getDefaultValue(dimension), 0);
        // Zero is the answer for an invalid dimension here, as dimension 0 has a maximum of 10.
        EXPECT_EQ(count->getMaximum(dimension), 0);
    }
    EXPECT_EQ(count->get(), 4);
    EXPECT_EQ(count->getMinimum(), 0);
}

TEST_F(ValueParamsTest, MultiDimensionalParametersReadAndWriteAsTuples) {
    auto offset = paramOf<Int2DParam>(node, "offset");
    offset->set(3, 4);
    const Int2DTuple pair = offset->get();
    EXPECT_EQ(std::make_pair(pair.x, pair.y), std::make_pair(3, 4));
    // One call with a time makes a key in both dimensions.
    offset->set(1, 2, 10.);
    EXPECT_EQ(offset->getNumKeys(0), 1);
    EXPECT_EQ(offset->getNumKeys(1), 1);
    EXPECT_EQ(offset->get(10.).y, 2);

    auto translate = paramOf<Double3DParam>(node, "translate");
    translate->set(1., 2., 3., 10.);
    for (int dimension = 0; dimension < 3; ++dimension) {
        EXPECT_EQ(translate->getNumKeys(dimension), 1) << dimension;
        EXPECT_EQ(translate->getKeyIndex(10., dimension), 0) << dimension;
    }
    // Without a time this writes at the current time, and the key at 10 stays. Time 11 lies past
    // that key, so z still reads 3 and not 6.
    translate->set(4., 5., 6.);
    EXPECT_EQ(translate->get(11.).z, 3.);

    // Different numbers in the two dimensions show which one the returned value comes from: 7
    // belongs to dimension 0.
    knobs().offset->setValue(7, ViewSpec::all(), 0);
    knobs().offset->setValue(9, ViewSpec::all(), 1);
    auto size = paramOf<DoubleParam>(node, "size");
    EXPECT_EQ(offset->addAsDependencyOf(0, size.get(), 1), 7);
}

TEST_F(ValueParamsTest, ColoursReadAlphaOnlyFromAFourthDimension) {
    auto tint = paramOf<ColorParam>(node, "tint");
    auto fill = paramOf<ColorParam>(node, "fill");
    // The knob has three dimensions, so the alpha of 0.4 is dropped, the read gives 1, and the
    // knob does not grow a fourth dimension.
    tint->set(0.1, 0.2, 0.3, 0.4);
    ColorTuple c = tint->get();
    EXPECT_EQ(std::vector<double>({c.r, c.g, c.b, c.a}), std::vector<double>({0.1, 0.2, 0.3, 1.}));
    EXPECT_EQ(knobs().tint->getDimension(), 3);

    fill->set(0.1, 0.2, 0.3, 0.9, 5.);
    // Adds a second key to alpha alone. At time 8 alpha is 0.6, while blue keeps the 0.3 of its
    // single key at time 5.
    fill->setValueAtTime(0.6, 8., 3);
    c = fill->get(8.);
    EXPECT_EQ(c.a, 0.6);
    EXPECT_EQ(c.b, 0.3);
    EXPECT_EQ(fill->getNumKeys(3), 2);

    // A one-dimensional colour is a grey.
    std::unique_ptr<ColorParam> grey(effect->createColorParam("grey", "Grey", false));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->getNumDimensions(), 3);
}

TEST_F(ValueParamsTest, ChangesOfSeveralDimensionsAreOneEvaluation) {
    auto fill = paramOf<ColorParam>(node, "fill");
    // Taken just before the writes, since setting up the node may already have counted
    // evaluations.
    const int before = knobs().evaluations;
    // Four dimensions change and the counter goes up by one. The two dimensions of "offset" then
    // add one more, which makes before + 2.
    fill->set(0.5, 0.5, 0.5, 0.5);
    EXPECT_EQ(knobs().evaluations, before + 1);
    paramOf<Int2DParam>(node, "offset")->set(1, 2);
    EXPECT_EQ(knobs().evaluations, before + 2);
}

TEST_F(ValueParamsTest, ChoicesSelectOptionsByIndexOrID) {
    auto mode = paramOf<ChoiceParam>(node, "mode");
    mode->set("green");
    EXPECT_EQ(mode->get(), 1);
    // An unknown ID is ignored when it is set as the value, so green stays selected. The same ID
    // given as a default throws.
    mode->set("violet");
    EXPECT_EQ(mode->get(), 1);
    // Valid indices are 0 to 2. One past the end and a negative one both give an empty string.
    EXPECT_EQ(mode->getOption(3), QString());
    EXPECT_EQ(mode->getOption(-1), QString());
    EXPECT_EQ(mode->getOptions(), QStringList({"red", "green", "blue"}));
    EXPECT_EQ(mode->getNumOptions(), 3);

    EXPECT_THROW(mode->setDefaultValue(QString("violet")), std::runtime_error);
    EXPECT_EQ(mode->getDefaultValue(), 0);
    // Moves the default to index 2 and leaves the selected index at 1.
    mode->setDefaultValue(QString("blue"));
    EXPECT_EQ(mode->getDefaultValue(), 2);
    EXPECT_EQ(mode->get(), 1);

    mode->addOption("grey", "A grey");
    EXPECT_EQ(mode->getNumOptions(), 3);  // a plug-in's menu stays as it is
}

TEST_F(ValueParamsTest, UserChoicesTakeNewOptions) {
    std::unique_ptr<ChoiceParam> menu(effect->createChoiceParam("menu", "Menu"));
    // The pairs are an ID and its help text, which the engine shows as the tooltip of the entry.
    menu->setOptions({{"a", "first"}, {"b", "second"}});
    // Appends after the options already there, so it gets index 2, and its ID serves as the label.
    menu->addOption("grey", "A grey");
    EXPECT_EQ(menu->getOptions(), QStringList({"a", "b", "grey"}));
    const KnobChoicePtr knob = std::dynamic_pointer_cast<KnobChoice>(node->getKnobByName("menu"));
    EXPECT_EQ(knob->getEntry(2).label, "grey");
    EXPECT_EQ(knob->getEntry(1).tooltip, "second");
    // An empty list clears the menu; it does not mean "leave as it is".
    menu->setOptions({});
    EXPECT_EQ(menu->getNumOptions(), 0);
}

TEST_F(ValueParamsTest, BooleansAndTextKeepTheirDefaults) {
    auto enabled = paramOf<BooleanParam>(node, "enabled");
    const bool byDefault = enabled->getDefaultValue();
    // Adds a key with a time, which must leave the default alone whatever that default was.
    enabled->set(true, 10.);
    EXPECT_TRUE(enabled->get(10.));
    EXPECT_EQ(enabled->getDefaultValue(), byDefault);

    auto text = paramOf<StringParam>(node, "text");
    // The accented letter takes two bytes in UTF-8, so a conversion through another encoding would
    // show in the engine's string or in the read back.
    text->set(QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(knobs().text->getValue(), "caf\u00e9");
    EXPECT_EQ(text->get(), QString::fromUtf8("caf\u00e9"));
    text->setDefaultValue("plain");
    text->restoreDefaultValue();
    EXPECT_EQ(text->getValue(), "plain");
}

TEST_F(ValueParamsTest, StringTypesOnlyAddFlagsOfUserParameters) {
    std::unique_ptr<StringParam> user(effect->createStringParam("note", "Note"));
    user->setType(StringParam::eStringTypeRichTextMultiLine);
    // Going back to the default type clears nothing: the multi-line and rich text flags set by the
    // call before remain.
    user->setType(StringParam::eStringTypeDefault);
    const auto knob = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("note"));
    EXPECT_TRUE(knob->isMultiLine());
    EXPECT_TRUE(knob->usesRichText());
    EXPECT_FALSE(knob->isLabel());

    // The plug-in declared this one, so the request to turn it into a label has no effect.
    paramOf<StringParam>(node, "text")->setType(StringParam::eStringTypeLabel);
    EXPECT_FALSE(knobs().text->isLabel());
}

TEST_F(ValueParamsTest, FileParametersSwitchModesOnlyOneWay) {
    std::unique_ptr<FileParam> input(effect->createFileParam("source", "Source"));
    input->setSequenceEnabled(true);
    // For an input file, switching on is the direction that lasts: after true and then false it
    // still takes sequences.
    input->setSequenceEnabled(false);
    EXPECT_TRUE(std::dynamic_pointer_cast<KnobFile>(node->getKnobByName("source"))->isSequenceInput());

    const int before = knobs().evaluations;
    // The file name stays the same, yet a reload has to ask for a new render, exactly once.
    input->reloadFile();
    EXPECT_EQ(knobs().evaluations, before + 1);

    std::unique_ptr<OutputFileParam> output(effect->createOutputFileParam("target", "Target"));
    // For an output file, switching off is the direction that lasts for the dialog. The later true
    // does not bring the dialog back, though the knob still counts as a sequence output, so the
    // two flags have to be checked separately.
    output->setSequenceEnabled(false);
    output->setSequenceEnabled(true);
    const auto knob = std::dynamic_pointer_cast<KnobOutputFile>(node->getKnobByName("target"));
    EXPECT_FALSE(knob->isSequenceDialogEnabled());
    EXPECT_TRUE(knob->isSequenceOutput());
}

TEST_F(ValueParamsTest, PathTablesAreReadAndWrittenInMultiPathMode) {
    std::unique_ptr<PathParam> paths(effect->createPathParam("paths", "Paths"));
    const std::list<std::vector<std::string>> rows = {{"a", "/x"}, {"b", "/y"}};
    // Before the switch to multi-path mode, writing a table and reading it leaves the list empty.
    paths->setTable(rows);
    std::list<std::vector<std::string>> read;
    paths->getTable(&read);
    EXPECT_TRUE(read.empty());

    paths->setAsMultiPathTable();
    paths->setTable(rows);
    paths->getTable(&read);
    EXPECT_EQ(read, rows);
    // Reading appends to the list it is given and does not clear it first: one row here plus two
    // from the parameter make three.
    std::list<std::vector<std::string>> appended = {{"z", "/z"}};
    paths->getTable(&appended);
    EXPECT_EQ(appended.size(), 3u);

    // A badly encoded table keeps the rows that come before the fault.
    std::dynamic_pointer_cast<KnobPath>(node->getKnobByName("paths"))
        ->setValue(std::string("<Name>a</Name><Value>/x</Value><Name>b"));
    std::list<std::vector<std::string>> partial;
    paths->getTable(&partial);
    // The second row breaks off inside its name, so it is dropped as a whole and the first row
    // remains.
    EXPECT_EQ(partial, (std::list<std::vector<std::string>>{{"a", "/x"}}));
}

TEST_F(ValueParamsTest, GroupsAndPagesTakeOnlyUserParameters) {
    std::unique_ptr<GroupParam> group(effect->createGroupParam("box", "Box"));
    std::unique_ptr<Param> loose(effect->createIntParam("loose", "Loose"));
    std::unique_ptr<Param> declared(effect->getParam("size"));
    // The declared parameter stays on its page "controls" and null is ignored. The user parameter
    // leaves the user page for the group.
    group->addParam(declared.get());
    group->addParam(nullptr);
    group->addParam(loose.get());
    EXPECT_EQ(node->getKnobByName("size")->getParentKnob()->getName(), "controls");
    EXPECT_EQ(node->getKnobByName("loose")->getParentKnob(), node->getKnobByName("box"));

    auto options = paramOf<GroupParam>(node, "options");
    std::unique_ptr<Param> other(effect->createIntParam("other", "Other"));
    // A group declared by the plug-in takes no new members and does not become a tab, but a script
    // may still open and close it, as that is plain state.
    options->addParam(other.get());
    EXPECT_NE(node->getKnobByName("other")->getParentKnob(), knobs().options);
    options->setAsTab();
    EXPECT_FALSE(knobs().options->isTab());
    options->setOpened(false);
    EXPECT_FALSE(options->getIsOpened());
    // The same call works on a group that the script made.
    group->setAsTab();
    EXPECT_TRUE(std::dynamic_pointer_cast<KnobGroup>(node->getKnobByName("box"))->isTab());
}

TEST_F(ValueParamsTest, ParametricCurvesReportFailures) {
    auto curves = paramOf<ParametricParam>(node, "curves");
    // The curves may start with points of their own, so the checks count from here instead of from
    // zero.
    const int before = curves->getNControlPoints(0);
    EXPECT_EQ(curves->addControlPoint(0, 0.5, 1.), eStatusOK);
    EXPECT_EQ(curves->getNControlPoints(0), before + 1);
    // A point at a key that exists replaces the old one: the count stays and the value at 0.5
    // drops from 1 to 0.25.
    EXPECT_EQ(curves->addControlPoint(0, 0.5, 0.25), eStatusOK);
    EXPECT_EQ(curves->getNControlPoints(0), before + 1);
    EXPECT_DOUBLE_EQ(curves->getValue(0, 0.5), 0.25);
    // Curves are numbered 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(curves->addControlPoint(3, 0.5, 1.), eStatusFailed);
    EXPECT_EQ(curves->addControlPoint(-1, 0.5, 1.), eStatusFailed);
    // Both coordinates must be finite; NaN as key and infinity as value are refused alike.
    EXPECT_EQ(curves->addControlPoint(0, std::nan(""), 1.), eStatusFailed);
    EXPECT_EQ(curves->addControlPoint(0, 0.2, INFINITY), eStatusFailed);

    const int count = curves->getNControlPoints(0);
    // Points are numbered from 0, so the count itself is one past the last. An index of -1 reports
    // success but removes nothing, as the unchanged count shows.
    EXPECT_EQ(curves->deleteControlPoint(0, count), eStatusFailed);
    EXPECT_EQ(curves->deleteControlPoint(0, -1), eStatusOK);
    EXPECT_EQ(curves->getNControlPoints(0), count);

    ASSERT_EQ(curves->deleteAllControlPoints(1), eStatusOK);
    // The nines are markers. A failed read has to leave the four outputs as they were, so they
    // still read 9 afterwards.
    double key = 9., value = 9., left = 9., right = 9.;
    EXPECT_EQ(curves->getNthControlPoint(1, 0, &key, &value, &left, &right), eStatusFailed);
    EXPECT_EQ(std::vector<double>({key, value, left, right}), std::vector<double>(4, 9.));
    ASSERT_EQ(curves->addControlPoint(1, 0.3, 0.6, 0.1, 0.2), eStatusOK);
    // Changes the key as well as the value and both derivatives. Curve 1 then still has one point,
    // so index 1 fails below.
    EXPECT_EQ(curves->setNthControlPoint(1, 0, 0.4, 0.7, 1., 2.), eStatusOK);
    EXPECT_EQ(curves->getNthControlPoint(1, 0, &key, &value, &left, &right), eStatusOK);
    EXPECT_EQ(std::vector<double>({key, value, left, right}), std::vector<double>({0.4, 0.7, 1., 2.}));
    EXPECT_EQ(curves->setNthControlPoint(1, 1, 0.4, 0.7, 1., 2.), eStatusFailed);

    // The fives mark what was not written. A curve's colour has no alpha of its own, so the read
    // sets alpha to 1; for curve 7, which does not exist, red stays 5.
    ColorTuple colour{5., 5., 5., 5.};
    curves->setCurveColor(2, 0.1, 0.2, 0.3);
    curves->getCurveColor(2, colour);
    EXPECT_EQ(std::vector<double>({colour.r, colour.g, colour.b, colour.a}), std::vector<double>({0.1, 0.2, 0.3, 1.}));
    ColorTuple untouched{5., 5., 5., 5.};
    curves->getCurveColor(7, untouched);
    EXPECT_EQ(untouched.r, 5.);
}

TEST_F(ValueParamsTest, ButtonsPressAsTheUserWould) {
    auto press = paramOf<ButtonParam>(node, "press");
    // The age of the node's knobs serves as the trace of a press: it has to go up when the trigger
    // goes through.
    const std::uint64_t before = node->getKnobsAge();
    press->trigger();
    EXPECT_GT(node->getKnobsAge(), before);
}

}  // namespace
}  // namespace Ombrix::Test
