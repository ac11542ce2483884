#include <gmock/gmock.h>

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

#include "engine/animation/Curve.h"
#include "engine/scripting/Param.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobKeyframeCommands.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "tests/gui/knobs2/PanelFixture.h"
#include "tests/gui/support/ContextMarks.h"

namespace Ombrix::Test {

TEST(LinkRules, RefusalsNameTheReason) {
    RecordingHolder holder;
    const auto color = holder.add<KnobColor>("color", 3);
    const auto other = holder.add<KnobDouble>("other", 3);
    const auto pair = holder.add<KnobDouble>("pair", 2);
    const auto text = holder.add<KnobString>("text");
    const std::string sameDimension =
        "When linking on all dimensions, original and target parameters must have the same dimension.";
    EXPECT_EQ(refuseKnobLink(*color, -1, *other, -1), "");
    EXPECT_EQ(refuseKnobLink(*color, -1, *pair, -1), sameDimension);
    EXPECT_EQ(refuseKnobLink(*color, 1, *pair, -1), sameDimension) << "one dimension onto the label";
    EXPECT_EQ(refuseKnobLink(*color, 1, *pair, 0), "") << "dimension to dimension, whatever the counts";
    EXPECT_EQ(refuseKnobLink(*text, -1, *other, 0),
              "You can only link parameters of the same type. To overcome this, use an expression instead.");
}

TEST(LinkRules, TheExpressionLinkReadsTheSourceTimesTheTargetsCurve) {
    EXPECT_EQ(knobLinkExpression(true, "app1", "Blur1", "size", 1, -1, 1),
              "thisGroup.Blur1.size.getValue() * curve(frame,1)");
    EXPECT_EQ(knobLinkExpression(false, "app1", "Blur1", "size", 2, 0, -1),
              "app1.Blur1.size.getValue(0) * curve(frame,dimension)");
    EXPECT_EQ(knobLinkExpression(false, "app1", "Blur1", "size", 2, -1, 1),
              "app1.Blur1.size.getValue(dimension) * curve(frame,1)");
}

class Links : public PanelFixture {
protected:
    /// The rows' window has an application, which records the parameter drags.
    void SetUp() override {
        PanelFixture::SetUp();
        container = std::make_unique<TestContainer>(window(), app);
    }
    const GuiAppInstancePtr app = std::make_shared<GuiAppInstance>(78);

    /// Keys `target` at frames 0 and 4, then pastes `source` onto it as `type`: the source gives frame 0 the value 3.
    void pasteOverKeysAt0And4(const KnobDoublePtr& target, const KnobGuiPtr& gui, KnobClipBoardType type,
                              const KnobIPtr& source) {
        target->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
        target->setKeyFrame(KeyFrame(4., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
        stack().push(new PasteUndoCommand(gui, type, -1, -1, source));
        ASSERT_EQ(target->getValueAtTime(0., 0), 3.);
    }

    /// Drops the parameter being dragged onto `target` with these modifiers held; answers whether it was taken.
    static bool drop(QWidget* target, Qt::KeyboardModifiers modifiers) {
        QMimeData data;
        data.setData("KnobLink", QByteArray());
        // As a drag does: the widget under the pointer takes the drag first, then the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    SpinBox* field(const KnobGuiPtr& gui, int dimension) {
        SpinBox* box = nullptr;
        std::dynamic_pointer_cast<KnobGuiValue>(gui)->getSpinBox(dimension, &box);
        return box;
    }
};

TEST_F(Links, ControlDropLinksOneStepAndARefusalLeavesNone) {
    const auto source = holder.add<KnobDouble>("source", 2);
    const auto target = holder.add<KnobDouble>("target", 2);
    source->setValue(3., ViewSpec::all(), 1);
    target->setValue(5., ViewSpec::all(), 0);
    const KnobGuiPtr sourceGui = row(source);
    const KnobGuiPtr targetGui = row(target);

    app->setKnobDnDData(nullptr, source, 1);
    drop(field(targetGui, 0), Qt::ControlModifier);
    EXPECT_TRUE(target->isSlave(0));
    EXPECT_EQ(target->getValue(0), 3.);
    ASSERT_EQ(stack().index(), 1);
    EXPECT_EQ(stack().command(0)->text(), "Paste Link to target");

    // The other way round would close a loop: the link is refused with the "Link" error and no step is left.
    testing::internal::CaptureStderr();
    app->setKnobDnDData(nullptr, target, 0);
    drop(field(sourceGui, 1), Qt::ControlModifier);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, testing::HasSubstr("ERROR: Link:"));
    EXPECT_EQ(stack().index(), 1);
    EXPECT_FALSE(source->isSlave(1));

    stack().undo();
    EXPECT_FALSE(target->isSlave(0));
    EXPECT_EQ(target->getValue(0), 5.) << "the value from before the link comes back";
}

// A link refused at a drop or at a paste is explained in the user's language, title and text.
TEST_F(Links, RefusedLinksAreExplainedInTheUsersLanguage) {
    const auto source = holder.add<KnobDouble>("source", 2);
    const auto target = holder.add<KnobDouble>("target", 2);
    const auto text = holder.add<KnobString>("text");
    // Not saved with the project, so that a link to it would not come back from the file.
    const auto unsaved = holder.add<KnobDouble>("unsaved", 2);
    unsaved->setIsPersistent(false);
    const KnobGuiPtr sourceGui = row(source);
    const KnobGuiPtr targetGui = row(target);
    app->setKnobDnDData(nullptr, source, 1);
    drop(field(targetGui, 0), Qt::ControlModifier);
    ASSERT_TRUE(target->isSlave(0));

    const ContextMarks marks({"KnobGui", "KnobWidgetDnD"});
    const struct {
        const char* what;
        std::function<void()> refuse;
        std::string shown;
    } cases[] = {
        {"a drop that would close a loop",
         [&] {
             app->setKnobDnDData(nullptr, target, 0);
             drop(field(sourceGui, 1), Qt::ControlModifier);
         },
         "ERROR: <KnobWidgetDnD:Link>: <KnobWidgetDnD:The parameter could not be linked"},
        {"a drop of another type",
         [&] {
             app->setKnobDnDData(nullptr, text, -1);
             drop(field(targetGui, 1), Qt::ControlModifier);
         },
         "ERROR: <KnobWidgetDnD:Link>: <KnobWidgetDnD:You can only link parameters of the same type"},
        {"a drop from a parameter that is not saved",
         [&] {
             app->setKnobDnDData(nullptr, unsaved, 0);
             drop(field(targetGui, 1), Qt::ControlModifier);
         },
         "ERROR: <KnobWidgetDnD:Link>: <KnobWidgetDnD:This parameter is not saved with the project"},
        {"a pasted link from a parameter that is not saved",
         [&] {
             setKnobClipBoard(eKnobClipBoardTypeLink, unsaved, 0);
             targetGui->pasteClipBoard(1);
         },
         "ERROR: <KnobGui:Paste>: <KnobGui:The copied parameter is not saved with the project"},
        {"a pasted link that would close a loop",
         [&] {
             setKnobClipBoard(eKnobClipBoardTypeLink, target, 0);
             sourceGui->pasteClipBoard(1);
         },
         "ERROR: <KnobGui:Link>: <KnobGui:The parameter could not be linked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        c.refuse();
        EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.shown));
        EXPECT_EQ(stack().index(), 1) << "nothing linked";
    }
    EXPECT_FALSE(source->isSlave(1));
    EXPECT_FALSE(target->isSlave(1));
}

// A drag recorded while it runs, and forgotten once it ends: a cancelled drag leaves nothing for a later drop that
// carries the parameter format, as a drag from another program would.
TEST_F(Links, ADragThatEndsElsewhereLeavesNoSourceForALaterDrop) {
    const auto source = holder.add<KnobDouble>("source");
    const auto target = holder.add<KnobDouble>("target");
    SpinBox* from = field(row(source), 0);
    const KnobGuiPtr targetGui = row(target);
    ASSERT_TRUE(from);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(from, &press);
    KnobIPtr dragged;
    QTimer::singleShot(0, [&] {
        dragged = knobDragOf(app).knob;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(from, &escape);
    });
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 12), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(from, &move);
    EXPECT_EQ(dragged, source) << "the running drag names its parameter";
    EXPECT_FALSE(knobDragOf(app).knob);
    drop(field(targetGui, 0), Qt::ControlModifier);
    EXPECT_FALSE(target->isSlave(0));
    EXPECT_EQ(stack().index(), 0);
}

TEST_F(Links, UndoOfAPasteTellsTheNodeAndRendersAgain) {
    const auto source = holder.add<KnobDouble>("source");
    const auto target = holder.add<KnobDouble>("target");
    source->setValue(3.);
    source->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const KnobGuiPtr targetGui = row(target);
    for (const KnobClipBoardType type :
         {eKnobClipBoardTypeValue, eKnobClipBoardTypeAnimation, eKnobClipBoardTypeLink}) {
        SCOPED_TRACE(type);
        stack().push(new PasteUndoCommand(targetGui, type, -1, -1, source));
        holder.forgetReports();
        stack().undo();
        EXPECT_EQ(target->getValue(), 0.);
        EXPECT_EQ(holder.reasons.size(), 1u);
        EXPECT_EQ(holder.evaluations, 1);
    }
}

TEST_F(Links, UndoAndRedoOfAPasteKeepKeysSetOnTheCurveSince) {
    const auto source = holder.add<KnobDouble>("source");
    source->setKeyFrame(KeyFrame(0., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    source->setKeyFrame(KeyFrame(8., 6.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto target = holder.add<KnobDouble>("target");
    const KnobGuiPtr targetGui = row(target);
    for (const KnobClipBoardType type : {eKnobClipBoardTypeValue, eKnobClipBoardTypeAnimation}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(pasteOverKeysAt0And4(target, targetGui, type, source));
        target->setKeyFrame(KeyFrame(20., 9.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);  // a script
        stack().undo();
        KeyFrame key;
        const CurvePtr curve = target->getCurve(ViewSpec(0), 0);
        EXPECT_TRUE(curve->getKeyFrameWithTime(20., &key)) << "the key set after the paste stays";
        EXPECT_EQ(target->getValueAtTime(0., 0), 1.) << "the key the paste replaced comes back";
        EXPECT_TRUE(curve->getKeyFrameWithTime(4., &key));
        EXPECT_EQ(key.getValue(), 2.);
        EXPECT_FALSE(curve->getKeyFrameWithTime(8., &key)) << "the key the paste brought goes";
        target->setKeyFrame(KeyFrame(30., 5.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
        stack().redo();
        EXPECT_EQ(target->getValueAtTime(0., 0), 3.);
        EXPECT_TRUE(curve->getKeyFrameWithTime(20., &key) && curve->getKeyFrameWithTime(30., &key))
            << "the redo keeps the keys set on the curve meanwhile";
        stack().undo();
        target->removeAnimation(ViewSpec::all(), 0);
    }
}

// A dimension that the paste left without keys (the source had none there) keeps a key set on it since as well,
// while another dimension of the same paste is stepped key by key.
TEST_F(Links, UndoAndRedoOfAPasteKeepKeysSetSinceOnADimensionThePasteLeftWithoutKeys) {
    const auto source = holder.add<KnobDouble>("source", 2);
    source->setKeyFrame(KeyFrame(0., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    source->setKeyFrame(KeyFrame(8., 6.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    source->setValue(7., ViewSpec::all(), 1);
    const auto target = holder.add<KnobDouble>("target", 2);
    const KnobGuiPtr targetGui = row(target);
    const auto keyTimes = [&](int dimension) {
        std::vector<double> times;
        for (const KeyFrame& key : target->getCurve(ViewSpec(0), dimension)->getKeyFrames_mt_safe())
            times.push_back(key.getTime());
        return times;
    };
    using Times = std::vector<double>;
    for (const KnobClipBoardType type : {eKnobClipBoardTypeValue, eKnobClipBoardTypeAnimation}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(pasteOverKeysAt0And4(target, targetGui, type, source));
        ASSERT_EQ(keyTimes(1), Times{});
        for (int d = 0; d < 2; ++d)  // a script
            target->setKeyFrame(KeyFrame(20., 9.), ViewSpec::all(), d, eValueChangedReasonUserEdited);
        stack().undo();
        EXPECT_EQ(keyTimes(0), (Times{0., 4., 20.}));
        EXPECT_EQ(keyTimes(1), Times{20.}) << "the key set after the paste stays";
        for (int d = 0; d < 2; ++d)
            target->setKeyFrame(KeyFrame(30., 5.), ViewSpec::all(), d, eValueChangedReasonUserEdited);
        stack().redo();
        EXPECT_EQ(target->getValueAtTime(0., 0), 3.);
        EXPECT_EQ(keyTimes(1), (Times{20., 30.})) << "the redo keeps the keys set meanwhile";
        stack().undo();
        for (int d = 0; d < 2; ++d) target->removeAnimation(ViewSpec::all(), d);
    }
}

// The keys of a text parameter designate its texts: a key set meanwhile, before the pasted ones, renumbers them.
TEST_F(Links, UndoAndRedoOfAPasteOnATextParameterKeepAKeySetSince) {
    const auto source = holder.add<KnobString>("source");
    const auto target = holder.add<KnobString>("target");
    source->setValueAtTime(10., std::string("alpha"), ViewSpec::all(), 0);
    source->setValueAtTime(20., std::string("beta"), ViewSpec::all(), 0);
    target->setValueAtTime(20., std::string("mine"), ViewSpec::all(), 0);
    const KnobGuiPtr targetGui = row(target);
    const auto texts = [&] {
        std::vector<std::pair<double, std::string>> out;
        for (const KeyFrame& key : target->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
            out.emplace_back(key.getTime(), target->getValueAtTime(key.getTime(), 0));
        return out;
    };
    using Texts = std::vector<std::pair<double, std::string>>;
    stack().push(new PasteUndoCommand(targetGui, eKnobClipBoardTypeAnimation, -1, -1, source));
    ASSERT_EQ(texts(), (Texts{{10., "alpha"}, {20., "beta"}}));
    target->setValueAtTime(5., std::string("zeta"), ViewSpec::all(), 0);  // a script
    stack().undo();
    EXPECT_EQ(texts(), (Texts{{5., "zeta"}, {20., "mine"}}));
    target->setValueAtTime(30., std::string("omega"), ViewSpec::all(), 0);
    stack().redo();
    EXPECT_EQ(texts(), (Texts{{5., "zeta"}, {10., "alpha"}, {20., "beta"}, {30., "omega"}}));
}

// A link copies the master's own value, which may equal the target's while the master shows another: it follows a
// link of its own, and a reset gave it back its default under that link. The target shows the value it now follows,
// and its node renders it.
TEST_F(Links, ALinkToALinkedParameterShowsTheValueItFollows) {
    const auto first = holder.add<KnobDouble>("first");
    const auto middle = holder.add<KnobDouble>("middle");
    const auto target = holder.add<KnobDouble>("target");
    first->setValue(5.);
    ASSERT_TRUE(middle->slaveTo(0, first, 0));
    const KnobGuiPtr targetGui = row(target);
    const KnobGuiPtr middleGui = row(middle);
    stack().push(new RestoreDefaultsCommand(false, {middle}, -1));
    ASSERT_EQ(middle->getValue(), 5.);
    holder.forgetReports();
    middleGui->copyLinkToClipboard(0);
    targetGui->pasteClipBoard(0);
    ASSERT_TRUE(target->isSlave(0));
    EXPECT_EQ(target->getValue(), 5.);
    EXPECT_EQ(field(targetGui, 0)->value(), 5.);
    EXPECT_GE(holder.evaluations, 1) << "the node renders what the link gives";
    stack().undo();
    EXPECT_EQ(field(targetGui, 0)->value(), 0.);
    stack().redo();
    EXPECT_EQ(field(targetGui, 0)->value(), 5.);
}

// A parameter of another node linked to the second dimension follows the expressions of all dimensions going, as it
// followed them coming: its row shows the value it follows now, and its node renders it.
TEST_F(Links, ClearingAllExpressionsReachesWhatIsLinkedToEachDimension) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setValue(4., ViewSpec::all(), 1);
    RecordingHolder& other = nodes.add("Node2");
    const auto follower = other.add<KnobDouble>("follower");
    row(size);
    const KnobGuiPtr followerGui = row(follower);
    other.declareKnobsToScripts();
    ASSERT_TRUE(follower->slaveTo(0, size, 1));
    stack().push(new SetExpressionCommand(size, false, -1, "7"));
    ASSERT_EQ(field(followerGui, 0)->value(), 7.);
    other.forgetReports();
    stack().undo();
    EXPECT_EQ(follower->getValue(), 4.);
    EXPECT_EQ(field(followerGui, 0)->value(), 4.);
    EXPECT_FALSE(other.reasons.empty()) << "the follower's node is told";
}

// A script that cuts a link, and the master's removal, leave the dimension with its own value: its row shows that
// value and its node renders it.
TEST_F(Links, AnUnlinkedDimensionShowsAndRendersItsOwnValue) {
    const struct {
        const char* how;
        std::function<void(RecordingHolder&, const KnobIPtr& master, const KnobIPtr& follower)> unlink;
    } cases[] = {
        {"a script unlinks it", [](RecordingHolder&, const KnobIPtr&, const KnobIPtr& follower) {
             Scripting::Param(follower).unslave(0);
         }},
        {"the master is deleted", [](RecordingHolder& owner, const KnobIPtr& master, const KnobIPtr&) {
             owner.deleteKnob(master.get(), true);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string suffix = std::to_string(n++);
        RecordingHolder& owner = nodes.add("Master" + suffix);
        const auto master = owner.add<KnobDouble>("master");
        const auto follower = holder.add<KnobDouble>("follower" + suffix);
        const KnobGuiPtr gui = row(follower);
        ASSERT_TRUE(follower->slaveTo(0, master, 0));
        master->setValue(12.);
        // The dimension's own value, which a plugin may set while the link shows the master's.
        follower->setValue(9.);
        QApplication::processEvents();
        ASSERT_EQ(field(gui, 0)->value(), 12.) << c.how;
        holder.forgetReports();
        c.unlink(owner, master, follower);
        QApplication::processEvents();
        ASSERT_FALSE(follower->isSlave(0)) << c.how;
        EXPECT_EQ(follower->getValue(), 9.) << c.how;
        EXPECT_EQ(field(gui, 0)->value(), 9.) << c.how << ": the row shows the dimension's own value";
        EXPECT_GE(holder.evaluations, 1) << c.how << ": the node renders it";
    }
}

TEST_F(Links, UndoOfALinkPasteCutsOnlyTheLinksItMade) {
    const auto source = holder.add<KnobDouble>("source", 2);
    const auto other = holder.add<KnobDouble>("other", 2);
    const auto target = holder.add<KnobDouble>("target", 2);
    const KnobGuiPtr targetGui = row(target);
    ASSERT_TRUE(target->slaveTo(0, other, 0));
    stack().push(new PasteUndoCommand(targetGui, eKnobClipBoardTypeLink, -1, -1, source));
    EXPECT_EQ(target->getMaster(0).second, other) << "dimension 0 was linked already";
    EXPECT_EQ(target->getMaster(1).second, source);
    stack().undo();
    EXPECT_EQ(target->getMaster(0).second, other) << "undo leaves the link it did not make";
    EXPECT_FALSE(target->isSlave(1));
}

// A linked dimension takes a copy of its master's expression, and loses it with the master's. Reset, the master
// clears its expression: the linked field, still showing its master, stays closed to typing, also once a reset of
// its own parameter left its dimensions enabled.
TEST_F(Links, ALinkedFieldStaysReadOnlyWhenItsMastersExpressionGoes) {
    const auto source = holder.add<KnobDouble>("source", 2);
    const auto target = holder.add<KnobDouble>("target", 2);
    const KnobGuiPtr targetGui = row(target);
    row(source);
    stack().push(new PasteUndoCommand(targetGui, eKnobClipBoardTypeLink, -1, -1, source));
    stack().push(new RestoreDefaultsCommand(false, {target}, -1));
    ASSERT_TRUE(target->isSlave(1));
    stack().push(new SetExpressionCommand(source, false, -1, "frame"));
    ASSERT_EQ(target->getExpression(1), "frame");
    stack().push(new RestoreDefaultsCommand(false, {source}, -1));
    QApplication::processEvents();
    ASSERT_TRUE(target->isSlave(1));
    ASSERT_EQ(target->getExpression(1), "");
    for (int d = 0; d < 2; ++d) EXPECT_TRUE(field(targetGui, d)->isReadOnly()) << d;
}

// An expression gives the dimension its value: a link dropped under it would change nothing that shows, yet take an
// undo step. The drop is refused, as the paste of a link is.
TEST_F(Links, ALinkIsNotDroppedUnderAnExpression) {
    const auto source = holder.add<KnobDouble>("source", 2);
    const auto target = holder.add<KnobDouble>("target", 2);
    source->setValue(7., ViewSpec::all(), 0);
    const KnobGuiPtr targetGui = row(target);
    target->setExpression(1, "3", false, false);
    testing::internal::CaptureStderr();
    app->setKnobDnDData(nullptr, source, 0);
    drop(field(targetGui, 1), Qt::ControlModifier);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("already has an expression"));
    EXPECT_FALSE(target->isSlave(1));
    EXPECT_EQ(stack().index(), 0);
    // The other dimension takes the link.
    app->setKnobDnDData(nullptr, source, 0);
    drop(field(targetGui, 0), Qt::ControlModifier);
    EXPECT_TRUE(target->isSlave(0));
    EXPECT_EQ(stack().index(), 1);
}

TEST_F(Links, ControlShiftDropSetsAnExpressionAndAPlainDropNothing) {
    const auto source = holder.add<KnobDouble>("source");
    const auto target = holder.add<KnobDouble>("target", 2);
    const KnobGuiPtr targetGui = row(target);
    app->setKnobDnDData(nullptr, source, -1);
    EXPECT_TRUE(drop(field(targetGui, 1), Qt::NoModifier)) << "handled, though Control was released";
    EXPECT_EQ(stack().index(), 0);
    // The holder is no effect: an expression link needs a node, so nothing is pushed either.
    app->setKnobDnDData(nullptr, source, -1);
    drop(field(targetGui, 1), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stack().index(), 0);
    EXPECT_EQ(target->getExpression(1), "");
}

TEST_F(Links, MultipleEditsMergeIntoOneStepAndUndoLastFirst) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gain = holder.add<KnobDouble>("gain");
    size->setValue(1.);
    const KnobGuiPtr sizeGui = row(size);
    const KnobGuiPtr gainGui = row(gain);
    // A plug-in's batch: a key added at 5, then changed, then a second parameter.
    size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto edit = [&](const KnobGuiPtr& gui, bool first, bool key, double value, double time) {
        stack().push(new MultipleKnobEditsUndoCommand(gui, eValueChangedReasonPluginEdited, first, key,
                                                      QVariant(value), 0, time));
    };
    edit(sizeGui, true, true, 4., 5.);
    edit(sizeGui, false, true, 6., 5.);
    edit(gainGui, false, false, 2., 0.);
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(size->getValueAtTime(5., 0), 6.);
    EXPECT_EQ(gain->getValue(), 2.);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1) << "the key added at 5 is gone, not set back";
    EXPECT_EQ(gain->getValue(), 0.);
    stack().redo();
    EXPECT_EQ(size->getValueAtTime(5., 0), 6.);

    // A plain change at a frame with a key changes that key; undo gives the key its value back.
    holder.frame = 5;
    edit(sizeGui, true, false, 9., 5.);
    EXPECT_EQ(size->getValueAtTime(5., 0), 9.);
    stack().undo();
    EXPECT_EQ(size->getValueAtTime(5., 0), 6.);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
}

// A plug-in that keys a parameter without keys, in a batch with another parameter: one undo takes the key away and
// gives the parameter back the value it had, not the key's; redo keys it again.
TEST_F(Links, APluginsFirstKeyIsUndoneToTheValueBeforeIt) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gain = holder.add<KnobDouble>("gain");
    size->setValue(1.);
    const KnobGuiPtr sizeGui = row(size);
    row(gain);
    KeyFrame key;
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    size->setValueAtTime(4., 2., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, &key);
    gain->setValue(3., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, &key);
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    ASSERT_EQ(stack().count(), 1);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(size->getValue(), 2.);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(size->getValue(), 1.) << "its own value, not the key's";
    EXPECT_EQ(gain->getValue(), 0.);
    stack().redo();
    EXPECT_EQ(size->getValueAtTime(4., 0), 2.);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(gain->getValue(), 3.);

    // Removed from the panel, the key leaves the parameter at its value; undoing both still ends at the value from
    // before the plug-in's key.
    stack().push(new RemoveKnobKeysCommand(sizeGui, {{0, {KeyFrame(4., 2.)}}}));
    ASSERT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(size->getValue(), 1.);
    stack().redo();

    // A value typed under an expression that hides the key sets the value under the keys, and its undo gives that
    // one back, not the key's: undoing everything still ends at the value from before the plug-in's key.
    stack().push(new SetExpressionCommand(size, false, 0, "frame"));
    stack().push(new KnobUndoCommand<double>(sizeGui, 2., 8., 0, true));
    ASSERT_EQ(size->getRawValue(0), 8.);
    stack().undo();
    EXPECT_EQ(size->getRawValue(0), 1.) << "the value under the keys, not the one the key gave";
    while (stack().canUndo()) stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getValue(), 1.);

    // A plain change that the key set just before made a key of its own, at the current frame, wrote the value under
    // the keys too: undone, that one comes back with the keys gone.
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    size->setValueAtTime(4., 2., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, &key);
    size->setValue(8., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, &key);
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    ASSERT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(size->getValue(), 1.);

    // On a dimension keyed before, where the undo leaves a key, the value under the keys comes back as well.
    size->setKeyFrame(KeyFrame(0., 5.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const double under = size->getRawValue(0);
    holder.frame = 3;
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    size->setValue(8., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, &key);
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    ASSERT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    ASSERT_EQ(size->getRawValue(0), 8.);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(size->getRawValue(0), under);
}

// A plain change keys an animated parameter at the frame of the change: redone while the time line shows another
// frame, it keys that frame again, and its undo then takes that key away.
TEST_F(Links, APluginsEditRedoneAtAnotherFrameKeysItsOwnFrame) {
    const auto size = holder.add<KnobDouble>("size");
    size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setKeyFrame(KeyFrame(10., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const KnobGuiPtr sizeGui = row(size);
    holder.frame = 5;
    stack().push(new MultipleKnobEditsUndoCommand(sizeGui, eValueChangedReasonPluginEdited, true, false,
                                                  QVariant(9.), 0, 0.));
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 3);
    stack().undo();
    holder.frame = 8;
    stack().redo();
    KeyFrame key;
    EXPECT_TRUE(size->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(5., &key)) << "keyed at the frame of the change";
    EXPECT_EQ(key.getValue(), 9.);
    EXPECT_FALSE(size->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(8., &key)) << "not at the frame shown";
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2) << "undo takes the key of the change away";
    EXPECT_EQ(size->getValueAtTime(5., 0), 2.);

    // Under an expression the change keys nothing, and neither does its redo.
    size->setExpression(0, "frame", false, false);
    stack().push(new MultipleKnobEditsUndoCommand(sizeGui, eValueChangedReasonPluginEdited, true, false,
                                                  QVariant(4.), 0, 0.));
    ASSERT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    stack().undo();
    stack().redo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2) << "the redo keys no frame under the expression";
}

}  // namespace Ombrix::Test
