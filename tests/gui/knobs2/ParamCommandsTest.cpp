#include <gmock/gmock.h>

#include <QTabWidget>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/TabGroup.h"
#include "tests/gui/knobs2/WidgetFixture.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {

class ParamCommands : public WidgetFixture {
protected:
    static void SetUpTestSuite() {
        WidgetFixture::SetUpTestSuite();
        Python::startInterpreter();
        Python::enableInterrupts();
    }

    RecordingHolder holder;
};

TEST_F(ParamCommands, RestoringDefaultsIsUndoneWithKeysExpressionsAndTables) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setDefaultValue(1., 0);
    size->setDefaultValue(1., 1);
    size->setValue(5., ViewSpec::all(), 1);
    size->setKeyFrame(KeyFrame(3., 7.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setKeyFrame(KeyFrame(9., 8.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setEnabled(1, false);  // the node greyed it out
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}, {"Depth", "Z"}});
    const std::string table = layers->getValue();
    layers->setSecret(true);  // the node hid it, not by default

    QUndoStack stack;
    stack.push(new RestoreDefaultsCommand(true, {size, layers}, -1));
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(size->getValue(1), 1.);
    EXPECT_EQ(layers->getValue(), "");
    EXPECT_EQ(stack.command(0)->text(), "Restore default value(s)");
    ASSERT_FALSE(layers->getIsSecret()) << "the reset shows it, as by default";
    ASSERT_TRUE(size->isEnabled(1));

    holder.forgetReports();
    stack.undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(size->getValueAtTime(9., 0), 8.);
    EXPECT_EQ(size->getValue(1), 5.);
    EXPECT_EQ(layers->getValue(), table) << "the user's layers come back";
    EXPECT_TRUE(layers->getIsSecret()) << "hidden again";
    EXPECT_FALSE(size->isEnabled(1)) << "greyed out again";
    EXPECT_TRUE(size->isEnabled(0));
    EXPECT_EQ(holder.reasons.size(), 2u) << "the holder hears of each parameter coming back";
    EXPECT_GE(holder.evaluations, 1);
}

TEST_F(ParamCommands, RestoringOneDimensionLeavesTheOthers) {
    const auto color = holder.add<KnobColor>("color", 3);
    color->setValues(0.1, 0.2, 0.3, ViewSpec::all(), eValueChangedReasonUserEdited);
    QUndoStack stack;
    stack.push(new RestoreDefaultsCommand(false, {color}, 1));
    EXPECT_EQ(color->getValue(0), 0.1);
    EXPECT_EQ(color->getValue(1), color->getDefaultValue(1));
    EXPECT_EQ(color->getValue(2), 0.3);
    stack.undo();
    EXPECT_EQ(color->getValue(1), 0.2);
}

TEST_F(ParamCommands, UndoOfOneDimensionKeepsWhatWasSetOnAnotherSince) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValues(4., 5., ViewSpec::all(), eValueChangedReasonUserEdited);
    QUndoStack stack;
    stack.push(new RestoreDefaultsCommand(false, {size}, 1));
    size->setValue(9., ViewSpec::all(), 0);  // a script, between the reset and its undo
    size->setExpression(0, "3", false, false);
    size->setEnabled(0, false);
    stack.undo();
    EXPECT_EQ(size->getValue(1), 5.);
    EXPECT_EQ(size->getExpression(0), "3") << "the reset of the other dimension leaves this one alone";
    EXPECT_FALSE(size->isEnabled(0)) << "greyed out since, as the script left it";
    EXPECT_TRUE(size->isEnabled(1));
    size->setEnabled(0, true);
    size->clearExpression(0, true);
    EXPECT_EQ(size->getValue(0), 9.);

    stack.push(new SetExpressionCommand(size, false, 0, "2*3"));
    size->setExpression(1, "7", false, false);
    stack.undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getExpression(1), "7") << "set on the other dimension after the step";

    // Redone over an expression that a script set after the undo, the next undo gives that one back.
    size->setExpression(0, "5", true, false);
    stack.redo();
    EXPECT_EQ(size->getExpression(0), "2*3");
    stack.undo();
    EXPECT_EQ(size->getExpression(0), "5");
    EXPECT_TRUE(size->isExpressionUsingRetVariable(0));
}

// Redone after its undo, the reset shows and enables again what a script hid or greyed out meanwhile: the next undo
// hides and greys it out again, as the redo found it.
TEST_F(ParamCommands, UndoAfterARedoHidesAndGreysOutWhatTheRedoFound) {
    const auto size = holder.add<KnobDouble>("size", 2);
    QUndoStack stack;
    stack.push(new RestoreDefaultsCommand(false, {size}, -1));
    stack.undo();
    size->setSecret(true);  // a script
    size->setEnabled(0, false);
    stack.redo();
    ASSERT_FALSE(size->getIsSecret());
    ASSERT_TRUE(size->isEnabled(0));
    stack.undo();
    EXPECT_TRUE(size->getIsSecret());
    EXPECT_FALSE(size->isEnabled(0));
    EXPECT_TRUE(size->isEnabled(1));
}

// What a script hid or greyed out after a reset that left it shown and enabled stays so at the reset's undo.
TEST_F(ParamCommands, UndoOfAResetKeepsWhatAScriptHidOrGreyedOutSince) {
    const auto size = holder.add<KnobDouble>("size", 2);
    for (const int dimension : {-1, 1}) {
        SCOPED_TRACE(dimension);
        QUndoStack stack;
        stack.push(new RestoreDefaultsCommand(false, {size}, dimension));
        size->setSecret(true);  // a script
        size->setEnabled(1, false);
        stack.undo();
        EXPECT_TRUE(size->getIsSecret());
        EXPECT_FALSE(size->isEnabled(1));
        EXPECT_TRUE(size->isEnabled(0));
        size->setSecret(false);
        size->setEnabled(1, true);
    }
}

TEST_F(ParamCommands, UndoOfAWholeResetKeepsAKeySetSince) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setKeyFrame(KeyFrame(3., 7.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setValue(5., ViewSpec::all(), 1);
    const auto text = holder.add<KnobString>("text");
    text->setValueAtTime(10., std::string("alpha"), ViewSpec::all(), 0);
    QUndoStack stack;
    stack.push(new RestoreDefaultsCommand(true, {size, text}, -1));
    // From the curve editor, the dope sheet or a script, between the reset and its undo.
    size->setKeyFrame(KeyFrame(9., 8.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    text->setValueAtTime(4., std::string("zeta"), ViewSpec::all(), 0);
    stack.undo();
    const CurvePtr curve = size->getCurve(ViewSpec(0), 0);
    ASSERT_EQ(curve->getKeyFramesCount(), 2);
    EXPECT_EQ(size->getValueAtTime(3., 0), 7.) << "the key the reset removed";
    EXPECT_EQ(size->getValueAtTime(9., 0), 8.) << "the key set since";
    EXPECT_EQ(size->getValue(1), 5.);
    ASSERT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(text->getValueAtTime(4., 0), "zeta");
    EXPECT_EQ(text->getValueAtTime(10., 0), "alpha");

    // Redone, the reset takes them all away again; undone once more, it gives back the key set since as well.
    stack.redo();
    EXPECT_EQ(size->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 0);
    EXPECT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 0);
    stack.undo();
    ASSERT_EQ(size->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 2);
    EXPECT_EQ(size->getValueAtTime(3., 0), 7.);
    EXPECT_EQ(size->getValueAtTime(9., 0), 8.) << "the key set since, lost at the redo";
    ASSERT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(text->getValueAtTime(4., 0), "zeta");
    EXPECT_EQ(text->getValueAtTime(10., 0), "alpha");
}

TEST_F(ParamCommands, SettingAnExpressionOnAllDimensionsIsUndoneDimensionByDimension) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setExpression(1, "3", false, false);
    QUndoStack stack;
    stack.push(new SetExpressionCommand(size, false, -1, "2*3"));
    EXPECT_EQ(size->getExpression(0), "2*3");
    EXPECT_EQ(size->getExpression(1), "2*3");
    EXPECT_EQ(stack.command(0)->text(), "Set expression");
    stack.undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getExpression(1), "3");

    stack.push(new SetExpressionCommand(size, false, 1, ""));
    EXPECT_EQ(size->getExpression(1), "") << "an empty text clears";
    stack.undo();
    EXPECT_EQ(size->getExpression(1), "3");
}

// An expression hides the keys: while it drives a dimension, an edit sets the value under it and keys nothing. Set or
// cleared on every dimension at once, it takes or gives back the keys of each one, so that the next value typed into
// any of them keys it again.
TEST_F(ParamCommands, AnExpressionOnAllDimensionsHidesAndGivesBackTheKeysOfEach) {
    const auto size = holder.add<KnobDouble>("size", 2);
    for (int d = 0; d < 2; ++d) size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), d, eValueChangedReasonUserEdited);
    size->setExpression(1, "3", false, false);
    const auto typed = [&](int dimension, double value) {
        KeyFrame key;
        size->setValue(value, ViewSpec::all(), dimension, eValueChangedReasonUserEdited, &key);
        return size->getValueAtTime(0., dimension);
    };
    QUndoStack stack;
    stack.push(new SetExpressionCommand(size, false, -1, ""));
    for (int d = 0; d < 2; ++d) EXPECT_EQ(size->getAnimationLevel(d), eAnimationLevelOnKeyframe) << d;
    EXPECT_EQ(typed(1, 7.), 7.) << "the key of the second dimension takes the value";

    stack.push(new SetExpressionCommand(size, false, -1, "frame"));
    for (int d = 0; d < 2; ++d) EXPECT_EQ(size->getAnimationLevel(d), eAnimationLevelNone) << d;
    stack.undo();
    for (int d = 0; d < 2; ++d) EXPECT_EQ(size->getAnimationLevel(d), eAnimationLevelOnKeyframe) << d;
    EXPECT_EQ(typed(1, 9.), 9.) << "after the undo too";
}

TEST_F(ParamCommands, TabsFollowTheSecretnessOfTheirGroupsInOrder) {
    const auto x = holder.add<KnobGroup>("X");
    const auto y = holder.add<KnobGroup>("Y");
    const auto z = holder.add<KnobGroup>("Z");
    auto* tabs = new TabGroup(window());
    tabs->show();
    // A label is shown as written, an ampersand included.
    for (const auto& [group, label] : {std::pair{x, "X"}, {y, "Y"}, {z, "Z & W"}}) {
        tabs->addTab(group, label);
        tabs->refreshTabSecretNess(group);
    }
    EXPECT_EQ(tabs->addTab(x, "X"), tabs->addTab(x, "X"));
    // What a tab bar shows of a title: "&&" is an ampersand, a lone "&" marks the next letter as a shortcut key.
    const auto shown = [](const QString& title) {
        QString text;
        for (int i = 0; i < title.size(); ++i) {
            if (title[i] == QLatin1Char('&')) ++i;
            if (i < title.size()) text += title[i];
        }
        return text;
    };
    const auto titles = [tabs, shown] {
        QStringList list;
        for (int i = 0; i < tabs->tabWidget()->count(); ++i) list << shown(tabs->tabWidget()->tabText(i));
        return list.join(",").toStdString();
    };
    EXPECT_EQ(titles(), "X,Y,Z & W");
    x->setSecret(true);
    y->setSecret(true);
    EXPECT_EQ(titles(), "Z & W");
    z->setSecret(true);
    z->setSecret(false);
    EXPECT_EQ(titles(), "Z & W") << "a tab shown again keeps its label";
    x->setSecret(false);
    EXPECT_EQ(titles(), "X,Z & W");
    // A group renamed from a script retitles its tab, and a secret one comes back under its new label.
    z->setLabel("Z & V");
    y->setLabel("Why");
    EXPECT_EQ(titles(), "X,Z & V");
    y->setSecret(false);
    EXPECT_EQ(titles(), "X,Why,Z & V");
    y->setSecret(true);
    x->setSecret(true);
    z->setSecret(true);
    EXPECT_FALSE(tabs->isVisible());
    y->setSecret(false);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(titles(), "Why");
    tabs->removeTab(y);
    EXPECT_EQ(titles(), "");
    EXPECT_FALSE(tabs->isEmpty());
    EXPECT_FALSE(tabs->isVisible()) << "the groups left are secret: no empty frame";
}

}  // namespace Ombrix::Test
