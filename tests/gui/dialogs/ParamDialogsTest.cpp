// The dialogs that define layers, link a parameter to another and manage a node's user parameters, on nodes of the
// real windowed program.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QImage>
#include <QColorDialog>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QGraphicsScene>
#include <QTest>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QPointer>
#include <QUndoStack>
#include <functional>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/python/Variables.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/LinkToKnobDialog.h"
#include "gui/dialogs/ManageUserParamsDialog.h"
#include "gui/dialogs/NewLayerDialog.h"
#include "gui/dialogs/PickKnobDialog.h"
#include "gui/knobs/EditExpressionDialog.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/dialogs/ModalAnswers.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// What a test body is handed: the program, and the instance of its first window.
using WindowBody = std::function<void(GuiApp& app, const GuiAppInstancePtr& instance)>;

/// Runs `body` in the first window of a program of its own once it has loaded, with `modals` (when given) answering
/// the program's dialogs from start-up on; the program then ends well.
void runInWindow(ModalAnswers* modals, const WindowBody& body) {
    GuiApp program;
    if (modals) modals->install(program);
    const int status = program.run({}, [&](GuiApp& app) {
        if (modals) modals->watch();
        body(app, app.firstInstance());
    });
    EXPECT_EQ(status, 0);
}

void runInWindow(const WindowBody& body) {
    runInWindow(nullptr, body);
}

void runInWindow(ModalAnswers& modals, const WindowBody& body) {
    runInWindow(&modals, body);
}

/// Types `label` into a link or pick dialog's node field and ends the edit, as the user does to choose the node.
template <class Dialog>
void chooseNode(Dialog& dialog, const QString& label) {
    dialog.nodeField()->setText(label);
    dialog.onNodeComboEditingFinished();
}

/// Presses the manager's Pick... and hands the pick dialog that opens to `answer`, which accepts it or not.
void pickWith(ModalAnswers& modals, ManageUserParamsDialog& manager, const std::function<void(PickKnobDialog*)>& answer) {
    modals.handle = [&](QWidget* shown) {
        auto* pick = qobject_cast<PickKnobDialog*>(shown);
        if (!pick) return false;
        answer(pick);
        return true;
    };
    QTest::mouseClick(manager.button("Pick..."), Qt::LeftButton);
    modals.handle = {};
}

std::vector<std::string> channelsOf(const ImagePlaneDesc& plane) {
    return plane.getChannels();
}

TEST(NewLayer, FieldsMakeAScriptFriendlyPlaneOrNone) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr&) {
        const struct {
            const char* name;
            int count;
            const char* fields[4];
            const char* id;
            std::vector<std::string> channels;
        } cases[] = {
            {"my layer", 2, {"R", "G", "", ""}, "my_layer", {"R", "G"}},
            {"%%%", 2, {"R", "G", "", ""}, "", {}},
            {"depth", 1, {"", "", "", "Z"}, "depth", {"Z"}},
            {"depth", 1, {"Z", "", "", ""}, "", {}},
            {"uv", 2, {"u", "%", "", ""}, "", {}},
            {"all", 4, {"a", "b", "c", "d"}, "all", {"a", "b", "c", "d"}},
            {"bad", 5, {"a", "b", "c", "d"}, "", {}},
            {"twice", 2, {"u", "u", "", ""}, "", {}},
            {"twice", 4, {"R", "G", "B", "R"}, "", {}},
            {"alike", 3, {"a b", "c", "a_b", ""}, "", {}},
            {"cased", 2, {"r", "R", "", ""}, "cased", {"r", "R"}},
        };
        for (const auto& c : cases) {
            const QString fields[4] = {c.fields[0], c.fields[1], c.fields[2], c.fields[3]};
            const ImagePlaneDesc plane = layerFromFields(c.name, c.count, fields);
            if (!*c.id) {
                EXPECT_EQ(plane, ImagePlaneDesc::getNoneComponents()) << c.name;
                continue;
            }
            EXPECT_EQ(plane.getPlaneID(), c.id);
            EXPECT_EQ(plane.getPlaneLabel(), c.id);
            EXPECT_EQ(channelsOf(plane), c.channels) << c.name;
        }
        EXPECT_EQ(layerFromFields("my layer", 2, std::array<QString, 4>{"R", "G", "", ""}.data()).getChannelsLabel(),
                  "RG");

        // Set RGBA with a count of 3 fills four fields but the plane keeps three channels.
        NewLayerDialog dialog(ImagePlaneDesc::getNoneComponents(), nullptr);
        dialog.layerNameField()->setText("beauty");
        dialog.channelCountBox()->setValue(3);
        dialog.onNumCompsChanged(3);
        QTest::mouseClick(dialog.setRgbaButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.channelField(4)->text(), "A");
        EXPECT_EQ(channelsOf(dialog.getComponents()), (std::vector<std::string>{"R", "G", "B"}));

        // An existing plane prefills the dialog; Ok without a change gives it back, one channel included.
        const ImagePlaneDesc rgb("paint", "paint", "", std::vector<std::string>{"r", "g", "b"});
        NewLayerDialog edit(rgb, nullptr);
        edit.show();
        EXPECT_EQ(edit.layerNameField()->text(), "paint");
        EXPECT_EQ(int(edit.channelCountBox()->value()), 3);
        EXPECT_FALSE(edit.channelField(4)->isVisible());
        EXPECT_EQ(channelsOf(edit.getComponents()), rgb.getChannels());
        const ImagePlaneDesc mask("mask", "mask", "", std::vector<std::string>{"m"});
        NewLayerDialog single(mask, nullptr);
        single.show();
        EXPECT_TRUE(single.channelField(4)->isVisible());
        EXPECT_EQ(channelsOf(single.getComponents()), mask.getChannels());
        // From a count of one back to four shows every field again.
        single.onNumCompsChanged(4);
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(single.channelField(i)->isVisible());
    });
}

NodePtr createNode(const GuiAppInstancePtr& app, const std::string& id, const std::string& label) {
    CreateNodeArgs args(id, app->getProject());
    const NodePtr node = app->createNode(args);
    if (node) node->setLabel(label);
    return node;
}

DockablePanel* panelOf(const NodePtr& node) {
    auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
    if (!item) return nullptr;
    item->setVisibleSettingsPanel(true);
    return item->getSettingsPanel();
}

/// A Grade labelled Grade1 with the user page "controls", whose parameters the caller adds before showing them.
EffectInstancePtr gradeWithUserPage(const GuiAppInstancePtr& instance, KnobPagePtr* page) {
    const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Grade1");
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    if (effect) *page = effect->createPageKnob("controls", "Controls");
    return effect;
}

/// The panel of the effect's node, showing its user parameters as they are now.
DockablePanel* shownUserParameters(const EffectInstancePtr& effect) {
    DockablePanel* panel = panelOf(effect->getNode());
    if (panel) panel->recreateUserKnobs(true);
    return panel;
}

QStringList comboItems(ComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

TEST(LinkToKnob, OffersTheFreeCompatibleParametersOfTheChosenNode) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        const NodePtr other = createNode(instance, "kelvo.openfx.GradePlugin", "Other");
        ASSERT_TRUE(source && other);
        DockablePanel* panel = panelOf(source);
        ASSERT_NE(panel, nullptr);
        // Two of the node's numeric parameters shown in its panel: one to link, one disabled on the other node.
        std::vector<std::pair<KnobIPtr, KnobGuiPtr>> numeric;
        for (const auto& [weak, gui] : panel->getKnobsMapping()) {
            const KnobIPtr knob = weak.lock();
            if (gui && std::dynamic_pointer_cast<Knob<double>>(knob) && !knob->getIsSecret()) numeric.emplace_back(knob, gui);
        }
        ASSERT_GE(numeric.size(), 2u);
        const KnobIPtr mix = numeric[0].first;
        const KnobGuiPtr widget = numeric[0].second;
        const QString mixName = QString::fromStdString(mix->getName());
        const QString gammaName = QString::fromStdString(numeric[1].first->getName());
        const KnobIPtr otherMix = other->getKnobByName(mix->getName());
        const auto otherGamma = other->getKnobByName(numeric[1].first->getName());
        ASSERT_TRUE(otherMix && otherGamma);
        otherGamma->setEnabled(0, false);

        LinkToKnobDialog dialog(widget, nullptr);
        EXPECT_THAT(dialog.candidateNodes(), testing::Contains(source));
        chooseNode(dialog, "Source");
        EXPECT_FALSE(comboItems(dialog.paramCombo()).contains(mixName)) << "the parameter itself";
        chooseNode(dialog, "Other");
        const QStringList offered = comboItems(dialog.paramCombo());
        EXPECT_TRUE(offered.contains(mixName));
        EXPECT_FALSE(offered.contains(gammaName)) << "disabled in a dimension";
        for (const KnobIPtr& knob : other->getKnobs()) {
            if (std::dynamic_pointer_cast<KnobPage>(knob) || std::dynamic_pointer_cast<KnobGroup>(knob)) {
                EXPECT_FALSE(offered.contains(QString::fromStdString(knob->getName())));
            }
        }
        dialog.paramCombo()->setCurrentIndex(offered.indexOf(mixName));
        EXPECT_EQ(dialog.getSelectedKnobs(), otherMix);
        chooseNode(dialog, "Nobody");
        EXPECT_EQ(dialog.paramCombo()->count(), 0);
        EXPECT_EQ(dialog.getSelectedKnobs(), nullptr);

        // Two nodes of one label are each named by their full name, and each can be chosen.
        const NodePtr twin = createNode(instance, "kelvo.openfx.GradePlugin", "Other");
        ASSERT_TRUE(twin);
        LinkToKnobDialog twins(widget, nullptr);
        for (const NodePtr& node : {other, twin}) {
            const QString word = QString::fromStdString("Other (" + node->getFullyQualifiedName() + ")");
            chooseNode(twins, word);
            const int index = comboItems(twins.paramCombo()).indexOf(mixName);
            ASSERT_GE(index, 0) << word.toStdString();
            twins.paramCombo()->setCurrentIndex(index);
            EXPECT_EQ(twins.getSelectedKnobs(), node->getKnobByName(mix->getName())) << word.toStdString();
        }
    });
}

/// The first shown numeric parameter of a node's panel, and its widget.
std::pair<KnobIPtr, KnobGuiPtr> firstNumeric(DockablePanel* panel) {
    for (const auto& [weak, gui] : panel->getKnobsMapping()) {
        const KnobIPtr knob = weak.lock();
        if (gui && std::dynamic_pointer_cast<Knob<double>>(knob) && !knob->getIsSecret()) return {knob, gui};
    }
    return {};
}

/// Two nodes, "Source" with its open panel and "Other", and the widget of Source's first shown numeric parameter;
/// no widget when one is missing.
struct LinkScene {
    NodePtr source, other;
    DockablePanel* panel = nullptr;
    KnobGuiPtr widget;
};

LinkScene linkScene(const GuiAppInstancePtr& instance) {
    LinkScene scene;
    scene.source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
    scene.other = createNode(instance, "kelvo.openfx.GradePlugin", "Other");
    if (!scene.source || !scene.other) return scene;
    scene.panel = panelOf(scene.source);
    if (scene.panel) scene.widget = firstNumeric(scene.panel).second;
    return scene;
}

TEST(LinkToKnob, ReturnAfterACompletionAcceptsTheDialog) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const LinkScene scene = linkScene(instance);
        ASSERT_TRUE(scene.widget);
        const NodePtr& other = scene.other;
        LinkToKnobDialog dialog(scene.widget, nullptr);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.nodeField(), "Oth");
        // The first Return takes the completion and lists the node's parameters; the second is the dialog's.
        QTest::keyClick(dialog.nodeField(), Qt::Key_Return);
        EXPECT_EQ(dialog.nodeField()->text().toStdString(), "Other");
        EXPECT_GT(dialog.paramCombo()->count(), 0);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(dialog.nodeField(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.getSelectedKnobs(), other->getKnobByName(dialog.paramCombo()->getCurrentIndexText().toStdString()));
    });
}

// A node chosen, then its name typed over without a completion chosen: neither dialog goes on showing the first
// node's parameters, nor hands one of them over, for a node that its field no longer names.
TEST(PickAndLinkDialogs, GiveNoParameterOfANodeThatTheFieldNoLongerNames) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const LinkScene scene = linkScene(instance);
        ASSERT_TRUE(scene.widget);
        const NodePtr& other = scene.other;
        LinkToKnobDialog link(scene.widget, nullptr);
        PickKnobDialog pick(scene.panel, nullptr);
        KnobPagePtr page;
        KnobGroupPtr group;
        bool alias = false;
        const struct {
            const char* typed;
            bool given;
        } cases[] = {{"Sou", false}, {"", false}, {"Source", false}, {"Other", true}};
        for (const auto& c : cases) {
            chooseNode(link, "Other");
            chooseNode(pick, "Other");
            ASSERT_NE(link.getSelectedKnobs(), nullptr);
            ASSERT_NE(pick.getSelectedKnob(&alias, &page, &group), nullptr);
            link.nodeField()->setText(c.typed);
            pick.nodeField()->setText(c.typed);
            EXPECT_EQ(link.paramCombo()->count() > 0, c.given) << c.typed;
            EXPECT_EQ(pick.paramCombo()->count() > 0, c.given) << c.typed;
            EXPECT_EQ(link.getSelectedKnobs() != nullptr, c.given) << c.typed;
            const KnobGuiPtr picked = pick.getSelectedKnob(&alias, &page, &group);
            EXPECT_EQ(picked != nullptr, c.given) << c.typed;
            if (picked) {
                EXPECT_EQ(picked->getKnob()->getHolder(), other->getEffectInstance().get());
            }
        }
    });
}

// The decoder that a Read node holds inside it is no node of the graph: neither dialog offers it, only the Read node.
TEST(PickAndLinkDialogs, OfferNoDecoderHeldInsideAReadNode) {
    runInWindow([&](GuiApp& app, const GuiAppInstancePtr& instance) {
        const std::string image = app.home().path() + "/plate.png";
        QImage plate(8, 8, QImage::Format_RGB32);
        plate.fill(Qt::red);
        ASSERT_TRUE(plate.save(QString::fromStdString(image)));
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        CreateNodeArgs args(kPluginIdRead, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr reader = instance->createReader(image, args);
        ASSERT_TRUE(source && reader);
        NodePtr decoder;
        ASSERT_TRUE(app.waitFor([&] {
            for (const NodePtr& node : instance->getProject()->getNodes()) {
                if (node->getIOContainer() == reader) decoder = node;
            }
            return decoder != nullptr;
        }, 10000)) << "the Read node holds its decoder";

        DockablePanel* panel = panelOf(source);
        ASSERT_NE(panel, nullptr);
        const auto [knob, widget] = firstNumeric(panel);
        ASSERT_TRUE(widget);
        LinkToKnobDialog link(widget, nullptr);
        EXPECT_THAT(link.candidateNodes(), testing::Contains(reader));
        EXPECT_THAT(link.candidateNodes(), testing::Not(testing::Contains(decoder)));

        PickKnobDialog pick(panel, nullptr);
        const auto offers = [&](const NodePtr& node) {
            chooseNode(pick, QString::fromStdString(node->getLabel()));
            return pick.paramCombo()->count() > 0;
        };
        EXPECT_TRUE(offers(reader));
        EXPECT_FALSE(offers(decoder));
    });
}

// A Roto node's shape parameters show the selected shape's values and are not saved with the project: a link to one
// would be gone at the next load, so neither dialog offers them, even while a selected shape enables them.
TEST(PickAndLinkDialogs, OfferNoParameterThatTheProjectDoesNotSave) {
    runInWindow([&](GuiApp& app, const GuiAppInstancePtr& instance) {
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        const NodePtr roto = createNode(instance, kPluginIdRoto, "Shapes");
        ASSERT_TRUE(source && roto);
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript(
            "app1.getNode('" + roto->getScriptName() + "').getRotoContext().createEllipse(100, 100, 50, True, 1)\n",
            &error, &output))
            << error;
        const KnobIPtr falloff = roto->getKnobByName("featherFallOff");
        ASSERT_TRUE(falloff && !falloff->getIsPersistent());
        ASSERT_TRUE(app.waitFor([&] { return falloff->isEnabled(0); })) << "the new shape is selected";

        DockablePanel* panel = panelOf(source);
        ASSERT_NE(panel, nullptr);
        const auto [knob, widget] = firstNumeric(panel);
        ASSERT_TRUE(widget);
        const auto offered = [&](ComboBox* combo) {
            QStringList names;
            for (int i = 0; i < combo->count(); ++i) names << combo->itemText(i);
            return names;
        };
        LinkToKnobDialog link(widget, nullptr);
        chooseNode(link, "Shapes");
        PickKnobDialog pick(panel, nullptr);
        chooseNode(pick, "Shapes");
        for (const QStringList& names : {offered(link.paramCombo()), offered(pick.paramCombo())}) {
            EXPECT_TRUE(names.contains("rotate")) << names.join(' ').toStdString();
            EXPECT_FALSE(names.contains("featherFallOff")) << names.join(' ').toStdString();
            EXPECT_FALSE(names.contains("opacity")) << names.join(' ').toStdString();
        }
    });
}

TEST(ExpressionDialog, GoesWithItsNodeAndSetsNothingOnADeletedNode) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        ASSERT_TRUE(node);
        DockablePanel* panel = panelOf(node);
        ASSERT_NE(panel, nullptr);
        const auto [knob, widget] = firstNumeric(panel);
        ASSERT_TRUE(widget);
        QMenu menu;
        widget->createAnimationMenu(&menu, 0);
        QAction* setExpression = nullptr;
        QList<QAction*> actions = menu.actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i]->menu()) actions += actions[i]->menu()->actions();
            if (actions[i]->text().startsWith(QStringLiteral("Set expression"))) setExpression = actions[i];
        }
        ASSERT_TRUE(setExpression);
        setExpression->trigger();
        QPointer<EditExpressionDialog> dialog = panel->findChild<EditExpressionDialog*>();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("frame"));

        NodeGraph* graph = instance->getGui()->getNodeGraph();
        graph->setSelection({std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())});
        graph->deleteSelection();
        ASSERT_FALSE(node->isActivated());
        QCoreApplication::processEvents();
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the dialog of a deleted node stays";
        // Even a dialog that stayed sets nothing on the deleted node, which undo would bring back with it.
        if (dialog) dialog->accept();
        QCoreApplication::processEvents();
        graph->getUndoStack()->undo();
        ASSERT_TRUE(node->isActivated());
        EXPECT_FALSE(knob->hasExpression(0));
    });
}

/// A parameter dropped on the expression's input reads its value where the expression runs: a node of the
/// expression's own group by its path from there, a node elsewhere through the application.
TEST(ExpressionDialog, ADroppedParameterIsReadFromTheExpressionsGroup) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        ASSERT_TRUE(Python::runScript(R"py(
group = app1.createNode("velkafx.built-in.Group")
inner = app1.createNode("kelvo.openfx.TransformPlugin", -1, group)
app1.createNode("kelvo.openfx.TransformPlugin", -1, group)
outer = app1.createNode("kelvo.openfx.TransformPlugin")
inner.getParam("rotate").setValue(21.5)
outer.getParam("rotate").setValue(-4.25)
)py").succeeded());
        const NodePtr target = instance->getNodeByFullySpecifiedName("Group1.Transform2");
        ASSERT_TRUE(target);
        DockablePanel* panel = panelOf(target);
        ASSERT_NE(panel, nullptr);
        KnobGuiPtr rotate;
        for (const auto& [weak, gui] : panel->getKnobsMapping()) {
            const KnobIPtr knob = weak.lock();
            if (knob && knob->getName() == "rotate") rotate = gui;
        }
        ASSERT_TRUE(rotate);
        struct Case {
            const char* source;
            const char* text;
            const char* value;
        };
        const Case cases[] = {{"Group1.Transform1", "Transform1.rotate.get()", "21.5"},
                              {"Transform1", "app1.Transform1.rotate.get()", "-4.25"}};
        for (const Case& c : cases) {
            EditExpressionDialog dialog(instance->getGui(), -1, rotate, nullptr);
            dialog.create(QString(), true);
            auto* input = dialog.findChild<InputScriptTextEdit*>();
            ASSERT_TRUE(input);
            const NodePtr source = instance->getNodeByFullySpecifiedName(c.source);
            ASSERT_TRUE(source);
            instance->setKnobDnDData(nullptr, source->getKnobByName("rotate"), -1);
            QMimeData data;
            data.setData(QStringLiteral("KnobLink"), QByteArray());
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(input->viewport(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(input->viewport(), &drop);
            instance->setKnobDnDData(nullptr, KnobIPtr(), -1);
            bool multiLine = false;
            const QString text = dialog.getExpression(&multiLine).trimmed();
            EXPECT_EQ(text.toStdString(), c.text);
            // A top-level node whose name a node of the group also has is still the one read.
            dialog.compileAndSetResult(text);
            EXPECT_EQ(dialog.getResultText().toStdString(), c.value) << text.toStdString();
        }
    });
}

/// The colour dialog and the new-layer dialog of a parameter wait while a script or a shortcut deletes the node or
/// destroys it with its panel: neither their return nor an OK puts anything on the node that went.
TEST(ParamDialogs, AColourOrLayerPickedForANodeDeletedMeanwhileIsNotApplied) {
    GuiApp program;
    std::function<void(QWidget*)> onDialog;
    program.whenModal = [&](QWidget* dialog) {
        if (onDialog) onDialog(dialog);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        const auto deleteFromGraph = [&](const NodePtr& node) {
            graph->setSelection({std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())});
            graph->deleteSelection();
            ASSERT_FALSE(node->isActivated());
        };
        const auto widgetOf = [](DockablePanel* panel, auto accepts) -> KnobGuiPtr {
            for (const auto& [weak, gui] : panel->getKnobsMapping()) {
                const KnobIPtr knob = weak.lock();
                if (gui && knob && !knob->getIsSecret() && accepts(knob, gui)) return gui;
            }
            return nullptr;
        };

        // The colour dialog: the live colour and OK are taken back once the node is deleted; undo restores the
        // node with the colour it had.
        for (const bool destroy : {false, true}) {
            const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Graded");
            ASSERT_TRUE(node);
            DockablePanel* panel = panelOf(node);
            ASSERT_NE(panel, nullptr);
            const auto colour = std::dynamic_pointer_cast<KnobGuiColor>(widgetOf(panel, [](const KnobIPtr&, const KnobGuiPtr& gui) {
                return bool(std::dynamic_pointer_cast<KnobGuiColor>(gui));
            }));
            ASSERT_TRUE(colour);
            const auto knob = std::dynamic_pointer_cast<KnobColor>(colour->getKnob());
            ASSERT_TRUE(knob);
            const double before = knob->getValue(0);
            bool shown = false;
            onDialog = [&](QWidget* widget) {
                auto* dialog = qobject_cast<QColorDialog*>(widget);
                if (!dialog) return;
                shown = true;
                dialog->setCurrentColor(QColor(10, 200, 30));
                const QPointer<QColorDialog> watched = dialog;
                if (destroy) {
                    node->destroyNode(true, false);
                    QCoreApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                } else {
                    deleteFromGraph(node);
                }
                if (watched) watched->accept();
            };
            const std::weak_ptr<KnobGui> weakColour = colour;
            bool returned = false;
            QTimer::singleShot(0, [weakColour, &returned] {
                if (const auto gui = std::dynamic_pointer_cast<KnobGuiColor>(weakColour.lock())) gui->showColorDialog();
                returned = true;
            });
            ASSERT_TRUE(app.waitFor([&] { return returned; })) << "the colour dialog returns";
            app.settle();
            onDialog = {};
            ASSERT_TRUE(shown) << destroy;
            if (destroy) continue;
            EXPECT_DOUBLE_EQ(knob->getValue(0), before) << "the live colour is taken back";
            graph->getUndoStack()->undo();
            ASSERT_TRUE(node->isActivated());
            EXPECT_DOUBLE_EQ(knob->getValue(0), before) << "the node comes back with its own colour";
            EXPECT_FALSE(instance->isDraftRenderEnabled());
        }

        // The new-layer dialog: a layer named for a deleted node is not added to it.
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Layered");
        DockablePanel* panel = panelOf(node);
        ASSERT_NE(panel, nullptr);
        const auto choice = std::dynamic_pointer_cast<KnobGuiChoice>(widgetOf(panel, [](const KnobIPtr& knob, const KnobGuiPtr& gui) {
            const auto layers = std::dynamic_pointer_cast<KnobChoice>(knob);
            return layers && layers->getHostCanAddOptions() && std::dynamic_pointer_cast<KnobGuiChoice>(gui);
        }));
        ASSERT_TRUE(choice);
        bool shown = false;
        onDialog = [&](QWidget* widget) {
            auto* dialog = qobject_cast<NewLayerDialog*>(widget);
            if (!dialog) return;
            shown = true;
            dialog->layerNameField()->setText("beauty");
            QTest::mouseClick(dialog->setRgbaButton(), Qt::LeftButton);
            const QPointer<NewLayerDialog> watched = dialog;
            deleteFromGraph(node);
            if (watched) watched->accept();
        };
        bool returned = false;
        QTimer::singleShot(0, choice.get(), [&] {
            choice->onItemNewSelected();
            returned = true;
        });
        ASSERT_TRUE(app.waitFor([&] { return returned; })) << "the new-layer dialog returns";
        app.settle();
        onDialog = {};
        ASSERT_TRUE(shown);
        graph->getUndoStack()->undo();
        ASSERT_TRUE(node->isActivated());
        std::list<ImagePlaneDesc> planes;
        node->getUserCreatedComponents(&planes);
        EXPECT_TRUE(planes.empty()) << planes.front().getPlaneLabel();
    });
    EXPECT_EQ(status, 0);
}

TEST(UserParameters, ARenamedParameterLeavesItsOldNameFreeForScriptsAndANewParameter) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        ASSERT_TRUE(node);
        DockablePanel* panel = panelOf(node);
        ASSERT_NE(panel, nullptr);
        // Through the dialog, as the user parameter manager does: a page, then a parameter on it.
        const auto add = [&](AddKnobDialog::ParamDataTypeEnum type, const char* name, const char* page,
                             const char* label) {
            AddKnobDialog dialog(panel, nullptr, page, "", nullptr);
            dialog.setType(type);
            qobject_cast<QLineEdit*>(dialog.fieldOf("Script name:"))->setText(name);
            qobject_cast<QLineEdit*>(dialog.fieldOf("Label:"))->setText(label);
            dialog.onOkClicked();
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << name;
            panel->recreateUserKnobs(true);
            return dialog.getKnob();
        };
        ASSERT_TRUE(add(AddKnobDialog::eParamDataTypePage, "user", "", "User"));
        const KnobIPtr knob = add(AddKnobDialog::eParamDataTypeInteger, "abc", "user", "First");
        ASSERT_TRUE(knob);
        const std::string owner = instance->getAppIDString() + "." + node->getFullyQualifiedName();
        ASSERT_TRUE(Python::isVariableDefined(owner + ".abc"));

        {
            AddKnobDialog dialog(panel, knob, "", "", nullptr);
            qobject_cast<QLineEdit*>(dialog.fieldOf("Script name:"))->setText("amount");
            dialog.onOkClicked();
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
        }
        EXPECT_EQ(knob->getName(), "amount");
        EXPECT_TRUE(Python::isVariableDefined(owner + ".amount"));
        EXPECT_FALSE(Python::isVariableDefined(owner + ".abc")) << "the old name still reaches the renamed parameter";

        // The name is free again: a new parameter takes it, and scripts reach the new one through it.
        const KnobIPtr second = add(AddKnobDialog::eParamDataTypeInteger, "abc", "user", "Second");
        ASSERT_TRUE(second);
        EXPECT_NE(second, knob);
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript("print(" + owner + ".abc.getLabel(), " + owner +
                                                      ".amount.getScriptName())\n",
                                                  &error, &output))
            << error;
        EXPECT_EQ(output, "Second amount\n");
    });
}

TEST(UserParameters, ARenamedParameterIsRenamedInTheExpressionsOfOtherNodesThatNameIt) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        const NodePtr early = createNode(instance, "kelvo.openfx.GradePlugin", "Early");
        const NodePtr late = createNode(instance, "kelvo.openfx.GradePlugin", "Late");
        const NodePtr named = createNode(instance, "kelvo.openfx.GradePlugin", "abc");
        ASSERT_TRUE(source && early && late && named);
        named->setScriptName("abc");
        ASSERT_EQ(named->getScriptName(), "abc");
        const std::string sourceName = source->getScriptName();
        // Inside a group, the same name is a node of the group's own.
        const NodePtr box = createNode(instance, kPluginIdGroup, "Box");
        ASSERT_TRUE(box);
        CreateNodeArgs innerArgs("kelvo.openfx.GradePlugin", std::dynamic_pointer_cast<NodeCollection>(box->getEffectInstance()));
        const NodePtr namesake = instance->createNode(innerArgs);
        CreateNodeArgs readerArgs("kelvo.openfx.GradePlugin", std::dynamic_pointer_cast<NodeCollection>(box->getEffectInstance()));
        const NodePtr inside = instance->createNode(readerArgs);
        ASSERT_TRUE(namesake && inside);
        namesake->setScriptName(sourceName);
        ASSERT_EQ(namesake->getScriptName(), sourceName);
        const KnobIPtr insideMix = inside->getKnobByName("mix");
        ASSERT_TRUE(insideMix);
        insideMix->setExpression(0, sourceName + ".abc.get()", false, false);
        // The full path names the parameter from inside the group too, although the expression has never run.
        CreateNodeArgs farArgs("kelvo.openfx.GradePlugin",
                               std::dynamic_pointer_cast<NodeCollection>(box->getEffectInstance()));
        const NodePtr far = instance->createNode(farArgs);
        ASSERT_TRUE(far);
        const KnobIPtr farMix = far->getKnobByName("mix");
        ASSERT_TRUE(farMix);
        farMix->setExpression(0, "app." + sourceName + ".abc.get()", false, false);
        // Written before the parameter exists, as a project being loaded may: it has failed so far and reads
        // nothing yet.
        const KnobIPtr earlyMix = early->getKnobByName("mix");
        ASSERT_TRUE(earlyMix);
        earlyMix->setExpression(0, sourceName + ".abc.get()", false, false);

        DockablePanel* panel = panelOf(source);
        ASSERT_NE(panel, nullptr);
        const auto add = [&](AddKnobDialog::ParamDataTypeEnum type, const char* name, const char* page) {
            AddKnobDialog dialog(panel, nullptr, page, "", nullptr);
            dialog.setType(type);
            qobject_cast<QLineEdit*>(dialog.fieldOf("Script name:"))->setText(name);
            dialog.onOkClicked();
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << name;
            panel->recreateUserKnobs(true);
            return dialog.getKnob();
        };
        ASSERT_TRUE(add(AddKnobDialog::eParamDataTypePage, "user", ""));
        const KnobIPtr knob = add(AddKnobDialog::eParamDataTypeInteger, "abc", "user");
        ASSERT_TRUE(knob);
        // Read through the node's name; the bare word is the node named "abc", not this parameter.
        const KnobIPtr lateMix = late->getKnobByName("mix");
        ASSERT_TRUE(lateMix);
        lateMix->setExpression(
            0, sourceName + ".abc.get() + " + sourceName + ".getParam('abc').get() + abc.mix.get() * 0", false, false);

        AddKnobDialog dialog(panel, knob, "", "", nullptr);
        qobject_cast<QLineEdit*>(dialog.fieldOf("Script name:"))->setText("amount");
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(earlyMix->getExpression(0), sourceName + ".amount.get()");
        EXPECT_EQ(lateMix->getExpression(0),
                  sourceName + ".amount.get() + " + sourceName + ".getParam('amount').get() + abc.mix.get() * 0");
        EXPECT_EQ(insideMix->getExpression(0), sourceName + ".abc.get()") << "another node of the same name";
        EXPECT_EQ(farMix->getExpression(0), "app." + sourceName + ".amount.get()");
    });
}

TEST(UserParameters, AGroupsParameterCannotTakeTheScriptNameOfANodeInside) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr groupNode = createNode(instance, kPluginIdGroup, "Box");
        ASSERT_TRUE(groupNode);
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        CreateNodeArgs args("kelvo.openfx.GradePlugin", group);
        const NodePtr inner = instance->createNode(args);
        ASSERT_TRUE(inner);
        DockablePanel* panel = panelOf(groupNode);
        ASSERT_NE(panel, nullptr);
        const auto tryName = [&](AddKnobDialog::ParamDataTypeEnum type, const std::string& name) {
            AddKnobDialog dialog(panel, nullptr, "user", "", nullptr);
            dialog.setType(type);
            qobject_cast<QLineEdit*>(dialog.fieldOf("Script name:"))->setText(QString::fromStdString(name));
            dialog.onOkClicked();
            panel->recreateUserKnobs(true);
            return dialog.result() == QDialog::Accepted;
        };
        ASSERT_TRUE(tryName(AddKnobDialog::eParamDataTypePage, "user"));
        const size_t before = groupNode->getKnobs().size();
        EXPECT_FALSE(tryName(AddKnobDialog::eParamDataTypeInteger, inner->getScriptName()))
            << "scripts reach the inner node by that name on the group";
        EXPECT_EQ(groupNode->getKnobs().size(), before);
        EXPECT_TRUE(tryName(AddKnobDialog::eParamDataTypeInteger, inner->getScriptName() + "_amount"));
    });
}

TEST(PickAndLinkDialogs, OfferTheEnclosingGroupAndTheNodesOfAGroup) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr outer = createNode(instance, "kelvo.openfx.GradePlugin", "Outer");
        const NodePtr groupNode = createNode(instance, kPluginIdGroup, "Box");
        ASSERT_TRUE(outer && groupNode);
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        // The group's own graph, as opening the group shows it: its nodes get their items there.
        Gui* window = instance->getGui();
        new NodeGraph(window, group, new QGraphicsScene(window), window);
        CreateNodeArgs args("kelvo.openfx.GradePlugin", group);
        const NodePtr inner = instance->createNode(args);
        ASSERT_TRUE(inner);
        inner->setLabel("Inner");
        // A node name is a candidate when choosing it lists parameters.
        const auto offers = [](auto& dialog, const char* label) {
            chooseNode(dialog, label);
            return dialog.paramCombo()->count() > 0;
        };

        DockablePanel* innerPanel = panelOf(inner);
        ASSERT_NE(innerPanel, nullptr);
        {
            PickKnobDialog dialog(innerPanel, nullptr);
            EXPECT_TRUE(offers(dialog, "Box")) << "the enclosing group";
            EXPECT_TRUE(offers(dialog, "Inner")) << "the node itself";
            EXPECT_FALSE(offers(dialog, "Outer")) << "a node of another graph";
        }
        DockablePanel* groupPanel = panelOf(groupNode);
        ASSERT_NE(groupPanel, nullptr);
        {
            PickKnobDialog dialog(groupPanel, nullptr);
            EXPECT_TRUE(offers(dialog, "Inner")) << "a node inside the group";
            EXPECT_TRUE(offers(dialog, "Outer"));
        }
        {
            // A node inside named as one outside: each is told apart by its full name, and each can be chosen.
            inner->setLabel("Outer");
            PickKnobDialog dialog(groupPanel, nullptr);
            EXPECT_FALSE(offers(dialog, "Outer"));
            for (const NodePtr& node : {outer, inner}) {
                const std::string word = "Outer (" + node->getFullyQualifiedName() + ")";
                ASSERT_TRUE(offers(dialog, word.c_str())) << word;
                bool alias = false;
                KnobPagePtr page;
                KnobGroupPtr knobGroup;
                const KnobGuiPtr chosen = dialog.getSelectedKnob(&alias, &page, &knobGroup);
                ASSERT_TRUE(chosen && chosen->getKnob()) << word;
                EXPECT_EQ(chosen->getKnob()->getHolder(), node->getEffectInstance().get()) << word;
            }
            inner->setLabel("Inner");
        }
        KnobGuiPtr widget;
        for (const auto& [weak, gui] : innerPanel->getKnobsMapping()) {
            const KnobIPtr knob = weak.lock();
            if (gui && std::dynamic_pointer_cast<Knob<double>>(knob) && !knob->getIsSecret()) widget = gui;
        }
        ASSERT_TRUE(widget);
        LinkToKnobDialog link(widget, nullptr);
        EXPECT_THAT(link.candidateNodes(), testing::Contains(groupNode));
        EXPECT_THAT(link.candidateNodes(), testing::Not(testing::Contains(outer)));
        EXPECT_EQ(link.candidateNodes().back(), groupNode);
    });
}

/// Starts `menus`, which from then on, every 30 ms, chooses "Manage user parameters..." in the menu that has popped
/// up, as the user does.
void chooseManagerInMenus(QTimer& menus) {
    QObject::connect(&menus, &QTimer::timeout, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (action->text() != "Manage user parameters...") continue;
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    });
    menus.start(30);
}

TEST(ManageUserParams, ListsPagesAndUserParametersAndReordersThem) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp& app, const GuiAppInstancePtr& instance) {
        KnobPagePtr page;
        const EffectInstancePtr effect = gradeWithUserPage(instance, &page);
        ASSERT_NE(effect, nullptr);
        const KnobGroupPtr group = effect->createGroupKnob("box", "Box");
        const auto first = effect->createDoubleKnob("first", "First", 1);
        const auto second = effect->createDoubleKnob("second", "Second", 1);
        const auto inner = effect->createDoubleKnob("inner", "Inner", 1);
        page->addKnob(group);
        page->addKnob(first);
        page->addKnob(second);
        group->addKnob(inner);
        DockablePanel* panel = shownUserParameters(effect);
        ASSERT_NE(panel, nullptr);

        ManageUserParamsDialog dialog(panel, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "User Parameters for " + effect->getScriptName());
        QTreeWidget* tree = dialog.tree();
        // The plug-in's pages come as childless rows; the user page holds its parameters.
        QTreeWidgetItem* pageItem = dialog.itemOf(page);
        ASSERT_NE(pageItem, nullptr);
        ASSERT_EQ(pageItem->childCount(), 3);
        EXPECT_EQ(pageItem->child(1)->text(0), "first");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            if (top != pageItem) {
                EXPECT_EQ(top->childCount(), 0) << top->text(0).toStdString();
            }
        }
        // A plug-in page can be neither edited nor deleted; a group can be deleted, not edited.
        tree->setCurrentItem(tree->topLevelItem(0) == pageItem ? tree->topLevelItem(1) : tree->topLevelItem(0));
        EXPECT_FALSE(dialog.button("Edit...")->isEnabled());
        EXPECT_FALSE(dialog.button("Delete")->isEnabled());
        tree->setCurrentItem(dialog.itemOf(group));
        EXPECT_FALSE(dialog.button("Edit...")->isEnabled());
        EXPECT_TRUE(dialog.button("Delete")->isEnabled());

        // Up moves the parameter one place, in the tree and in the holder; Up on the first does nothing.
        tree->setCurrentItem(dialog.itemOf(second));
        QTest::mouseClick(dialog.button("Up"), Qt::LeftButton);
        ASSERT_NE(dialog.itemOf(second), nullptr);
        EXPECT_EQ(pageItem->indexOfChild(dialog.itemOf(second)), 1);
        EXPECT_TRUE(dialog.itemOf(second)->isSelected());
        const KnobsVec children = page->getChildren();
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[1], second);
        tree->setCurrentItem(dialog.itemOf(group));
        QTest::mouseClick(dialog.button("Up"), Qt::LeftButton);
        EXPECT_EQ(pageItem->indexOfChild(dialog.itemOf(group)), 0);
        EXPECT_TRUE(dialog.itemOf(group)->isExpanded()) << "a group made again shows what it holds";
        tree->setCurrentItem(dialog.itemOf(first));
        QTest::mouseClick(dialog.button("Down"), Qt::LeftButton);
        EXPECT_EQ(pageItem->indexOfChild(dialog.itemOf(first)), 2);
        EXPECT_EQ(dialog.itemOf(inner)->parent(), dialog.itemOf(group)) << "a group moves with its contents";
        app.save(dialog.grab().toImage(), "manage_user_params");

        // Double-click edits: a renamed parameter keeps its place and stays selected; a group is not edited.
        int edits = 0;
        modals.handle = [&](QWidget* shown) {
            auto* edit = qobject_cast<AddKnobDialog*>(shown);
            if (!edit) return false;
            ++edits;
            auto* name = qobject_cast<QLineEdit*>(edit->fieldOf("Script name:"));
            if (!name) return false;
            name->setText("renamed");
            edit->onOkClicked();
            return true;
        };
        const auto doubleClick = [&](QTreeWidgetItem* item) {
            const QPoint at = tree->visualItemRect(item).center();
            // As the pointer does: a press and release, then the double-click.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };
        doubleClick(dialog.itemOf(group));
        app.settle();
        EXPECT_EQ(edits, 0);
        const int secondIndex = pageItem->indexOfChild(dialog.itemOf(second));
        doubleClick(dialog.itemOf(second));
        ASSERT_TRUE(app.waitFor([&] { return edits == 1; }, 3000));
        modals.handle = {};
        EXPECT_EQ(second->getName(), "renamed");
        QTreeWidgetItem* renamed = dialog.itemOf(second);
        ASSERT_NE(renamed, nullptr);
        EXPECT_EQ(renamed->text(0), "renamed");
        EXPECT_EQ(pageItem->indexOfChild(renamed), secondIndex);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{renamed});

        // A page given a new label is saved with the project as a parameter is: either edit leaves changes to save.
        const ProjectPtr project = instance->getProject();
        const QString folder = QString::fromStdString(app.home().file(""));
        ASSERT_TRUE(project->saveProject(folder, "user.oxp"));
        ASSERT_TRUE(project->isSaveUpToDate());
        modals.handle = [&](QWidget* shown) {
            auto* edit = qobject_cast<AddKnobDialog*>(shown);
            auto* label = edit ? qobject_cast<QLineEdit*>(edit->fieldOf("Label:")) : nullptr;
            if (!label) return false;
            ++edits;
            label->setText("Settings");
            edit->onOkClicked();
            return true;
        };
        // The double-click on the group folded it, as a double-click on any row does.
        dialog.itemOf(group)->setExpanded(true);
        doubleClick(pageItem);
        ASSERT_TRUE(app.waitFor([&] { return edits == 2; }, 3000));
        modals.handle = {};
        EXPECT_EQ(page->getLabel(), "Settings");
        EXPECT_FALSE(project->isSaveUpToDate()) << "a page's new label";
        pageItem = dialog.itemOf(page);
        ASSERT_NE(pageItem, nullptr);
        // The rows that an edited page takes along stay unfolded, or folded, as they were.
        ASSERT_NE(dialog.itemOf(group), nullptr);
        EXPECT_TRUE(dialog.itemOf(group)->isExpanded());
        EXPECT_FALSE(tree->visualItemRect(dialog.itemOf(inner)).isEmpty()) << "the group's parameter shows";

        // A page moved up goes one row higher with what it holds, and becomes the panel's current page.
        const int pageRow = tree->indexOfTopLevelItem(pageItem);
        ASSERT_GT(pageRow, 0);
        dialog.itemOf(group)->setExpanded(false);
        tree->setCurrentItem(pageItem);
        QTest::mouseClick(dialog.button("Up"), Qt::LeftButton);
        pageItem = dialog.itemOf(page);
        ASSERT_NE(pageItem, nullptr);
        EXPECT_EQ(tree->indexOfTopLevelItem(pageItem), pageRow - 1);
        EXPECT_EQ(pageItem->childCount(), 3);
        EXPECT_TRUE(pageItem->isSelected());
        EXPECT_EQ(KnobGuiContainerHelper::pageKnobOf(panel->getCurrentPage()), page);
        EXPECT_FALSE(dialog.itemOf(group)->isExpanded()) << "a group folded by the user stays folded";

        // Deleting a group, once confirmed, takes it and what it holds out of the node and of the tree.
        tree->setCurrentItem(dialog.itemOf(group));
        modals.answer = "No";
        QTest::keyClick(tree, Qt::Key_Delete);
        EXPECT_NE(effect->getKnobByName("box"), nullptr);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("Removing box cannot be undone"));
        modals.answer = "Yes";
        QTest::mouseClick(dialog.button("Delete"), Qt::LeftButton);
        EXPECT_EQ(effect->getKnobByName("box"), nullptr);
        EXPECT_EQ(effect->getKnobByName("inner"), nullptr);
        EXPECT_EQ(dialog.itemOf(group), nullptr);
        EXPECT_EQ(dialog.itemOf(inner), nullptr);
        ASSERT_EQ(pageItem->childCount(), 2);
        tree->setCurrentItem(dialog.itemOf(first));
        QTest::mouseClick(dialog.button("Up"), Qt::LeftButton);
        EXPECT_EQ(pageItem->indexOfChild(dialog.itemOf(first)), 0);
        // With nothing selected, Delete does nothing.
        tree->clearSelection();
        EXPECT_FALSE(dialog.button("Delete")->isEnabled());
        modals.texts.clear();
        QTest::keyClick(tree, Qt::Key_Delete);
        app.settle();
        EXPECT_TRUE(modals.texts.isEmpty());
    });
}

// A parameter that a script removes while a dialog of the manager is open is gone: its row leaves the list, whether
// the dialog is about it (the edit tells so, the removal question is answered either way) or about another row, or
// adds or picks a parameter.
TEST(ManageUserParams, AParameterRemovedWhileADialogIsOpenLeavesTheList) {
    const struct {
        const char* button;
        const char* selected;
        const char* answer;
        const char* told;
    } cases[] = {{"Edit...", "gone", "", "no longer exists"}, {"Delete", "gone", "No", "cannot be undone"},
                 {"Delete", "gone", "Yes", ""},
                 {"Delete", "kept", "No", "Removing kept"},
                 {"Add...", "kept", "", ""},
                 {"Pick...", "kept", "", ""}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.button) + " " + c.selected + " " + c.answer;
        ModalAnswers modals;
        runInWindow(modals, [&](GuiApp&, const GuiAppInstancePtr& instance) {
            KnobPagePtr page;
            const EffectInstancePtr effect = gradeWithUserPage(instance, &page);
            ASSERT_NE(effect, nullptr) << name;
            const auto kept = effect->createDoubleKnob("kept", "Kept", 1);
            const auto gone = effect->createDoubleKnob("gone", "Gone", 1);
            page->addKnob(kept);
            page->addKnob(gone);
            DockablePanel* panel = shownUserParameters(effect);
            ASSERT_NE(panel, nullptr) << name;
            ManageUserParamsDialog dialog(panel, nullptr);
            dialog.show();
            bool waited = false;
            modals.handle = [&](QWidget* shown) {
                if (waited) return false;
                waited = true;
                effect->deleteKnob(gone.get(), true);
                // What the removal queued runs while the dialog still waits.
                GuiApp::settle();
                auto* edit = qobject_cast<AddKnobDialog*>(shown);
                if (edit && std::string(c.button) == "Edit...") {
                    edit->onOkClicked();
                    return true;
                }
                return false;
            };
            modals.answer = c.answer;
            dialog.tree()->setCurrentItem(dialog.itemOf(std::string(c.selected) == "gone" ? gone : kept));
            QTest::mouseClick(dialog.button(c.button), Qt::LeftButton);
            modals.handle = {};
            ASSERT_TRUE(waited) << name;
            EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr(c.told)) << name;
            EXPECT_EQ(dialog.itemOf(gone), nullptr) << name;
            ASSERT_NE(dialog.itemOf(page), nullptr) << name;
            EXPECT_EQ(dialog.itemOf(page)->childCount(), 1) << name;
            EXPECT_NE(dialog.itemOf(kept), nullptr) << name;
            EXPECT_EQ(effect->getKnobByName("kept"), kept) << name;
        });
    }
}

// A parameter that a script removes while the manager is open and waits for the user leaves the list at once, selected
// or not: no row offers to edit, move or delete what is gone.
TEST(ManageUserParams, AParameterRemovedWhileTheManagerWaitsLeavesTheListAtOnce) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp& app, const GuiAppInstancePtr& instance) {
        KnobPagePtr page;
        const EffectInstancePtr effect = gradeWithUserPage(instance, &page);
        ASSERT_NE(effect, nullptr);
        const auto kept = effect->createDoubleKnob("kept", "Kept", 1);
        const auto gone = effect->createDoubleKnob("gone", "Gone", 1);
        const auto selected = effect->createDoubleKnob("selected", "Selected", 1);
        for (const auto& knob : {kept, gone, selected}) page->addKnob(knob);
        DockablePanel* panel = shownUserParameters(effect);
        ASSERT_NE(panel, nullptr);
        ManageUserParamsDialog dialog(panel, nullptr);
        dialog.show();
        dialog.tree()->setCurrentItem(dialog.itemOf(selected));
        effect->deleteKnob(gone.get(), true);
        effect->deleteKnob(selected.get(), true);
        EXPECT_TRUE(app.waitFor([&] { return !dialog.itemOf(gone) && !dialog.itemOf(selected); }));
        ASSERT_NE(dialog.itemOf(page), nullptr);
        EXPECT_EQ(dialog.itemOf(page)->childCount(), 1);
        EXPECT_NE(dialog.itemOf(kept), nullptr);
        for (QTreeWidgetItem* row : dialog.tree()->selectedItems()) {
            EXPECT_TRUE(row == dialog.itemOf(kept) || row == dialog.itemOf(page)) << row->text(0).toStdString();
        }
        EXPECT_TRUE(modals.texts.isEmpty()) << modals.texts.toStdString();
    });
}

TEST(ManageUserParams, AddWarnsWithoutAUserPageAndPickMakesAnAliasOfAnotherNodesParameter) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp& app, const GuiAppInstancePtr& instance) {
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Grade1");
        const NodePtr other = createNode(instance, "kelvo.openfx.GradePlugin", "Other");
        ASSERT_TRUE(node && other);
        DockablePanel* panel = panelOf(node);
        ASSERT_NE(panel, nullptr);

        // The panel's settings menu opens the manager on the node.
        auto* nodePanel = qobject_cast<NodeSettingsPanel*>(panel);
        ASSERT_NE(nodePanel, nullptr);
        QTimer menus;
        chooseManagerInMenus(menus);
        QString opened;
        modals.handle = [&](QWidget* shown) {
            auto* manager = qobject_cast<ManageUserParamsDialog*>(shown);
            if (!manager) return false;
            opened = manager->windowTitle();
            manager->button("Close")->click();
            return true;
        };
        QTest::mouseClick(nodePanel->getSettingsButton(), Qt::LeftButton);
        app.waitFor([&] { return !opened.isEmpty(); }, 3000);
        menus.stop();
        modals.handle = {};
        EXPECT_EQ(opened.toStdString(), "User Parameters for " + node->getScriptName());

        ManageUserParamsDialog dialog(panel, nullptr);
        dialog.show();
        QTreeWidget* tree = dialog.tree();
        const int pagesBefore = tree->topLevelItemCount();

        // No user page: a warning, then the page's own dialog, which cancelled adds nothing.
        QTest::mouseClick(dialog.button("Add..."), Qt::LeftButton);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("does not have a user page yet"));
        EXPECT_EQ(tree->topLevelItemCount(), pagesBefore);
        EXPECT_EQ(node->getEffectInstance()->getUserPageKnob(), nullptr);

        // Pick: the other node's first offered parameter, as an alias, on the user page made for it.
        const KnobPagePtr page = node->getEffectInstance()->createPageKnob("mine", "Mine");
        dialog.close();
        ManageUserParamsDialog fresh(panel, nullptr);
        fresh.show();
        QString picked;
        const int rowsBefore = fresh.itemOf(page)->childCount();
        pickWith(modals, fresh, [&](PickKnobDialog* pick) {
            chooseNode(*pick, "Other");
            picked = pick->paramCombo()->getCurrentIndexText();
            pick->accept();
        });
        ASSERT_FALSE(picked.isEmpty());
        ASSERT_EQ(fresh.itemOf(page)->childCount(), rowsBefore + 1);
        const KnobIPtr source = other->getKnobByName(picked.toStdString());
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->getAliasMaster(), nullptr) << "the picked parameter follows its new alias";
        const KnobIPtr alias = source->getAliasMaster();
        EXPECT_EQ(alias->getHolder(), node->getEffectInstance().get());
        QTreeWidgetItem* row = fresh.itemOf(alias);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(0).toStdString(), alias->getName() + " (alias of " + other->getScriptName() + "." +
                                                  source->getName() + ")");
        // The tree grows to show the long row whole.
        QApplication::processEvents();
        QAbstractItemView* rows = fresh.tree();
        EXPECT_GE(fresh.tree()->columnWidth(0), rows->sizeHintForColumn(0)) << row->text(0).toStdString();
        app.save(fresh.grab().toImage(), "manage_user_params_pick");

        // Not an alias, inside a group of the page: the source reads its new copy by an expression, and the copy's
        // row is under the group's.
        const KnobGroupPtr box = node->getEffectInstance()->createGroupKnob("box", "Box");
        page->addKnob(box);
        ManageUserParamsDialog grouped(panel, nullptr);
        grouped.show();
        QString linked;
        pickWith(modals, grouped, [&](PickKnobDialog* pick) {
            chooseNode(*pick, "Other");
            const int index = pick->paramCombo()->itemIndex(picked) == 0 ? 1 : 0;
            pick->paramCombo()->setCurrentIndex(index);
            linked = pick->paramCombo()->getCurrentIndexText();
            pick->aliasCheckBox()->setChecked(false);
            pick->groupCombo()->setCurrentIndex(pick->groupCombo()->itemIndex("box"));
            pick->accept();
        });
        ASSERT_FALSE(linked.isEmpty());
        ASSERT_EQ(grouped.itemOf(box)->childCount(), 1);
        const KnobIPtr copy = box->getChildren().front();
        EXPECT_EQ(grouped.itemOf(copy), grouped.itemOf(box)->child(0));
        EXPECT_EQ(copy->getAliasMaster(), nullptr);
        EXPECT_THAT(other->getKnobByName(linked.toStdString())->getExpression(0), testing::HasSubstr(copy->getName()));
    });
}

/// The manager, opened from either menu of the panel, and the page dialog that its Add... opens wait while a script
/// destroys the node with its panel, the manager's and the menu's parent: they go with the panel, and the panel's
/// menu and action return without touching them again.
TEST(ManageUserParams, GoesWithAPanelDestroyedWhileItOrItsPageDialogWaits) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp& app, const GuiAppInstancePtr& instance) {
        QTimer menus;
        chooseManagerInMenus(menus);
        for (const auto& [inPageDialog, fromSettingsButton] :
             std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {false, false}, {true, false}}) {
            const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Doomed");
            ASSERT_TRUE(node);
            const QPointer<DockablePanel> panel = panelOf(node);
            ASSERT_FALSE(panel.isNull());
            bool managerShown = false, destroyed = false;
            modals.handle = [&](QWidget* shown) {
                if (destroyed) return false;
                auto* manager = qobject_cast<ManageUserParamsDialog*>(shown);
                if (manager && inPageDialog) {
                    // Without a user page, Add... warns (answered by Escape), then asks for the page.
                    if (!managerShown) QTimer::singleShot(0, manager->button("Add..."), &QAbstractButton::click);
                    managerShown = true;
                    return true;
                }
                managerShown = managerShown || manager;
                const bool pageDialog = qobject_cast<AddKnobDialog*>(shown) != nullptr;
                if (!(manager && !inPageDialog) && !pageDialog) return false;
                destroyed = true;
                node->destroyNode(true, false);
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return true;
            };
            auto* nodePanel = qobject_cast<NodeSettingsPanel*>(panel.data());
            ASSERT_NE(nodePanel, nullptr);
            QWidget* settings = nodePanel->getSettingsButton();
            QTimer::singleShot(0, panel.data(), [panel, settings, fromSettingsButton] {
                if (fromSettingsButton) {
                    QTest::mouseClick(settings, Qt::LeftButton);
                } else if (panel) {
                    panel->onRightClickMenuRequested(QPoint(10, 10));
                }
            });
            app.waitFor([&] { return panel.isNull(); }, 3000);
            app.settle();
            modals.handle = {};
            EXPECT_TRUE(managerShown) << inPageDialog << fromSettingsButton;
            EXPECT_TRUE(destroyed) << inPageDialog << fromSettingsButton;
            EXPECT_TRUE(panel.isNull()) << inPageDialog << fromSettingsButton;
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << inPageDialog << fromSettingsButton;
        }
    });
}

/// The warning that a node has no user page waits while a script destroys the node: Add then asks for no page.
TEST(ManageUserParams, AddAsksNothingMoreOfANodeDestroyedWhileItsWarningWaits) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp& app, const GuiAppInstancePtr& instance) {
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Doomed");
        ASSERT_TRUE(node);
        const QPointer<DockablePanel> panel = panelOf(node);
        ASSERT_FALSE(panel.isNull());
        // As the panel opens it: the dialog is the panel's child and goes with it.
        const QPointer<ManageUserParamsDialog> dialog = new ManageUserParamsDialog(panel, panel);
        bool warned = false, askedForPage = false;
        modals.handle = [&](QWidget* shown) {
            if (qobject_cast<AddKnobDialog*>(shown)) askedForPage = true;
            if (warned || !modals.texts.contains("does not have a user page")) return false;
            warned = true;
            node->destroyNode(true, false);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return false;
        };
        QTimer::singleShot(0, dialog->button("Add..."), &QAbstractButton::click);
        dialog->exec();
        app.waitFor([&] { return dialog.isNull(); }, 3000);
        app.settle();
        modals.handle = {};
        EXPECT_TRUE(warned);
        EXPECT_TRUE(panel.isNull());
        EXPECT_TRUE(dialog.isNull());
        EXPECT_FALSE(askedForPage);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    });
}

/// A node to manage, with a user page, its open panel, and a node to pick from, labelled "Dest" and "Source" with
/// `suffix`; no panel when one is missing.
struct PickScene {
    NodePtr dest, source;
    KnobPagePtr page;
    DockablePanel* panel = nullptr;
};

PickScene pickScene(const GuiAppInstancePtr& instance, const std::string& suffix) {
    PickScene scene;
    scene.dest = createNode(instance, "kelvo.openfx.GradePlugin", "Dest" + suffix);
    scene.source = createNode(instance, "kelvo.openfx.GradePlugin", "Source" + suffix);
    if (!scene.dest || !scene.source) return scene;
    scene.page = scene.dest->getEffectInstance()->createPageKnob("mine", "Mine");
    scene.panel = panelOf(scene.dest);
    return scene;
}

/// The pick dialog waits while a script deletes the node that it picks from, or the node that the manager is for:
/// its OK then makes no parameter, neither on a deleted node nor from the parameter of one.
TEST(ManageUserParams, PickMakesNothingForANodeDeletedWhileTheDialogWaits) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp&, const GuiAppInstancePtr& instance) {
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        for (const bool deleteSource : {true, false}) {
            const PickScene scene = pickScene(instance, "");
            ASSERT_TRUE(scene.panel);
            const NodePtr &dest = scene.dest, &source = scene.source;
            const KnobPagePtr& page = scene.page;
            ManageUserParamsDialog manager(scene.panel, nullptr);
            manager.show();
            QString picked;
            pickWith(modals, manager, [&](PickKnobDialog* pick) {
                chooseNode(*pick, QString::fromStdString(source->getLabel()));
                picked = pick->paramCombo()->getCurrentIndexText();
                const QPointer<PickKnobDialog> watched = pick;
                const NodePtr doomed = deleteSource ? source : dest;
                graph->setSelection({std::dynamic_pointer_cast<NodeGui>(doomed->getNodeGui())});
                graph->deleteSelection();
                if (watched) watched->accept();
            });
            ASSERT_FALSE(picked.isEmpty()) << deleteSource;
            ASSERT_FALSE((deleteSource ? source : dest)->isActivated()) << deleteSource;
            EXPECT_TRUE(page->getChildren().empty()) << deleteSource;
            EXPECT_FALSE(source->getKnobByName(picked.toStdString())->getAliasMaster()) << deleteSource;
            manager.close();
        }
    });
}

/// A pick linked by expressions to a parameter that has an expression of its own asks first whether to replace it;
/// while that question waits a script deletes either node or removes the page chosen: its OK then makes no
/// parameter either. With all of them left, OK makes the linked copy.
TEST(ManageUserParams, PickMakesNothingForANodeDeletedWhileItsExpressionQuestionWaits) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp&, const GuiAppInstancePtr& instance) {
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        enum { kSource, kDest, kPage, kNone };
        for (const int doomed : {kSource, kDest, kPage, kNone}) {
            const bool deleteSource = doomed == kSource;
            // A label of its own each round: the nodes of the rounds before stay, and share no label with these.
            const PickScene scene = pickScene(instance, std::to_string(doomed));
            ASSERT_TRUE(scene.panel);
            const NodePtr &dest = scene.dest, &source = scene.source;
            const KnobPagePtr& page = scene.page;
            ManageUserParamsDialog manager(scene.panel, nullptr);
            manager.show();
            KnobIPtr picked;
            bool asked = false;
            std::size_t knobsLeft = 0;
            modals.answer = "OK";
            pickWith(modals, manager, [&](PickKnobDialog* pick) {
                chooseNode(*pick, QString::fromStdString(source->getLabel()));
                const QStringList offered = comboItems(pick->paramCombo());
                for (const QString& name : offered) {
                    const KnobIPtr knob = source->getKnobByName(name.toStdString());
                    if (!picked && std::dynamic_pointer_cast<Knob<double>>(knob)) picked = knob;
                }
                if (!picked) return pick->reject();
                picked->setExpression(0, "0.5", false, true);
                pick->paramCombo()->setCurrentIndex(offered.indexOf(QString::fromStdString(picked->getName())));
                pick->aliasCheckBox()->setChecked(false);
                modals.handle = [&](QWidget*) {
                    if (asked || !modals.texts.contains("wipe the current expression")) return false;
                    asked = true;
                    if (doomed == kNone) return false;
                    if (doomed == kPage) {
                        dest->getEffectInstance()->deleteKnob(page.get(), true);
                        knobsLeft = dest->getKnobs().size();
                        return false;
                    }
                    graph->setSelection({std::dynamic_pointer_cast<NodeGui>((deleteSource ? source : dest)->getNodeGui())});
                    graph->deleteSelection();
                    return false;
                };
                pick->accept();
            });
            modals.handle = {};
            ASSERT_NE(picked, nullptr) << doomed;
            ASSERT_TRUE(asked) << doomed;
            if (doomed == kNone) {
                ASSERT_EQ(page->getChildren().size(), 1u);
                EXPECT_THAT(picked->getExpression(0), testing::HasSubstr(page->getChildren().front()->getName()));
                manager.close();
                continue;
            }
            if (doomed == kPage) {
                EXPECT_EQ(dest->getKnobs().size(), knobsLeft);
                EXPECT_EQ(picked->getExpression(0), "0.5");
                manager.close();
                continue;
            }
            ASSERT_FALSE((deleteSource ? source : dest)->isActivated()) << doomed;
            EXPECT_TRUE(page->getChildren().empty()) << doomed;
            EXPECT_EQ(picked->getExpression(0), "0.5") << doomed;
            manager.close();
        }
        modals.answer.clear();
    });
}

/// The page or group chosen in the pick dialog is removed by a script while the dialog waits: its OK then makes no
/// parameter that would belong to the node and show on no page, and the picked parameter follows nothing.
TEST(ManageUserParams, PickMakesNothingOnAPageOrGroupRemovedWhileTheDialogWaits) {
    ModalAnswers modals;
    runInWindow(modals, [&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr dest = createNode(instance, "kelvo.openfx.GradePlugin", "Dest");
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        ASSERT_TRUE(dest && source);
        const EffectInstancePtr effect = dest->getEffectInstance();
        effect->createPageKnob("kept", "Kept");
        DockablePanel* panel = panelOf(dest);
        ASSERT_NE(panel, nullptr);
        const struct {
            bool removeGroup, alias;
        } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
        int round = 0;
        for (const auto& c : cases) {
            const std::string suffix = std::to_string(round++);
            const KnobPagePtr page = effect->createPageKnob("chosen" + suffix, "Chosen");
            const KnobGroupPtr group = effect->createGroupKnob("box" + suffix, "Box");
            page->addKnob(group);
            ManageUserParamsDialog manager(panel, nullptr);
            manager.show();
            QString picked;
            std::size_t knobsLeft = 0;
            pickWith(modals, manager, [&](PickKnobDialog* pick) {
                chooseNode(*pick, "Source");
                picked = pick->paramCombo()->getCurrentIndexText();
                pick->aliasCheckBox()->setChecked(c.alias);
                pick->pageCombo()->setCurrentIndex(pick->pageCombo()->itemIndex(QString::fromStdString(page->getName())));
                if (c.removeGroup) {
                    pick->groupCombo()->setCurrentIndex(pick->groupCombo()->itemIndex(QString::fromStdString(group->getName())));
                    effect->deleteKnob(group.get(), true);
                } else {
                    effect->deleteKnob(page.get(), true);
                }
                knobsLeft = effect->getKnobs().size();
                pick->accept();
            });
            const std::string what = std::string(c.removeGroup ? "group" : "page") + (c.alias ? " alias" : " link");
            ASSERT_FALSE(picked.isEmpty()) << what;
            EXPECT_EQ(effect->getKnobs().size(), knobsLeft) << what;
            const KnobIPtr knob = source->getKnobByName(picked.toStdString());
            ASSERT_NE(knob, nullptr) << what;
            EXPECT_FALSE(knob->getAliasMaster()) << what;
            EXPECT_TRUE(knob->getExpression(0).empty()) << what;
            manager.close();
        }
    });
}

/// The row of a parameter that another follows as its alias names that follower, also when a parameter that reads
/// it by a link comes before the follower in the order the program keeps its readers in.
TEST(ManageUserParams, ARowNamesTheAliasOfItsParameterAmongTheParametersThatReadIt) {
    runInWindow([&](GuiApp&, const GuiAppInstancePtr& instance) {
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin", "Grade1");
        const NodePtr other = createNode(instance, "kelvo.openfx.GradePlugin", "Other");
        ASSERT_TRUE(node && other);
        const EffectInstancePtr effect = node->getEffectInstance();
        const KnobPagePtr page = effect->createPageKnob("mine", "Mine");
        const KnobDoublePtr master = effect->createDoubleKnob("amount", "Amount", 1, true);
        page->addKnob(master);
        const EffectInstancePtr otherEffect = other->getEffectInstance();
        const KnobPagePtr otherPage = otherEffect->createPageKnob("theirs", "Theirs");
        KnobDoublePtr follower = otherEffect->createDoubleKnob("first", "First", 1, true);
        KnobDoublePtr reader = otherEffect->createDoubleKnob("second", "Second", 1, true);
        otherPage->addKnob(follower);
        otherPage->addKnob(reader);
        // The readers are kept in the order of the parameters' places in memory: the follower is the one of the two
        // that comes last there.
        if (std::owner_less<>()(follower, reader)) std::swap(follower, reader);
        ASSERT_TRUE(follower->setKnobAsAliasOfThis(master, true));
        ASSERT_EQ(follower->getAliasMaster(), master);
        const std::string expected = "amount (alias of " + other->getScriptName() + "." + follower->getName() + ")";
        EXPECT_EQ(userParamItemText(master).toStdString(), expected) << "the alias alone";

        ASSERT_TRUE(reader->slaveTo(0, master, 0));
        KnobI::ListenerDimsMap listeners;
        master->getListeners(listeners);
        ASSERT_EQ(listeners.size(), 2u);
        ASSERT_EQ(listeners.begin()->first.lock(), reader);
        EXPECT_EQ(userParamItemText(master).toStdString(), expected);
        ManageUserParamsDialog dialog(panelOf(node), nullptr);
        ASSERT_NE(dialog.itemOf(master), nullptr);
        EXPECT_EQ(dialog.itemOf(master)->text(0).toStdString(), expected);
    });
}

TEST(PickKnob, OffersTheSourcesParametersAndTheDestinationsUserPagesAndGroups) {
    runInWindow([&](GuiApp& app, const GuiAppInstancePtr& instance) {
        const NodePtr dest = createNode(instance, "kelvo.openfx.GradePlugin", "Dest");
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin", "Source");
        ASSERT_TRUE(dest && source);
        const EffectInstancePtr sourceEffect = source->getEffectInstance();
        const KnobPagePtr extra = sourceEffect->createPageKnob("extra", "Extra");
        const auto curve = sourceEffect->createParametricKnob("curve", "Curve", 1);
        extra->addKnob(curve);
        // As the user-parameter dialog does once it has made a parameter.
        DockablePanel* sourcePanel = panelOf(source);
        ASSERT_NE(sourcePanel, nullptr);
        sourcePanel->recreateUserKnobs(true);
        DockablePanel* panel = panelOf(dest);
        ASSERT_NE(panel, nullptr);
        EXPECT_THROW(PickKnobDialog(nullptr, nullptr), std::logic_error);

        {
            // Without user pages there is nowhere to choose: the page is left as the caller had it.
            PickKnobDialog dialog(panel, nullptr);
            dialog.show();
            EXPECT_FALSE(dialog.pageCombo()->isVisible());
            EXPECT_FALSE(dialog.groupCombo()->isVisible());
            chooseNode(dialog, "Source");
            const QStringList offered = comboItems(dialog.paramCombo());
            for (const KnobIPtr& knob : source->getKnobs()) {
                const bool container = std::dynamic_pointer_cast<KnobPage>(knob) || std::dynamic_pointer_cast<KnobGroup>(knob);
                const bool expected =
                    !container && !knob->getIsSecret() && knob->getIsPersistent() && !knob->getName().empty();
                EXPECT_EQ(offered.contains(QString::fromStdString(knob->getName())), expected) << knob->getName();
            }
            const KnobPagePtr untouched = extra;
            KnobPagePtr page = untouched;
            KnobGroupPtr group;
            bool alias = false;
            const KnobGuiPtr chosen = dialog.getSelectedKnob(&alias, &page, &group);
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(QString::fromStdString(chosen->getKnob()->getName()), offered.value(0));
            EXPECT_TRUE(alias);
            EXPECT_EQ(page, untouched);
            EXPECT_EQ(group, nullptr);
        }

        const EffectInstancePtr destEffect = dest->getEffectInstance();
        const KnobPagePtr pageA = destEffect->createPageKnob("pageA", "A");
        const KnobPagePtr pageB = destEffect->createPageKnob("pageB", "B");
        const KnobGroupPtr groupA = destEffect->createGroupKnob("groupA", "Group A");
        const KnobGroupPtr groupB = destEffect->createGroupKnob("groupB", "Group B");
        pageA->addKnob(groupA);
        pageB->addKnob(groupB);
        PickKnobDialog dialog(panel, nullptr);
        dialog.show();
        EXPECT_EQ(comboItems(dialog.pageCombo()), (QStringList{"pageA", "pageB"}));
        EXPECT_EQ(comboItems(dialog.groupCombo()), (QStringList{"-", "groupA"}));
        dialog.pageCombo()->setCurrentIndex(1);
        EXPECT_EQ(comboItems(dialog.groupCombo()), (QStringList{"-", "groupB"}));
        KnobPagePtr page;
        KnobGroupPtr group;
        bool alias = false;
        dialog.getSelectedKnob(&alias, &page, &group);
        EXPECT_EQ(page, pageB);
        EXPECT_EQ(group, nullptr) << "\"-\" is no group";
        dialog.groupCombo()->setCurrentIndex(1);
        dialog.getSelectedKnob(&alias, &page, &group);
        EXPECT_EQ(group, groupB);

        // A parametric parameter is always picked as an alias; another one lets the user choose again.
        chooseNode(dialog, "Source");
        dialog.aliasCheckBox()->setChecked(false);
        const QStringList offered = comboItems(dialog.paramCombo());
        ASSERT_TRUE(offered.contains("curve"));
        dialog.paramCombo()->setCurrentIndex(offered.indexOf("curve"));
        const KnobGuiPtr curveGui = dialog.getSelectedKnob(&alias, &page, &group);
        ASSERT_NE(curveGui, nullptr);
        EXPECT_EQ(curveGui->getKnob(), curve);
        EXPECT_TRUE(dialog.aliasCheckBox()->isChecked());
        EXPECT_FALSE(dialog.aliasCheckBox()->isEnabled());
        dialog.paramCombo()->setCurrentIndex(offered.indexOf("curve") == 0 ? 1 : 0);
        EXPECT_TRUE(dialog.aliasCheckBox()->isEnabled());
        EXPECT_TRUE(dialog.aliasCheckBox()->isChecked());
        app.save(dialog.grab().toImage(), "pick_knob");
    });
}

}  // namespace
}  // namespace Ombrix::Test
