// Copy, paste and duplicate of nodes through the clipboards, as a user does it with the keys.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <sstream>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/project/Project.h"
#include "engine/serialization/RotoSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeClipBoardArchive.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "tests/gui/nodegraph/GraphFixture.h"
#include "tests/gui/support/WaitClock.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

class Clipboard : public GraphFixture {
protected:
    /// A node taken out of the graph and brought back: deleted, then undone; or its making undone, then redone.
    struct Absence {
        const char* name;
        std::function<void(const NodePtr&)> take;
        std::function<void()> bringBack;
    };
    std::vector<Absence> absences() {
        return {{"deleted, then undone",
                 [this](const NodePtr& node) {
                     graph()->setSelection({itemOf(node)});
                     graph()->deleteSelection();
                 },
                 [this] { undoStack()->undo(); }},
                {"its making undone, then redone", [this](const NodePtr&) { undoStack()->undo(); },
                 [this] { undoStack()->redo(); }}};
    }
};

TEST_F(Clipboard, PasteCentresTheCopyOnTheCursorWithFreeLabelsConnectionsRetargetedExpressionsAndColours) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 100, 220);
    blur->setLabel("Blur");
    const NodePtr outside = createNode("test.Gain", 400, 100);
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    effectOf<GainEffect>(blur)->amount()->setExpression(0, "thisGroup.Ramp1.amount.get() * 2", false, true);
    itemOf(blur)->setCurrentColor(QColor(10, 200, 30));
    graph()->setSelection({itemOf(ramp), itemOf(blur)});
    QRectF copiedBox;
    for (const NodePtr& node : {ramp, blur}) {
        copiedBox |= QRectF(itemOf(node)->getPos_mt_safe(), QSizeF(itemOf(node)->getSize()));
    }
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("text/plain"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().contains("<Clipboard"));

    const QPoint cursor(600, 400);
    moveTo(cursor, Qt::NoButton);
    const int steps = undoStack()->count();
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(undoStack()->count(), steps + 1) << "one undo step";
    const NodePtr blurCopy = nodeLabelled("Blur_2");
    const NodePtr rampCopy = nodeLabelled("Ramp1_2");
    ASSERT_NE(blurCopy, nullptr);
    ASSERT_NE(rampCopy, nullptr);
    EXPECT_EQ(blurCopy->getInput(0), rampCopy) << "mutual connections";
    EXPECT_THAT(effectOf<GainEffect>(blurCopy)->amount()->getExpression(0),
                testing::HasSubstr(rampCopy->getScriptName()))
        << "the expression names the copy";
    EXPECT_EQ(itemOf(blurCopy)->getCurrentColor(), QColor(10, 200, 30));
    QRectF pastedBox;
    for (const NodePtr& node : {rampCopy, blurCopy}) {
        pastedBox |= QRectF(itemOf(node)->getPos_mt_safe(), QSizeF(itemOf(node)->getSize()));
    }
    const QPointF cursorInRoot = graph()->getRootItem()->mapFromScene(graph()->mapToScene(cursor));
    EXPECT_NEAR(pastedBox.center().x(), cursorInRoot.x(), 1.5) << "within a pixel of the view";
    EXPECT_NEAR(pastedBox.center().y(), cursorInRoot.y(), 1.5);
    EXPECT_EQ(pastedBox.size(), copiedBox.size());
    screenshot("pasted");

    undoStack()->undo();
    EXPECT_FALSE(blurCopy->isActivated());
    EXPECT_FALSE(rampCopy->isActivated());
    EXPECT_THAT(liveLabels(), ElementsAre("Ramp1", "Blur", "Gain1"));
    Q_UNUSED(outside);
}

TEST_F(Clipboard, ABackdropCopiesWhatItHoldsANodeInsideOneCopiesAloneAndEachPasteTakesTheNextLabel) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 100, 220);
    blur->setLabel("Blur");
    graph()->setSelection({itemOf(ramp), itemOf(blur)});
    CreateNodeArgs backdropArgs(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(backdropArgs);
    ASSERT_NE(backdrop, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(liveLabels().size(), 3u);

    graph()->setSelection({itemOf(backdrop)});
    key(Qt::Key_C, Qt::ControlModifier);
    moveTo(QPoint(600, 400), Qt::NoButton);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(liveLabels().size(), 6u) << "the frame and the two nodes in it";
    EXPECT_NE(nodeLabelled("Ramp1_2"), nullptr);
    EXPECT_NE(nodeLabelled("Blur_2"), nullptr);
    undoStack()->undo();
    ASSERT_EQ(liveLabels().size(), 3u);

    graph()->setSelection({itemOf(blur)});
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_THAT(liveLabels(), testing::UnorderedElementsAre("Ramp1", "Blur", backdrop->getLabel(), "Blur_2", "Blur_3"))
        << "the frame around the node stays behind";
}

TEST_F(Clipboard, PlainTextOrABrokenArchivePastesNothingAndKeepsTheRecord) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(ramp)});
    key(Qt::Key_C, Qt::ControlModifier);
    const std::size_t recorded = applicationNodeClipBoard().nodes.size();
    const QString archive = QApplication::clipboard()->text();
    // A position or size that no graph holds: the centring sums overflow, or the node goes where no view shows it.
    const auto withField = [&](const char* field, const char* value) {
        return QString(archive).replace(QRegularExpression(QStringLiteral("<%1>[^<]*<").arg(field)),
                                        QStringLiteral("<%1>%2<").arg(field, value));
    };
    const auto warnings = [] {
        int shown = 0;
        for (const ShownDialog& dialog : dialogs()) shown += dialog.kind == "warning" && dialog.title == "Paste";
        return shown;
    };
    for (const QString& text : {QStringLiteral("just some words"), archive.left(archive.size() / 2),
                                QString(archive).replace("NbNodes>1<", "NbNodes>-5<"), withField("Width", "1e308"),
                                withField("Height", "3e9")}) {
        QApplication::clipboard()->setText(text);
        const int steps = undoStack()->count();
        dialogs().clear();
        EXPECT_FALSE(graph()->pasteNodeClipBoards(QPointF(0, 0))) << text.toStdString();
        EXPECT_EQ(undoStack()->count(), steps);
        EXPECT_THAT(liveLabels(), ElementsAre("Ramp1"));
        EXPECT_EQ(applicationNodeClipBoard().nodes.size(), recorded) << "a failed parse leaves the record whole";
        EXPECT_EQ(warnings(), text.contains("<Clipboard") ? 1 : 0)
            << "a damaged copy of nodes is told, words are not: " << text.left(40).toStdString();
    }
}

/// Only the nodes that the program copied itself come in without a question when they hold Python: a text that it
/// holds because the user copied it in one of its text fields came from elsewhere.
TEST_F(Clipboard, NodesWithPythonCopiedAsTextInThisProgramComeOnlyWithConsent) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    effectOf<GainEffect>(gain)->amount()->setExpression(0, "2 * 3", false, true);
    graph()->setSelection({itemOf(gain)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QString archive = QApplication::clipboard()->text();
    const auto questions = [] {
        int asked = 0;
        for (const ShownDialog& dialog : dialogs()) asked += dialog.kind == "question" && dialog.title == "Paste";
        return asked;
    };
    dialogs().clear();
    questionAnswer = eStandardButtonNo;
    EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
    EXPECT_EQ(questions(), 0) << "the program's own copy";
    EXPECT_EQ(liveLabels().size(), 2u);

    QApplication::clipboard()->setText(archive);  // as a text field of the program copies
    ASSERT_TRUE(QApplication::clipboard()->ownsClipboard());
    const int steps = undoStack()->count();
    EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(liveLabels().size(), 2u) << "declined: nothing comes in";
    EXPECT_EQ(undoStack()->count(), steps);
    questionAnswer = eStandardButtonYes;
}

TEST_F(Clipboard, DuplicateLeavesTheSystemClipboardAlone) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    QApplication::clipboard()->setText("words");
    graph()->setSelection({itemOf(ramp)});
    moveTo(QPoint(500, 300), Qt::NoButton);
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_THAT(liveLabels(), ElementsAre("Ramp1", "Ramp1_2"));
    EXPECT_EQ(QApplication::clipboard()->text(), "words");
}

/// A duplicate, a clone or a paste asked for with the mouse over the nodes that it copies would hide them: it lands
/// beside them. Asked for away from them, it is centred on the mouse.
TEST_F(Clipboard, ACopyMadeOverItsSourcesLandsBesideThem) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 100, 220);
    const auto boxOf = [](const NodePtr& node) {
        return QRectF(itemOf(node)->getPos_mt_safe(), QSizeF(itemOf(node)->getSize()));
    };
    const QRectF sources = boxOf(ramp) | boxOf(blur);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* rampCopy;
        const char* blurCopy;
    };
    const Case cases[] = {
        {"duplicate", [&] { key(Qt::Key_C, Qt::AltModifier); }, "Ramp1_2", "Blur1_2"},
        {"clone", [&] { key(Qt::Key_K, Qt::AltModifier); }, "Ramp1_3", "Blur1_3"},
        {"paste",
         [&] {
             key(Qt::Key_C, Qt::ControlModifier);
             key(Qt::Key_V, Qt::ControlModifier);
         },
         "Ramp1_4", "Blur1_4"},
    };
    for (const Case& c : cases) {
        graph()->setSelection({itemOf(ramp), itemOf(blur)});
        moveTo(viewPointOf(itemOf(blur)), Qt::NoButton);
        c.make();
        ASSERT_TRUE(nodeLabelled(c.rampCopy) && nodeLabelled(c.blurCopy)) << c.what;
        const QRectF copies = boxOf(nodeLabelled(c.rampCopy)) | boxOf(nodeLabelled(c.blurCopy));
        EXPECT_FALSE(copies.intersects(sources)) << c.what;
        EXPECT_EQ(copies.size(), sources.size()) << c.what;
    }
    screenshot("copies_beside");

    graph()->setSelection({itemOf(ramp)});
    const QPoint away(600, 400);
    moveTo(away, Qt::NoButton);
    key(Qt::Key_C, Qt::AltModifier);
    ASSERT_NE(nodeLabelled("Ramp1_5"), nullptr);
    const QPointF cursorInRoot = graph()->getRootItem()->mapFromScene(graph()->mapToScene(away));
    EXPECT_NEAR(boxOf(nodeLabelled("Ramp1_5")).center().x(), cursorInRoot.x(), 1.5);
    EXPECT_NEAR(boxOf(nodeLabelled("Ramp1_5")).center().y(), cursorInRoot.y(), 1.5);
}

/// Nodes cut and pasted again come back under their own label and script name, which the cut nodes, kept for undo,
/// leave free: expressions that name them read the pasted nodes, and undoing both steps gives the names back.
TEST_F(Clipboard, CutAndPastedNodesKeepTheirNamesAndTheExpressionsThatNameThem) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr reader = createNode("test.Gain", 400, 100);
    effectOf<TestEffect>(ramp)->amount()->setValue(3.);
    effectOf<GainEffect>(reader)->amount()->setExpression(0, "thisGroup.Ramp1.amount.get() * 2", false, true);
    const auto readerValue = [&] { return effectOf<GainEffect>(reader)->amount()->getValue(); };
    ASSERT_EQ(readerValue(), 6.);

    graph()->setSelection({itemOf(ramp)});
    key(Qt::Key_X, Qt::ControlModifier);
    ASSERT_FALSE(ramp->isActivated());
    moveTo(QPoint(600, 400), Qt::NoButton);
    key(Qt::Key_V, Qt::ControlModifier);
    NodePtr pasted;
    for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) {
        if (item->getNode() != reader) pasted = item->getNode();
    }
    ASSERT_TRUE(pasted && pasted != ramp);
    EXPECT_EQ(pasted->getLabel(), "Ramp1");
    EXPECT_EQ(pasted->getScriptName(), "Ramp1");
    effectOf<TestEffect>(pasted)->amount()->setValue(5.);
    EXPECT_EQ(readerValue(), 10.) << "the expression reads the pasted node";
    const auto arrowsFrom = [&](const NodePtr& master) {
        QApplication::processEvents();
        std::vector<bool> shown;
        for (LinkArrow* arrow : itemOf(reader)->getLinkArrows()) {
            if (arrow->getMaster() == itemOf(master)) shown.push_back(arrow->isVisible());
        }
        return shown;
    };
    EXPECT_THAT(arrowsFrom(pasted), ElementsAre(true)) << "the link arrow comes from the pasted node";
    EXPECT_THAT(arrowsFrom(ramp), testing::IsEmpty());

    undoStack()->undo();
    undoStack()->undo();
    ASSERT_TRUE(ramp->isActivated());
    EXPECT_EQ(ramp->getScriptName(), "Ramp1");
    EXPECT_EQ(ramp->getLabel(), "Ramp1");
    EXPECT_EQ(app()->getProject()->getNodeByName("Ramp1"), ramp);
    EXPECT_EQ(readerValue(), 6.) << "and the cut node again once it is back";
    EXPECT_THAT(arrowsFrom(ramp), ElementsAre(true));
    EXPECT_THAT(arrowsFrom(pasted), testing::IsEmpty());
}

/// A selection that cannot be written to the clipboard is not cut: a cut node would then be nowhere but in undo.
TEST_F(Clipboard, NodesThatCannotBeCopiedAreNotCutAndTheClipboardsKeepWhatTheyHeld) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr deep = createNode("test.Gain", 400, 100);
    graph()->setSelection({itemOf(ramp)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QString held = QApplication::clipboard()->text();
    ASSERT_TRUE(held.contains("<Clipboard"));

    // User groups nested deeper than any archive may hold: the copy's record cannot be written.
    const EffectInstancePtr effect = deep->getEffectInstance();
    const auto page = KnobFactory::createKnob<KnobPage>(effect.get(), "Deep", 1, false);
    page->setAsUserKnob(true);
    std::shared_ptr<KnobContainer> parent = page;
    for (int level = 0; level < 250; ++level) {
        const auto group = KnobFactory::createKnob<KnobGroup>(effect.get(), "Level" + std::to_string(level), 1, false);
        group->setName("level" + std::to_string(level));
        group->setAsUserKnob(true);
        parent->addKnob(group);
        parent = group;
    }

    for (const auto& [shortcut, title] : {std::pair(Qt::Key_C, "Copy"), std::pair(Qt::Key_X, "Cut")}) {
        SCOPED_TRACE(title);
        dialogs().clear();
        graph()->setSelection({itemOf(deep)});
        const int steps = undoStack()->count();
        key(shortcut, Qt::ControlModifier);
        ASSERT_EQ(dialogs().size(), 1u);
        EXPECT_EQ(dialogs().front().title, title);
        const std::string message = dialogs().front().message;
        EXPECT_NE(message.find("could not be copied"), std::string::npos) << message;
        EXPECT_TRUE(deep->isActivated());
        EXPECT_EQ(undoStack()->count(), steps);
        EXPECT_EQ(QApplication::clipboard()->text(), held);
        ASSERT_EQ(applicationNodeClipBoard().nodes.size(), 1u);
        EXPECT_EQ(applicationNodeClipBoard().nodes.front()->scriptName, "Ramp1");
    }
    EXPECT_THAT(liveLabels(), testing::UnorderedElementsAre("Ramp1", "Gain1"));
}

TEST_F(Clipboard, ANodeDeletedForGoodLeavesTheClipboardWithItsRecordsOnlyGone) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 300, 100);
    graph()->setSelection({itemOf(ramp), itemOf(gain)});
    key(Qt::Key_C, Qt::ControlModifier);
    const NodeClipBoard& clipboard = applicationNodeClipBoard();
    ASSERT_EQ(clipboard.nodes.size(), 2u);
    ASSERT_EQ(clipboard.nodesUI.size(), 2u);
    graph()->setSelection({itemOf(gain)});
    key(Qt::Key_Delete);
    EXPECT_EQ(clipboard.nodes.size(), 2u) << "a deletion that can be undone keeps the copy";
    // Forgetting the history frees the deleted node for good.
    undoStack()->clear();
    QApplication::processEvents();
    ASSERT_EQ(clipboard.nodes.size(), 1u);
    ASSERT_EQ(clipboard.nodesUI.size(), 1u);
    EXPECT_EQ(clipboard.nodes.front()->scriptName, "Ramp1");
    EXPECT_EQ(clipboard.nodesUI.front()->fullyQualifiedName, "Ramp1");
}

/// Clones follow their sources across the undo and redo of their making, come in one step connected as their sources
/// were, and a clone or a viewer in the selection makes nothing.
TEST_F(Clipboard, ClonesFollowTheirSourcesAcrossUndoAndRedoAndClonesOrViewersAreRefused) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 250);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    graph()->setSelection({itemOf(ramp), itemOf(gain)});
    const int steps = undoStack()->count();
    graph()->cloneSelectedNodes(QPointF(500, 200));
    EXPECT_EQ(undoStack()->count(), steps + 1);
    const NodePtr rampClone = nodeLabelled("Ramp1_2");
    const NodePtr gainClone = nodeLabelled("Gain1_2");
    ASSERT_TRUE(rampClone && gainClone);
    EXPECT_EQ(gainClone->getInput(0), rampClone);
    const auto follows = [&](double value) {
        effectOf<GainEffect>(gain)->amount()->setValue(value);
        return effectOf<GainEffect>(gainClone)->amount()->getValue() == value;
    };
    EXPECT_TRUE(follows(3.));
    undoStack()->undo();
    EXPECT_FALSE(gainClone->isActivated());
    undoStack()->redo();
    ASSERT_TRUE(gainClone->isActivated());
    EXPECT_EQ(gainClone->getMasterNode(), gain);
    EXPECT_TRUE(follows(5.)) << "the redone clone still follows";

    const auto refused = [&](const NodesGuiList& selection) {
        dialogs().clear();
        const std::vector<std::string> before = liveLabels();
        const int count = undoStack()->count();
        graph()->setSelection(selection);
        graph()->cloneSelectedNodes(QPointF(800, 200));
        EXPECT_EQ(liveLabels(), before);
        EXPECT_EQ(undoStack()->count(), count);
        return dialogs().size() == 1 && dialogs().front().kind == "error" ? dialogs().front().message : "";
    };
    EXPECT_EQ(refused({itemOf(ramp), itemOf(gainClone)}), "You cannot clone a node which is already a clone.");
    const NodePtr viewer = createNode(kPluginIdViewer, 100, 400);
    EXPECT_EQ(refused({itemOf(ramp), itemOf(viewer)}), "Cloning a viewer is not a valid operation.");

    // Declone takes only clones: a selection without one leaves no step.
    const int count = undoStack()->count();
    graph()->setSelection({itemOf(ramp), itemOf(gain)});
    graph()->decloneSelectedNodes();
    EXPECT_EQ(undoStack()->count(), count);
}

/// The undo of a declone ties the clone to its master again, which hides what the clone was given of its own since:
/// the redo gives that back, and takes the master's values only where nothing was given. A clone that a script cut
/// loose meanwhile is left alone by the redo and by the undo after it.
TEST_F(Clipboard, DecloneUndoAndRedoKeepWhatTheCloneWasGivenOfItsOwnSince) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodePtr other = createNode("test.Gain", 300, 100);
    effectOf<GainEffect>(gain)->amount()->setValue(3.);
    effectOf<GainEffect>(other)->amount()->setValue(2.);
    graph()->setSelection({itemOf(gain)});
    graph()->cloneSelectedNodes(QPointF(500, 200));
    const NodePtr clone = nodeLabelled("Gain1_2");
    ASSERT_NE(clone, nullptr);
    const KnobDoublePtr masterAmount = effectOf<GainEffect>(gain)->amount();
    const KnobDoublePtr amount = effectOf<GainEffect>(clone)->amount();
    graph()->setSelection({itemOf(clone)});
    graph()->decloneSelectedNodes();
    ASSERT_FALSE(clone->getEffectInstance()->isSlave());

    // Nothing given: the redo takes the master's values of the moment, as the first declone did.
    undoStack()->undo();
    ASSERT_TRUE(clone->getEffectInstance()->isSlave());
    masterAmount->setValue(6.);
    undoStack()->redo();
    EXPECT_EQ(amount->getValue(), 6.);

    amount->setValue(7.);
    undoStack()->undo();
    EXPECT_EQ(amount->getValue(), 6.) << "the clone follows its master again";
    masterAmount->setValue(4.);
    undoStack()->redo();
    EXPECT_EQ(amount->getValue(), 7.) << "the value given to the decloned node";
    EXPECT_EQ(masterAmount->getValue(), 4.);
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_EQ(amount->getValue(), 7.) << "and again at the next undo and redo";

    undoStack()->undo();
    clone->getEffectInstance()->unslaveAllKnobs();
    amount->setValue(9.);
    undoStack()->redo();
    undoStack()->undo();
    EXPECT_FALSE(clone->getEffectInstance()->isSlave()) << "the step did not declone it: its undo ties nothing";
    EXPECT_EQ(amount->getValue(), 9.);

    // Nor does a redo cut loose a node that a script made the clone of another since.
    clone->getEffectInstance()->slaveAllKnobs(other->getEffectInstance().get(), false);
    undoStack()->redo();
    EXPECT_EQ(clone->getMasterNode(), other);
    EXPECT_EQ(amount->getValue(), 2.);
}

/// A pasted copy of a clone is a clone of the same master; a text from elsewhere that names as master the pasted node
/// itself, or a node of another plug-in, makes no clone.
TEST_F(Clipboard, APastedCloneFollowsItsMasterWhenThatIsAnotherNodeOfItsKind) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    createNode("test.Ramp", 100, 400);
    graph()->setSelection({itemOf(gain)});
    graph()->cloneSelectedNodes(QPointF(400, 100));
    const NodePtr clone = nodeLabelled("Gain1_2");
    ASSERT_NE(clone, nullptr);
    graph()->setSelection({itemOf(clone)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QString archive = QApplication::clipboard()->text();
    ASSERT_TRUE(archive.contains("<MasterNode>Gain1</MasterNode>"));
    const auto pasted = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        const std::vector<std::string> before = liveLabels();
        EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
        const NodePtr copy = before.size() < liveLabels().size() ? nodeLabelled(liveLabels().back()) : nullptr;
        EXPECT_NE(copy, nullptr);
        return copy;
    };
    const NodePtr copy = pasted(archive);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMasterNode(), gain);

    const QString asItsOwnMaster = QString(archive)
                                       .replace(QRegularExpression("<Plugin_script_name>[^<]*<"),
                                                "<Plugin_script_name>Foo<")
                                       .replace("<MasterNode>Gain1<", "<MasterNode>Foo<");
    const QString ofAnotherKind = QString(archive).replace("<MasterNode>Gain1<", "<MasterNode>Ramp1<");
    for (const QString& text : {asItsOwnMaster, ofAnotherKind}) {
        const NodePtr stranger = pasted(text);
        ASSERT_NE(stranger, nullptr);
        EXPECT_EQ(stranger->getMasterNode(), nullptr) << stranger->getScriptName();
        EXPECT_FALSE(stranger->getEffectInstance()->isSlave());
    }
}

/// A clone duplicated or pasted together with its master is a clone of that master, as its arrow shows, and its
/// values follow that master's, not those of the master's copy made beside it.
TEST_F(Clipboard, ACloneCopiedWithItsMasterFollowsThatMasterAsItsArrowShows) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    graph()->setSelection({itemOf(gain)});
    graph()->cloneSelectedNodes(QPointF(100, 300));
    const NodePtr clone = nodeLabelled("Gain1_2");
    ASSERT_NE(clone, nullptr);
    const std::function<void()> copies[] = {
        [&] { graph()->duplicateSelectedNodes(QPointF(500, 200)); },
        [&] {
            graph()->copySelectedNodes();
            ASSERT_TRUE(graph()->pasteNodeClipBoards(QPointF(500, 200)));
        },
    };
    for (const auto& copy : copies) {
        const std::vector<std::string> before = liveLabels();
        graph()->setSelection({itemOf(gain), itemOf(clone)});
        copy();
        ASSERT_EQ(liveLabels().size(), before.size() + 2);
        NodePtr copiedClone, copiedMaster;
        for (const NodePtr& node : app()->getProject()->getNodes()) {
            if (!node->isActivated() || std::find(before.begin(), before.end(), node->getLabel()) != before.end())
                continue;
            (node->getMasterNode() ? copiedClone : copiedMaster) = node;
        }
        ASSERT_TRUE(copiedClone && copiedMaster);
        EXPECT_EQ(copiedClone->getMasterNode(), gain);
        effectOf<GainEffect>(copiedMaster)->amount()->setValue(5.);
        effectOf<GainEffect>(gain)->amount()->setValue(3.);
        EXPECT_EQ(effectOf<GainEffect>(copiedClone)->amount()->getValue(), 3.);
        ASSERT_EQ(itemOf(copiedClone)->getLinkArrows().size(), 1u);
        EXPECT_EQ(itemOf(copiedClone)->getLinkArrows().front()->getMaster(), itemOf(gain));
        undoStack()->undo();
    }
    // So does the clone inside the copy of a group that holds both.
    graph()->setSelection({itemOf(gain), itemOf(clone)});
    graph()->createGroupFromSelection();
    const NodePtr group = nodeLabelled("Group1");
    ASSERT_TRUE(group && group->isEffectGroup());
    graph()->setSelection({itemOf(group)});
    graph()->duplicateSelectedNodes(QPointF(500, 500));
    const NodePtr copiedGroup = nodeLabelled("Group1_2");
    ASSERT_TRUE(copiedGroup && copiedGroup->isEffectGroup());
    NodePtr innerClone;
    for (const NodePtr& node : copiedGroup->isEffectGroup()->getNodes()) {
        if (node->getMasterNode()) innerClone = node;
    }
    ASSERT_NE(innerClone, nullptr);
    const NodePtr master = innerClone->getMasterNode();
    effectOf<GainEffect>(master)->amount()->setValue(6.);
    EXPECT_EQ(effectOf<GainEffect>(innerClone)->amount()->getValue(), 6.) << master->getFullyQualifiedName();
}

/// The records that a node's record holds are the nodes inside a group, or a multi-instance node's instances: a pasted
/// group gets its nodes again, and a text that hands them to a node of another kind pastes that node alone.
TEST_F(Clipboard, ANodesInnerRecordsComeOnlyWithAGroupOrAMultiInstanceNode) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 250);
    graph()->setSelection({itemOf(blur), itemOf(gain)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = nodeLabelled(liveLabels().back());
    ASSERT_TRUE(group && group->isEffectGroup());
    graph()->setSelection({itemOf(group)});
    key(Qt::Key_C, Qt::ControlModifier);
    const auto everyNode = [&] {
        NodesList nodes;
        app()->getProject()->getNodes_recursive(nodes, true);
        return nodes.size();
    };
    const std::size_t before = everyNode();
    const QString archive = QApplication::clipboard()->text();
    ASSERT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
    EXPECT_EQ(everyNode(), 2 * before) << "a second group, with the nodes inside the first";
    undoStack()->undo();
    ASSERT_EQ(everyNode(), before);

    QApplication::clipboard()->setText(QString(archive).replace("<Plugin_id>velkafx.built-in.Group<",
                                                                "<Plugin_id>test.Merge<"));
    ASSERT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
    EXPECT_EQ(everyNode(), before + 1) << "the merge, without hidden instances";
}

/// A group copied with a node that bears the name of one inside it: the copy outside takes a new name, while inside
/// the pasted group that name still means the group's own node, for its connections and its expressions.
TEST_F(Clipboard, APastedGroupKeepsItsInsideWhenANodeOutsideBearsTheNameOfOneInIt) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    effectOf<GainEffect>(gain)->amount()->setExpression(0, "thisGroup.Blur1.amount.get() * 2", false, true);
    graph()->setSelection({itemOf(blur), itemOf(gain)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = nodeLabelled(liveLabels().back());
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr namesake = createNode("test.Blur", 500, 100);
    ASSERT_EQ(namesake->getScriptName(), "Blur1");
    graph()->setSelection({itemOf(namesake), itemOf(group)});
    key(Qt::Key_C, Qt::ControlModifier);
    moveTo(QPoint(600, 400), Qt::NoButton);
    key(Qt::Key_V, Qt::ControlModifier);

    const NodePtr pastedGroup = nodeLabelled(group->getLabel() + "_2");
    ASSERT_TRUE(pastedGroup && pastedGroup->isEffectGroup());
    const auto inside = [&](const std::string& name) {
        return pastedGroup->isEffectGroup()->getNodeByName(name);
    };
    const NodePtr innerBlur = inside("Blur1");
    const NodePtr innerGain = inside("Gain1");
    const NodePtr output = inside("Output1");
    ASSERT_TRUE(innerBlur && innerGain && output);
    EXPECT_EQ(output->getInput(0), innerBlur);
    EXPECT_EQ(effectOf<GainEffect>(innerGain)->amount()->getExpression(0), "thisGroup.Blur1.amount.get() * 2");
}

/// Inside a group `app.Blur1` reads the node of the project's top, not the group's own Blur1: the copies pasted at the
/// top keep reading it, while a name of the group's own that they copied follows its copy.
TEST_F(Clipboard, NodesCopiedOutOfAGroupKeepReadingTheTopNodesThroughApp) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    graph()->setSelection({itemOf(blur), itemOf(gain)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = nodeLabelled(liveLabels().back());
    ASSERT_TRUE(group && group->isEffectGroup());
    auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
    ASSERT_NE(inner, nullptr);
    const NodePtr innerBlur = group->isEffectGroup()->getNodeByName("Blur1");
    const NodePtr innerGain = group->isEffectGroup()->getNodeByName("Gain1");
    ASSERT_TRUE(innerBlur && innerGain);
    const NodePtr namesake = createNode("test.Blur", 500, 100);
    ASSERT_EQ(namesake->getScriptName(), "Blur1");
    effectOf<GainEffect>(innerGain)->amount()->setExpression(0, "app.Blur1.amount.get() + Blur1.amount.get()", false,
                                                             false);
    inner->setSelection({itemOf(innerBlur), itemOf(innerGain)});
    inner->copySelectedNodes();
    ASSERT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));

    NodePtr blurCopy, gainCopy;
    for (const NodePtr& node : app()->getProject()->getNodes()) {
        if (node->getPluginID() == "test.Blur" && node != namesake) blurCopy = node;
        if (node->getPluginID() == "test.Gain") gainCopy = node;
    }
    ASSERT_TRUE(blurCopy && gainCopy);
    ASSERT_NE(blurCopy->getScriptName(), "Blur1");
    EXPECT_EQ(effectOf<GainEffect>(gainCopy)->amount()->getExpression(0),
              "app.Blur1.amount.get() + " + blurCopy->getScriptName() + ".amount.get()");
}

TEST_F(Clipboard, DeletingAMasterLetsItsClonesAndLinksGoAndUndoTiesThemAgain) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodePtr linked = createNode("test.Gain", 400, 100);
    ASSERT_TRUE(effectOf<GainEffect>(linked)->amount()->slaveTo(0, effectOf<GainEffect>(gain)->amount(), 0));
    graph()->setSelection({itemOf(gain)});
    graph()->cloneSelectedNodes(QPointF(100, 300));
    const NodePtr clone = nodeLabelled("Gain1_2");
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->getMasterNode(), gain);
    const auto followers = [&](double value) {
        effectOf<GainEffect>(gain)->amount()->setValue(value);
        return std::make_pair(effectOf<GainEffect>(clone)->amount()->getValue() == value,
                              effectOf<GainEffect>(linked)->amount()->getValue() == value);
    };

    // Removed together with its clone, or alone: either way undo ties everything again.
    for (const NodesGuiList& removed : {NodesGuiList{itemOf(gain), itemOf(clone)}, NodesGuiList{itemOf(gain)}}) {
        graph()->setSelection(removed);
        graph()->deleteSelection();
        ASSERT_FALSE(gain->isActivated());
        EXPECT_EQ(clone->getMasterNode(), nullptr);
        EXPECT_FALSE(effectOf<GainEffect>(linked)->amount()->isSlave(0));
        undoStack()->undo();
        ASSERT_TRUE(gain->isActivated() && clone->isActivated());
        EXPECT_EQ(clone->getMasterNode(), gain);
        EXPECT_TRUE(effectOf<GainEffect>(clone)->isSlave());
        EXPECT_EQ(followers(removed.size() + 2.), std::make_pair(true, true));
        EXPECT_EQ(itemOf(clone)->getLinkArrows().size(), 1u) << "the clone's arrow is drawn again";
    }
    // Redo lets them go again, and a further undo ties them again.
    undoStack()->redo();
    EXPECT_EQ(clone->getMasterNode(), nullptr);
    undoStack()->undo();
    EXPECT_EQ(clone->getMasterNode(), gain);
    EXPECT_EQ(followers(9.), std::make_pair(true, true));
}

/// An alias of a parameter of a node that goes lets go of it whole, keeping its value; it is an alias again when the
/// node comes back, unless a script made it the alias of another parameter meanwhile.
TEST_F(Clipboard, AnAliasLetsGoOfANodeThatGoesAndFollowsItWhenItComesBack) {
    const std::vector<Absence> cases = absences();
    const auto amount = [&](const NodePtr& node) { return effectOf<GainEffect>(node)->amount(); };
    for (const Absence& c : cases) {
        SCOPED_TRACE(c.name);
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        const NodePtr alias = createNode("test.Gain", 400, 100);
        const NodePtr realiased = createNode("test.Gain", 700, 100);
        const NodePtr other = createNode("test.Gain", 700, 300);
        const NodePtr master = createNode("test.Gain", 100, 100);
        ASSERT_TRUE(amount(alias)->setKnobAsAliasOfThis(amount(master), true));
        ASSERT_TRUE(amount(realiased)->setKnobAsAliasOfThis(amount(master), true));
        amount(master)->setValue(3.);
        c.take(master);
        ASSERT_FALSE(master->isActivated());
        for (const NodePtr& node : {alias, realiased}) {
            EXPECT_EQ(amount(node)->getAliasMaster().get(), nullptr) << node->getScriptName();
            EXPECT_FALSE(amount(node)->isSlave(0)) << node->getScriptName();
            EXPECT_EQ(amount(node)->getValue(), 3.) << node->getScriptName() << ": keeps the value it had";
        }
        ASSERT_TRUE(amount(realiased)->setKnobAsAliasOfThis(amount(other), true));
        c.bringBack();
        ASSERT_TRUE(master->isActivated());
        EXPECT_EQ(amount(alias)->getAliasMaster().get(), amount(master).get());
        amount(master)->setValue(5.);
        EXPECT_EQ(amount(alias)->getValue(), 5.) << "follows the node's parameter again";
        EXPECT_EQ(amount(realiased)->getAliasMaster().get(), amount(other).get()) << "the alias made meanwhile stays";
        c.take(master);
        EXPECT_EQ(amount(alias)->getAliasMaster().get(), nullptr) << "lets go again";
    }
}

/// A node that goes (deleted, or its making undone) lets go of the parameters linked to it; when it comes back they
/// are tied to it again, but one that a script linked to another node meanwhile keeps that link.
TEST_F(Clipboard, ANodeComingBackLeavesALinkMadeWhileItWasAway) {
    const std::vector<Absence> cases = absences();
    const auto amount = [&](const NodePtr& node) { return effectOf<GainEffect>(node)->amount(); };
    const auto masterOf = [&](const NodePtr& node) { return amount(node)->getMaster(0).second.get(); };
    for (const Absence& c : cases) {
        SCOPED_TRACE(c.name);
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        const NodePtr linked = createNode("test.Gain", 400, 100);
        const NodePtr relinked = createNode("test.Gain", 700, 100);
        const NodePtr other = createNode("test.Gain", 700, 300);
        const NodePtr master = createNode("test.Gain", 100, 100);
        ASSERT_TRUE(amount(linked)->slaveTo(0, amount(master), 0));
        ASSERT_TRUE(amount(relinked)->slaveTo(0, amount(master), 0));
        c.take(master);
        ASSERT_FALSE(master->isActivated());
        ASSERT_FALSE(amount(relinked)->isSlave(0));
        ASSERT_TRUE(amount(relinked)->slaveTo(0, amount(other), 0));
        c.bringBack();
        ASSERT_TRUE(master->isActivated());
        EXPECT_TRUE(masterOf(linked) == amount(master).get()) << "the link that the node let go is back";
        EXPECT_TRUE(masterOf(relinked) == amount(other).get()) << "the link made meanwhile stays";
        // Gone and back once more, the links are as they were just before.
        c.take(master);
        c.bringBack();
        EXPECT_TRUE(masterOf(linked) == amount(master).get());
        EXPECT_TRUE(masterOf(relinked) == amount(other).get());
    }
    // A node inside a group stays linked to the group's parameter while the group is away; a script that unlinks it
    // meanwhile has the last word there too.
    for (const Absence& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", a group");
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        const NodePtr group = createNode(kPluginIdGroup, 100, 100);
        const EffectInstancePtr groupEffect = group->getEffectInstance();
        const KnobDoublePtr mix = groupEffect->createDoubleKnob("mix", "mix", 1);
        groupEffect->getOrCreateUserPageKnob()->addKnob(mix);
        CreateNodeArgs innerArgs("test.Gain", NodeCollectionPtr(groupEffect, group->isEffectGroup()));
        const NodePtr inner = app()->createNode(innerArgs);
        ASSERT_NE(inner, nullptr);
        ASSERT_TRUE(amount(inner)->slaveTo(0, mix, 0));
        c.take(group);
        ASSERT_FALSE(group->isActivated());
        ASSERT_TRUE(masterOf(inner) == mix.get()) << "a node that goes with the group keeps its link";
        amount(inner)->unSlave(0, true);
        c.bringBack();
        ASSERT_TRUE(group->isActivated());
        EXPECT_FALSE(amount(inner)->isSlave(0)) << "the link that the script undid stays undone";
    }
}

/// A clone whose master a script destroys for good follows nothing any more: it keeps the master's last values, its
/// arrow goes, and it may be cloned in its turn.
TEST_F(Clipboard, ACloneWhoseMasterAScriptDestroysIsACloneNoMore) {
    NodePtr gain = createNode("test.Gain", 100, 100);
    graph()->setSelection({itemOf(gain)});
    graph()->cloneSelectedNodes(QPointF(100, 300));
    const NodePtr clone = nodeLabelled("Gain1_2");
    ASSERT_TRUE(clone && clone->getMasterNode() == gain);
    effectOf<GainEffect>(gain)->amount()->setValue(3.);
    const std::weak_ptr<Node> master = gain;
    // As a script's destroy() does it.
    gain->destroyNode(false, false);
    gain.reset();
    ASSERT_TRUE(master.expired());
    EXPECT_EQ(clone->getMasterNode(), nullptr);
    EXPECT_FALSE(effectOf<GainEffect>(clone)->isSlave());
    EXPECT_TRUE(itemOf(clone)->getLinkArrows().empty()) << "no arrow points at the node that went";
    EXPECT_EQ(effectOf<GainEffect>(clone)->amount()->getValue(), 3.);
    effectOf<GainEffect>(clone)->amount()->setValue(5.);
    EXPECT_EQ(effectOf<GainEffect>(clone)->amount()->getValue(), 5.);

    dialogs().clear();
    graph()->setSelection({itemOf(clone)});
    graph()->cloneSelectedNodes(QPointF(400, 300));
    EXPECT_TRUE(dialogs().empty()) << (dialogs().empty() ? "" : dialogs().front().message);
    const NodePtr cloneOfClone = nodeLabelled("Gain1_2_2");
    ASSERT_NE(cloneOfClone, nullptr);
    EXPECT_EQ(cloneOfClone->getMasterNode(), clone);
}

/// Bringing a master back (undoing its deletion, redoing its creation) ties again only what its going let go: a
/// parameter that a script linked to another node meanwhile keeps that link.
TEST_F(Clipboard, AMasterBroughtBackLeavesALinkThatAScriptMadeWhileItWasGone) {
    const NodePtr other = createNode("test.Gain", 700, 100);
    const NodePtr linked = createNode("test.Gain", 400, 100);
    const KnobIPtr slave = effectOf<GainEffect>(linked)->amount();
    const KnobIPtr otherAmount = effectOf<GainEffect>(other)->amount();
    struct Case {
        const char* name;
        bool deleted;  // taken out by a deletion and back by its undo, or by the undo of its creation and its redo
    };
    for (const Case& c : {Case{"deletion", true}, Case{"creation", false}}) {
        if (slave->isSlave(0)) slave->unSlave(0, true);
        undoStack()->clear();
        const NodePtr master = createNode("test.Gain", 100, 100);
        if (c.deleted) undoStack()->clear();
        ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0)) << c.name;
        if (c.deleted) {
            graph()->setSelection({itemOf(master)});
            graph()->deleteSelection();
        } else {
            undoStack()->undo();
        }
        ASSERT_FALSE(master->isActivated()) << c.name;
        ASSERT_FALSE(slave->isSlave(0)) << c.name << ": the link is let go";
        ASSERT_TRUE(slave->slaveTo(0, otherAmount, 0)) << c.name;
        c.deleted ? undoStack()->undo() : undoStack()->redo();
        ASSERT_TRUE(master->isActivated()) << c.name;
        EXPECT_EQ(slave->getMaster(0).second.get(), otherAmount.get()) << c.name << ": linked by the script while it was gone";
        // Taken out and brought back again with nothing changed between: the link to it comes back.
        slave->unSlave(0, true);
        ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0)) << c.name;
        c.deleted ? undoStack()->redo() : undoStack()->undo();
        ASSERT_FALSE(slave->isSlave(0)) << c.name;
        c.deleted ? undoStack()->undo() : undoStack()->redo();
        EXPECT_EQ(slave->getMaster(0).second.get(), effectOf<GainEffect>(master)->amount().get()) << c.name << ": tied again";
    }
}

/// A group and its clone saved and loaded again: the nodes inside the clone follow their masters by the file's word,
/// the Output node without a parameter to link. Whichever master a script destroys, what followed it is a clone no
/// more.
TEST_F(Clipboard, ALoadedCloneWhoseMasterAScriptDestroysIsACloneNoMore) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(ramp)});
    graph()->createGroupFromSelection();
    const NodePtr made = nodeLabelled("Group1");
    ASSERT_TRUE(made);
    graph()->setSelection({itemOf(made)});
    graph()->cloneSelectedNodes(QPointF(400, 300));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(app()->getProject()->saveProject(folder.path(), "clones.oxp"));
    const auto isClone = [](const NodePtr& node) {
        return node->getMasterNode() != nullptr || node->getEffectInstance()->isSlave();
    };
    for (const char* destroyed : {"Group1", "Group1.Output1"}) {
        SCOPED_TRACE(destroyed);
        undoStack()->clear();
        ASSERT_TRUE(app()->getProject()->loadProject(folder.path(), "clones.oxp"));
        NodePtr master = app()->getProject()->getNodeByFullySpecifiedName(destroyed);
        const NodePtr outputClone = app()->getProject()->getNodeByFullySpecifiedName("Group1_2.Output1");
        ASSERT_TRUE(master && outputClone);
        ASSERT_EQ(outputClone->getMasterNode(), app()->getProject()->getNodeByFullySpecifiedName("Group1.Output1"));
        const std::weak_ptr<Node> gone = master;
        master->destroyNode(false, false);
        master.reset();
        ASSERT_TRUE(gone.expired());
        EXPECT_FALSE(isClone(outputClone));
        const NodePtr groupClone = app()->getProject()->getNodeByFullySpecifiedName("Group1_2");
        EXPECT_EQ(isClone(groupClone), std::string(destroyed) != "Group1") << "the group's clone follows only it";
    }
}

/// A clone that is out of the graph when its master goes (deleted first, or its making undone first) comes back
/// following the master once both are back, whichever way they come back.
TEST_F(Clipboard, ACloneOutOfTheGraphWhenItsMasterGoesFollowsItAgainWhenBothComeBack) {
    struct Case {
        const char* name;
        std::function<void(const NodeGuiPtr& master, const NodeGuiPtr& clone)> removeBoth;
    };
    const auto remove = [this](const NodeGuiPtr& item) {
        graph()->setSelection({item});
        graph()->deleteSelection();
    };
    const Case cases[] = {
        {"the clone's making and the master's undone", [this](const NodeGuiPtr&, const NodeGuiPtr&) {
             undoStack()->undo();
             undoStack()->undo();
         }},
        {"the clone deleted, then the master", [&](const NodeGuiPtr& master, const NodeGuiPtr& clone) {
             remove(clone);
             remove(master);
         }},
    };
    for (const Case& c : cases) {
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        const NodePtr gain = createNode("test.Gain", 100, 100);
        graph()->setSelection({itemOf(gain)});
        graph()->cloneSelectedNodes(QPointF(100, 300));
        const NodePtr clone = nodeLabelled("Gain1_2");
        ASSERT_TRUE(clone) << c.name;
        c.removeBoth(itemOf(gain), itemOf(clone));
        ASSERT_FALSE(gain->isActivated() || clone->isActivated()) << c.name;
        // Back by the way they went: redone when their making was undone, undone when they were deleted.
        const bool redo = undoStack()->canRedo();
        for (int i = 0; i < 2; ++i) redo ? undoStack()->redo() : undoStack()->undo();
        ASSERT_TRUE(gain->isActivated() && clone->isActivated()) << c.name;
        EXPECT_EQ(clone->getMasterNode(), gain) << c.name;
        effectOf<GainEffect>(gain)->amount()->setValue(4.);
        EXPECT_EQ(effectOf<GainEffect>(clone)->amount()->getValue(), 4.) << c.name;
        EXPECT_EQ(itemOf(clone)->getLinkArrows().size(), 1u) << c.name << ": the clone's arrow is drawn again";
    }
}

/// The clone of a group holds a clone of each node inside it, the Output node among them, which has no parameter of
/// its own to follow: undoing the work that made it all and redoing it gives every one of them its master back.
TEST_F(Clipboard, TheNodesInsideTheCloneOfAGroupFollowTheirMastersAgainAfterUndoAndRedo) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(ramp)});
    graph()->createGroupFromSelection();
    const NodePtr group = nodeLabelled("Group1");
    ASSERT_TRUE(group && group->isActivated());
    graph()->setSelection({itemOf(group)});
    graph()->cloneSelectedNodes(QPointF(400, 300));
    const NodePtr clone = nodeLabelled("Group1_2");
    ASSERT_TRUE(clone);
    graph()->setSelection({itemOf(clone)});
    graph()->createGroupFromSelection();
    // Each node of the clone, by name, with the node that it follows.
    const auto masters = [&] {
        std::map<std::string, std::string> found;
        for (const NodePtr& node : app()->getProject()->getNodes()) {
            NodeGroup* outer = node->isActivated() ? node->isEffectGroup() : nullptr;
            for (const NodePtr& inner : outer ? outer->getNodes() : NodesList()) {
                NodeGroup* cloned = inner->isActivated() && inner->getMasterNode() ? inner->isEffectGroup() : nullptr;
                for (const NodePtr& member : cloned ? cloned->getNodes() : NodesList()) {
                    const NodePtr master = member->getMasterNode();
                    found[member->getScriptName()] = master ? master->getFullyQualifiedName() : "";
                }
            }
        }
        return found;
    };
    const std::map<std::string, std::string> expected{{"Output1", "Group1.Output1"}, {"Ramp1", "Group1.Ramp1"}};
    ASSERT_EQ(masters(), expected);
    const int steps = undoStack()->count();
    for (int i = 0; i < steps; ++i) undoStack()->undo();
    for (int i = 0; i < steps; ++i) undoStack()->redo();
    EXPECT_EQ(masters(), expected);
}

TEST_F(Clipboard, ARedonePasteKeepsTheLinksBetweenTheCopies) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodePtr linked = createNode("test.Gain", 300, 100);
    ASSERT_TRUE(effectOf<GainEffect>(linked)->amount()->slaveTo(0, effectOf<GainEffect>(gain)->amount(), 0));
    graph()->setSelection({itemOf(gain), itemOf(linked)});
    graph()->duplicateSelectedNodes(QPointF(300, 400));
    const NodePtr gainCopy = nodeLabelled("Gain1_2");
    const NodePtr linkedCopy = nodeLabelled("Gain2_2");
    ASSERT_TRUE(gainCopy && linkedCopy);
    const auto linkedToCopy = [&] {
        return effectOf<GainEffect>(linkedCopy)->amount()->getMaster(0).second ==
               effectOf<GainEffect>(gainCopy)->amount();
    };
    ASSERT_TRUE(linkedToCopy());
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_TRUE(linkedToCopy());
    effectOf<GainEffect>(gainCopy)->amount()->setValue(6.);
    EXPECT_EQ(effectOf<GainEffect>(linkedCopy)->amount()->getValue(), 6.);
    EXPECT_EQ(effectOf<GainEffect>(linked)->amount()->getMaster(0).second, effectOf<GainEffect>(gain)->amount())
        << "the originals keep their own link";
}

// Chains of links within a node and from one node to another, from a root that is keyed, under an expression or
// both, read in the pasted copies as in their originals: each copy follows the copies, with the same expressions.
TEST_F(Clipboard, PastedChainsOfLinksReadAsTheirOriginals) {
    const auto knobOf = [](const NodePtr& node, const char* name) {
        const EffectInstancePtr effect = node->getEffectInstance();
        if (KnobDoublePtr knob = effect->getKnobByNameAndType<KnobDouble>(name)) return knob;
        for (const auto& [knobName, dimensions] : {std::pair{"rotate", 1}, {"scale", 2}, {"center", 2}}) {
            const KnobDoublePtr knob = effect->createDoubleKnob(knobName, knobName, dimensions);
            effect->getOrCreateUserPageKnob()->addKnob(knob);
        }
        return effect->getKnobByNameAndType<KnobDouble>(name);
    };
    // Masters are named by their node's place in `nodes`.
    const auto read = [&](const std::vector<NodePtr>& nodes) {
        std::ostringstream text;
        for (const NodePtr& node : nodes) {
            for (const char* name : {"rotate", "scale", "center"}) {
                const KnobDoublePtr knob = knobOf(node, name);
                for (int d = 0; d < knob->getDimension(); ++d) {
                    const auto [masterDimension, master] = knob->getMaster(d);
                    text << name << d << " '" << knob->getExpression(d) << "' ";
                    if (master) {
                        const auto of = std::find(nodes.begin(), nodes.end(), master->getHolder()->getOwnerNode());
                        text << (of - nodes.begin()) << '.' << master->getName() << masterDimension << ' ';
                    }
                    for (double frame : {1., 6., 11.}) text << knob->getValueAtTime(frame, d) << ' ';
                    text << knob->getValue(d) << '\n';
                }
            }
        }
        return text.str();
    };
    const struct {
        const char* what;
        bool keyed;
        const char* expression;
    } roots[] = {{"keyed", true, ""}, {"under an expression", false, "frame * 2"},
                 {"keyed under an expression", true, "curve(frame) * 2"}};
    double y = 100;
    for (const auto& r : roots) {
        SCOPED_TRACE(r.what);
        // The end's node is made first, and its dimension comes before the one it follows.
        const NodePtr end = createNode("test.Gain", 100, y), start = createNode("test.Gain", 300, y);
        y += 150;
        const KnobDoublePtr rotate = knobOf(start, "rotate");
        if (r.keyed) rotate->setValueAtTime(1, 1.), rotate->setValueAtTime(11, 5.);
        rotate->setExpression(0, r.expression, false, true);
        ASSERT_TRUE(knobOf(start, "center")->slaveTo(0, rotate, 0));
        ASSERT_TRUE(knobOf(start, "scale")->slaveTo(1, knobOf(start, "center"), 0));
        ASSERT_TRUE(knobOf(end, "scale")->slaveTo(1, knobOf(start, "center"), 0));
        ASSERT_TRUE(knobOf(end, "center")->slaveTo(1, knobOf(end, "scale"), 1));

        graph()->setSelection({itemOf(end), itemOf(start)});
        key(Qt::Key_C, Qt::ControlModifier);
        moveTo(QPoint(600, 100 + static_cast<int>(y)), Qt::NoButton);
        key(Qt::Key_V, Qt::ControlModifier);
        const NodePtr endCopy = nodeLabelled(end->getLabel() + "_2"), startCopy = nodeLabelled(start->getLabel() + "_2");
        ASSERT_TRUE(endCopy && startCopy);
        EXPECT_EQ(read({endCopy, startCopy}), read({end, start}));
    }
}

// The half of CopyInOneProgramPastesInAnother that runs in the other program: only that program registers it.
class PasteFromAnotherProgram : public Clipboard {
public:
    void TestBody() override {
        ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kNodeClipBoardMimeType));
        ASSERT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
        const NodePtr blur = nodeLabelled("Blur");
        const NodePtr ramp = nodeLabelled("Ramp1");
        ASSERT_NE(blur, nullptr);
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(blur->getInput(0), ramp);
        EXPECT_EQ(effectOf<GainEffect>(blur)->amount()->getValue(), 4.);
    }
};

[[maybe_unused]] const bool pasteFromAnotherProgramRegistered = [] {
    if (qEnvironmentVariableIsEmpty("OMBRIX_PASTE_FROM_OTHER_PROGRAM")) return false;
    testing::RegisterTest("Clipboard", "PasteFromAnotherProgram", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> Clipboard* { return new PasteFromAnotherProgram; });
    return true;
}();

/// Runs the test `filter` of this program in another program on this display, whose clipboard this program serves
/// while it waits, with `variables` added to its environment; its output when it failed.
void runInAnotherProgram(const QString& filter, const QProcessEnvironment& variables) {
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variables);
    environment.insert("OMBRIX_TEST_SHARED_DISPLAY", qgetenv("DISPLAY"));
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ASSERT_TRUE(other.waitForStarted());
    const WaitClock clock;
    while (other.state() != QProcess::NotRunning && clock.elapsedMs() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        other.waitForFinished(20);
    }
    const QString output = QString::fromLocal8Bit(other.readAll());
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(Clipboard, CopyInOneProgramPastesInAnother) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 100, 220);
    blur->setLabel("Blur");
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    effectOf<GainEffect>(blur)->amount()->setValue(4.);
    graph()->setSelection({itemOf(ramp), itemOf(blur)});
    key(Qt::Key_C, Qt::ControlModifier);
    QProcessEnvironment variables;
    variables.insert("OMBRIX_PASTE_FROM_OTHER_PROGRAM", "1");
    runInAnotherProgram("Clipboard.PasteFromAnotherProgram", variables);
}

// The half of NodesFromAnotherProgramThatHoldPythonComeOnlyWithConsent that runs in the other program.
class PasteForeignPython : public Clipboard {
public:
    void TestBody() override {
        const QString marker = qEnvironmentVariable("OMBRIX_FOREIGN_PYTHON_MARKER");
        const auto questions = [] {
            int asked = 0;
            for (const ShownDialog& dialog : dialogs()) asked += dialog.kind == "question" && dialog.title == "Paste";
            return asked;
        };
        questionAnswer = eStandardButtonNo;
        EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
        EXPECT_EQ(questions(), 1);
        EXPECT_THAT(liveLabels(), testing::IsEmpty()) << "declined: nothing comes in";
        EXPECT_EQ(undoStack()->count(), 0);
        EXPECT_FALSE(QFile::exists(marker)) << "and nothing ran";

        dialogs().clear();
        questionAnswer = eStandardButtonYes;
        EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
        EXPECT_EQ(questions(), 1);
        EXPECT_THAT(liveLabels(), testing::Not(testing::IsEmpty())) << "accepted: the nodes come in";
        if (!marker.isEmpty()) {
            EXPECT_TRUE(QFile::exists(marker)) << "and the script that they name runs";
        }
    }
};

[[maybe_unused]] const bool pasteForeignPythonRegistered = [] {
    if (qEnvironmentVariableIsEmpty("OMBRIX_FOREIGN_PYTHON")) return false;
    testing::RegisterTest("Clipboard", "PasteForeignPython", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> Clipboard* { return new PasteForeignPython; });
    return true;
}();

/// Nodes that another program put on the clipboard come in only once the user agrees when they hold Python: an
/// expression, or, for a group, the script of a Python plug-in anywhere on the disk, which describing the group runs.
TEST_F(Clipboard, NodesFromAnotherProgramThatHoldPythonComeOnlyWithConsent) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = folder.filePath("ran");
    QFile script(folder.filePath("Planted.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("open(r'" + marker + "', 'w').write('ran')\n"
                  "def createInstance(app, group):\n    pass\n"
                  "def getLabel():\n    return 'Planted'\n").toUtf8());
    script.close();

    const auto withExpression = [&] {
        const NodePtr gain = createNode("test.Gain", 100, 100);
        effectOf<GainEffect>(gain)->amount()->setExpression(0, "2 * 3", false, true);
        NodeClipBoard copied;
        graph()->copyNodes({itemOf(gain)}, copied);
        return copied;
    };
    const std::pair<const char*, std::function<QString()>> cases[] = {
        {"an expression", [&] { return QString::fromStdString(writeNodeClipBoard(withExpression())); }},
        // The expression of a copied node's parameter, moved into one of its shapes, or into one of its tracks.
        {"an expression of a shape",
         [&] {
             NodeClipBoard copied = withExpression();
             const NodeSerializationPtr record = copied.nodes.front();
             auto shape = std::make_shared<BezierSerialization>();
             shape->knobs.splice(shape->knobs.end(), record->knobs);
             record->rotoContext = std::make_shared<RotoContextSerialization>();
             record->rotoContext->baseLayer.children.push_back(shape);
             return QString::fromStdString(writeNodeClipBoard(copied));
         }},
        {"an expression of a track",
         [&] {
             NodeClipBoard copied = withExpression();
             const NodeSerializationPtr record = copied.nodes.front();
             record->trackerContext = std::make_shared<TrackerContextSerialization>();
             record->trackerContext->tracks.emplace_back();
             record->trackerContext->tracks.back().knobs.splice(record->trackerContext->tracks.back().knobs.end(),
                                                               record->knobs);
             return QString::fromStdString(writeNodeClipBoard(copied));
         }},
        {"a group that names a script",
         [&] {
             const NodePtr group = createNode(kPluginIdGroup, 100, 100);
             NodeClipBoard copied;
             graph()->copyNodes({itemOf(group)}, copied);
             copied.nodes.front()->pythonModule = script.fileName().toStdString();
             return QString::fromStdString(writeNodeClipBoard(copied));
         }},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        QApplication::clipboard()->setText(text());
        QProcessEnvironment variables;
        variables.insert("OMBRIX_FOREIGN_PYTHON", "1");
        if (std::string(what) == "a group that names a script") variables.insert("OMBRIX_FOREIGN_PYTHON_MARKER", marker);
        runInAnotherProgram("Clipboard.PasteForeignPython", variables);
    }
}

/// A pre-comp loads the project that it names, whose expressions then run: one that another program put on the
/// clipboard comes in only once the user agrees, as nodes that hold Python do.
TEST_F(Clipboard, APrecompFromAnotherProgramLoadsItsProjectOnlyWithConsent) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = folder.filePath("ran");
    const NodePtr gain = createNode("test.Gain", 100, 100);
    effectOf<GainEffect>(gain)->amount()->setExpression(0, "2 * 3", false, true);
    ASSERT_TRUE(app()->getProject()->saveProject(folder.path(), "inner.oxp"));
    QFile inner(folder.filePath("inner.oxp"));
    ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
    QByteArray project = inner.readAll();
    inner.close();
    ASSERT_TRUE(project.contains("2 * 3"));
    project.replace("2 * 3", ("open(r'" + marker + "', 'w').write('ran') * 0 + 6").toUtf8());
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly | QIODevice::Truncate));
    inner.write(project);
    inner.close();

    const NodePtr precomp = createNode(kPluginIdPrecomp, 300, 100);
    ASSERT_NE(precomp, nullptr);
    const auto file = std::dynamic_pointer_cast<KnobStringBase>(precomp->getKnobByName("projectFilename"));
    ASSERT_NE(file, nullptr);
    file->setValue(folder.filePath("missing.oxp").toStdString());
    NodeClipBoard copied;
    graph()->copyNodes({itemOf(precomp)}, copied);
    QString text = QString::fromStdString(writeNodeClipBoard(copied));
    ASSERT_TRUE(text.contains("missing.oxp"));
    QApplication::clipboard()->setText(text.replace("missing.oxp", "inner.oxp"));
    QProcessEnvironment variables;
    variables.insert("OMBRIX_FOREIGN_PYTHON", "1");
    variables.insert("OMBRIX_FOREIGN_PYTHON_MARKER", marker);
    runInAnotherProgram("Clipboard.PasteForeignPython", variables);
}

}  // namespace
}  // namespace Ombrix::Test
