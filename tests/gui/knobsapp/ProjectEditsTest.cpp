#include <gmock/gmock.h>

#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>
#include <tuple>

#include "engine/app/cli/CLArgs.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/value/Knob.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/knobs/KnobGuiPath.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGui.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

int rowNamed(const KnobGuiTable& table, const QString& name) {
    const QList<QStringList> rows = table.shownRows();
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].value(0) == name) return r;
    }
    return -1;
}

/// Appends `rows` to the project's path variables; answers the table that they make.
KnobTable::Table addPathVariables(const KnobPathPtr& variables, const KnobTable::Table& rows) {
    KnobTable::Table table;
    variables->getTable(&table);
    table.insert(table.end(), rows.begin(), rows.end());
    variables->setTable(table);
    return table;
}

/// A writer made in the project with its file set to `path`; `file` is its file parameter.
void makeWriterOf(const GuiAppInstancePtr& instance, const std::string& path,
                  std::shared_ptr<Knob<std::string>>& file) {
    CreateNodeArgs args(kPluginIdWrite, std::static_pointer_cast<NodeCollection>(instance->getProject()));
    const NodePtr writer = instance->createNode(args);
    ASSERT_TRUE(writer);
    file = std::dynamic_pointer_cast<Knob<std::string>>(writer->getKnobByName("filename"));
    ASSERT_TRUE(file);
    file->setValue(path);
}

// The project's path variables in the real window: with "Auto fix relative file-paths" on, renaming a variable in
// its table rewrites the file paths that use it, and one undo gives them back with the old name.
TEST(ProjectPaths, RenamingAVariableRewritesTheFilePathsAndOneUndoGivesThemBack) {
    GuiApp program;
    program.settings["autoFixRelativePaths"] = true;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const ProjectPtr project = instance->getProject();
        const KnobPathPtr variables = project->getEnvVarKnob();
        ASSERT_TRUE(variables);
        addPathVariables(variables, {{"Shots", "/tmp"}});

        std::shared_ptr<Knob<std::string>> file, other;
        ASSERT_NO_FATAL_FAILURE(makeWriterOf(instance, "[Shots]/out.####.exr", file));
        ASSERT_NO_FATAL_FAILURE(makeWriterOf(instance, "[Shots]/other.####.exr", other));

        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(panel);
        const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
        ASSERT_TRUE(paths);
        const int row = rowNamed(*paths, "Shots");
        ASSERT_GE(row, 0);
        const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
        const int before = stack->index();

        paths->editCell(row, 0, "Plates");
        EXPECT_EQ(file->getValue(), "[Plates]/out.####.exr");
        EXPECT_EQ(other->getValue(), "[Plates]/other.####.exr");
        EXPECT_EQ(stack->index(), before + 1) << "the rename and its rewrites are one step";

        // A file path that the user set since, on the writer's own panel, is an edit of its own: undo and redo of the
        // rename leave it as the user set it.
        other->setValue("/elsewhere/other.####.exr");
        stack->undo();
        EXPECT_EQ(rowNamed(*paths, "Shots"), row);
        EXPECT_EQ(file->getValue(), "[Shots]/out.####.exr") << "the writer names the variable that exists again";
        EXPECT_EQ(other->getValue(), "/elsewhere/other.####.exr");
        stack->redo();
        EXPECT_EQ(file->getValue(), "[Plates]/out.####.exr");
        EXPECT_EQ(other->getValue(), "/elsewhere/other.####.exr");
        app.save(instance->getGui()->grab().toImage(), "project-paths");
    });
    EXPECT_EQ(status, 0);
}

// "Edit..." on a variable that picks the directory it has already rewrites no file path, and leaves nothing behind: a
// later edit of the table (removing another variable) does not rewrite the file paths of the first, although its value
// changed meanwhile. So too for an edit that goes nowhere, its variable removed by a script while the dialog waited.
TEST(ProjectPaths, AnEditThatChangesNothingLeavesNoRewriteForTheNextEdit) {
    for (const bool removedMeanwhile : {false, true}) {
        SCOPED_TRACE(removedMeanwhile ? "removed while the dialog waits" : "the same directory");
        const TempDir folder;
        folder.write("x/keep");
        folder.write("w/keep");
        const QString x = QString::fromStdString(folder.file("x"));
        GuiApp program;
        program.settings["autoFixRelativePaths"] = true;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            const ProjectPtr project = instance->getProject();
            const KnobPathPtr variables = project->getEnvVarKnob();
            const KnobTable::Table table = addPathVariables(variables, {{"Shots", x.toStdString()}, {"Other", "/tmp"}});
            std::shared_ptr<Knob<std::string>> file;
            ASSERT_NO_FATAL_FAILURE(makeWriterOf(instance, "[Shots]/out.exr", file));

            DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
            const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
            ASSERT_TRUE(paths);
            const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
            const int before = stack->index();
            KnobGuiPath::setDirectoryDialogForTests([&](const QString&, QString* chosen) {
                if (removedMeanwhile) {
                    KnobTable::Table without;
                    for (const KnobTable::Row& row : table)
                        if (row[0] != "Shots") without.push_back(row);
                    variables->setTable(without);
                    *chosen = QString::fromStdString(folder.file("w"));
                } else {
                    *chosen = x;
                }
                return true;
            });
            paths->selectRows({rowNamed(*paths, "Shots")});
            paths->onEditButtonClicked();
            KnobGuiPath::setDirectoryDialogForTests(nullptr);
            // The same directory is an edit all the same, one step; an edit whose variable went is none.
            EXPECT_EQ(stack->index(), before + (removedMeanwhile ? 0 : 1));
            EXPECT_EQ(file->getValue(), "[Shots]/out.exr");

            KnobTable::Table changed;
            variables->getTable(&changed);
            for (KnobTable::Row& row : changed) {
                if (row[0] == "Shots")
                    row[1] = folder.file("w");  // as a script sets it, with the paths left as they are
            }
            if (removedMeanwhile) changed.push_back({"Shots", x.toStdString()});  // and the script puts it back
            variables->setTable(changed);
            paths->selectRows({rowNamed(*paths, "Other")});
            paths->onRemoveButtonClicked();
            ASSERT_EQ(rowNamed(*paths, "Other"), -1);
            EXPECT_EQ(file->getValue(), "[Shots]/out.exr");
        });
        EXPECT_EQ(status, 0);
    }
}

// A view is no path variable: renaming or removing one in the views list leaves the file paths that begin with a
// variable of the same name as they are, whatever "Auto fix relative file-paths" says. The variable itself, renamed
// or removed, rewrites them while the preference is on, and undo gives them back.
TEST(ProjectPaths, RenamingOrRemovingAViewRewritesNoFilePath) {
    for (const bool autoFix : {true, false}) {
        SCOPED_TRACE(autoFix ? "auto fix on" : "auto fix off");
        GuiApp program;
        program.settings["autoFixRelativePaths"] = autoFix;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            const ProjectPtr project = instance->getProject();
            const KnobPathPtr variables = project->getEnvVarKnob();
            addPathVariables(variables, {{"left", "/tmp"}});
            const auto views = project->getKnobByNameAndType<KnobPath>("viewsList");
            ASSERT_TRUE(views);
            views->setTable({{"Main"}, {"left"}});
            std::shared_ptr<Knob<std::string>> file;
            ASSERT_NO_FATAL_FAILURE(makeWriterOf(instance, "[left]/out.####.exr", file));

            DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
            ASSERT_TRUE(panel);
            const auto list = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(views));
            ASSERT_TRUE(list);
            ASSERT_GE(rowNamed(*list, "left"), 0);
            list->editCell(rowNamed(*list, "left"), 0, "L");
            ASSERT_GE(rowNamed(*list, "L"), 0);
            EXPECT_EQ(file->getValue(), "[left]/out.####.exr") << "view renamed";
            list->selectRows({rowNamed(*list, "L")});
            list->onRemoveButtonClicked();
            ASSERT_EQ(rowNamed(*list, "L"), -1);
            EXPECT_EQ(file->getValue(), "[left]/out.####.exr") << "view removed";

            const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
            ASSERT_TRUE(paths);
            const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
            paths->editCell(rowNamed(*paths, "left"), 0, "L");
            ASSERT_GE(rowNamed(*paths, "L"), 0);
            EXPECT_EQ(file->getValue(), autoFix ? "[L]/out.####.exr" : "[left]/out.####.exr") << "variable renamed";
            paths->selectRows({rowNamed(*paths, "L")});
            paths->onRemoveButtonClicked();
            ASSERT_EQ(rowNamed(*paths, "L"), -1);
            EXPECT_EQ(file->getValue(), autoFix ? "/tmp/out.####.exr" : "[left]/out.####.exr") << "variable removed";
            stack->undo();
            EXPECT_EQ(file->getValue(), autoFix ? "[L]/out.####.exr" : "[left]/out.####.exr") << "removal undone";
            stack->undo();
            EXPECT_GE(rowNamed(*paths, "left"), 0);
            EXPECT_EQ(file->getValue(), "[left]/out.####.exr") << "rename undone";
        });
        EXPECT_EQ(status, 0);
    }
}

// Characters that the table's value escapes come back from the project file as they were typed in the table.
TEST(ProjectPaths, ATypedValueWithSpecialCharactersComesBackFromTheProjectFile) {
    const TempDir folder;
    const std::string typed = "/shots/a<b>&\"c'\td\xc3\xa9";
    GuiApp program;
    const int saved = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const KnobPathPtr variables = instance->getProject()->getEnvVarKnob();
        addPathVariables(variables, {{"Shots", "/tmp"}});
        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
        ASSERT_TRUE(paths);
        paths->editCell(rowNamed(*paths, "Shots"), 1, QString::fromStdString(typed));
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path() + "/"), "comp.oxp"));
    });
    ASSERT_EQ(saved, 0);

    GuiApp again;
    const int loaded = again.run({QString::fromStdString(folder.file("comp.oxp"))}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const KnobPathPtr variables = instance->getProject()->getEnvVarKnob();
        KnobTable::Table table;
        variables->getTable(&table);
        const auto row = std::find_if(table.begin(), table.end(), [](const auto& r) { return r[0] == "Shots"; });
        ASSERT_NE(row, table.end());
        EXPECT_EQ((*row)[1], typed);
        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->shownRows().value(rowNamed(*paths, "Shots")).value(1), QString::fromStdString(typed));
    });
    EXPECT_EQ(loaded, 0);
}

// A layer that the user made for a node's output comes back from the project file with its channels: the output
// choice names it, and the channel check boxes show its channel names.
TEST(ProjectPaths, AUserLayerOfANodesOutputComesBackFromTheProjectFileWithItsChannelNames) {
    const TempDir folder;
    const auto shown = [](const NodePtr& node) {
        std::vector<std::string> boxes;
        for (const char* name : {"OmbrixOfxParamProcessR", "OmbrixOfxParamProcessG", "OmbrixOfxParamProcessB",
                                 "OmbrixOfxParamProcessA"}) {
            const KnobIPtr box = node->getKnobByName(name);
            if (box && !box->getIsSecret()) boxes.push_back(box->getLabel());
        }
        return boxes;
    };
    const auto outputLayer = [](const NodePtr& node) {
        const auto choice = std::dynamic_pointer_cast<KnobChoice>(node->getKnobByName("channels"));
        return choice ? choice->getActiveEntry().id : std::string();
    };
    // The layer that the panel's rows have caught up with.
    const auto showsDepth = [&](const NodePtr& node) {
        return outputLayer(node) == "my_depth" && shown(node) == std::vector<std::string>{"Z"};
    };
    GuiApp program;
    const int saved = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs args(kPluginIdOfxConstant, instance->getProject());
        const NodePtr constant = instance->createNode(args);
        ASSERT_TRUE(constant);
        constant->setScriptName("Depth");
        ASSERT_TRUE(constant->addUserComponents(ImagePlaneDesc("my_depth", "my_depth", "", {"Z"})));
        GuiApp::waitFor([&] { return showsDepth(constant); });
        ASSERT_EQ(outputLayer(constant), "my_depth");
        ASSERT_THAT(shown(constant), testing::ElementsAre("Z"));
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path() + "/"), "comp.oxp"));
    });
    ASSERT_EQ(saved, 0);

    GuiApp again;
    const int loaded = again.run({QString::fromStdString(folder.file("comp.oxp"))}, [&](GuiApp& app) {
        const NodePtr constant = app.firstInstance()->getProject()->getNodeByName("Depth");
        ASSERT_TRUE(constant);
        GuiApp::waitFor([&] { return showsDepth(constant); });
        std::list<ImagePlaneDesc> planes;
        constant->getUserCreatedComponents(&planes);
        ASSERT_EQ(planes.size(), 1u);
        EXPECT_EQ(planes.front().getChannels(), std::vector<std::string>{"Z"});
        EXPECT_EQ(outputLayer(constant), "my_depth");
        EXPECT_THAT(shown(constant), testing::ElementsAre("Z"));
    });
    EXPECT_EQ(loaded, 0);
}

/// Drops the link drag the window recorded on `box` as a drag does: the field under the pointer is asked first, and
/// only a field that takes it gets the drop.
void dropLinkOn(QWidget* box, Qt::KeyboardModifiers keys) {
    QMimeData data;
    data.setData("KnobLink", QByteArray());
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(box, &enter);
    QDropEvent event(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(box, &event);
}

/// A Grade node of the window (in `group`, or at the top of the project), its panel open; the widget of its "gain".
KnobGuiPtr gainOfNewGrade(const GuiAppInstancePtr& instance, KnobIPtr* gain, NodeCollectionPtr group = nullptr) {
    if (!group) group = instance->getProject();
    CreateNodeArgs args(kPluginIdOfxGrade, group);
    const NodePtr node = instance->createNode(args);
    if (!node) return nullptr;
    *gain = node->getKnobByName("gain");
    const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
    if (!item || !*gain) return nullptr;
    item->setVisibleSettingsPanel(true);
    DockablePanel* panel = item->getSettingsPanel();
    return panel ? panel->getKnobGui(*gain) : nullptr;
}

// A parameter dragged in one window is no source for a drop in another: links stay inside a project.
TEST(ProjectLinks, AControlDropLinksOnlyParametersOfTheSameProject) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const auto second = std::dynamic_pointer_cast<GuiAppInstance>(app.manager().newAppInstance(CLArgs(), false));
        ASSERT_TRUE(second);
        KnobIPtr gainHere, gainThere, otherGainHere;
        const KnobGuiPtr here = gainOfNewGrade(first, &gainHere);
        const KnobGuiPtr there = gainOfNewGrade(second, &gainThere);
        ASSERT_TRUE(here && there);
        gainOfNewGrade(first, &otherGainHere);
        ASSERT_TRUE(otherGainHere);

        const auto drop = [](const KnobGuiPtr& target, const KnobIPtr& source) {
            SpinBox* box = nullptr;
            std::dynamic_pointer_cast<KnobGuiValue>(target)->getSpinBox(0, &box);
            // Recorded where a drag that starts in the source's window records it.
            std::dynamic_pointer_cast<GuiAppInstance>(source->getHolder()->getApp())->setKnobDnDData(nullptr, source, -1);
            dropLinkOn(box, Qt::ControlModifier);
        };
        drop(there, gainHere);
        EXPECT_FALSE(gainThere->isSlave(0)) << "the other window's parameter is left alone";
        drop(here, otherGainHere);
        EXPECT_TRUE(gainHere->isSlave(0)) << "within the project the drop links";
        for (const GuiAppInstancePtr& window : {first, second}) window->setKnobDnDData(nullptr, nullptr, -1);
    });
    EXPECT_EQ(status, 0);
}

// A Control and Shift drop sets an expression that reads the source from where the target is: a source in another
// group than the target's is named from the application, one in the target's own group from that group. Here the node
// at the top has the same name as the source in the group: named from its own place, it would read itself.
TEST(ProjectLinks, AnExpressionDropReadsTheSourceFromTheTargetsPlace) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs groupArgs(kPluginIdGroup, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr group = instance->createNode(groupArgs);
        ASSERT_TRUE(group);
        const auto inside = std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance());
        ASSERT_TRUE(inside);
        KnobIPtr source, sibling, outer;
        ASSERT_TRUE(gainOfNewGrade(instance, &source, inside));
        const KnobGuiPtr siblingGui = gainOfNewGrade(instance, &sibling, inside);
        const KnobGuiPtr outerGui = gainOfNewGrade(instance, &outer);
        ASSERT_TRUE(siblingGui && outerGui);
        std::dynamic_pointer_cast<Knob<double>>(source)->setValue(3., ViewSpec::all(), 0);
        for (const auto& [name, target, gui] : {std::tuple{"in the group", sibling, siblingGui},
                                                std::tuple{"at the top", outer, outerGui}}) {
            SCOPED_TRACE(name);
            SpinBox* box = nullptr;
            std::dynamic_pointer_cast<KnobGuiValue>(gui)->getSpinBox(0, &box);
            ASSERT_TRUE(box);
            instance->setKnobDnDData(nullptr, source, -1);
            dropLinkOn(box, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_FALSE(target->getExpression(0).empty());
            std::string error;
            EXPECT_TRUE(target->isExpressionValid(0, &error)) << target->getExpression(0) << ": " << error;
            EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<Knob<double>>(target)->getValue(0), 3.)
                << target->getExpression(0);
        }
    });
    EXPECT_EQ(status, 0);
}

// The expression a drop sets reads the source at the frame it is evaluated for: a curve drawn, a background render
// or another frame's render asks for frames the time line does not show.
TEST(ProjectLinks, AnExpressionDropOfAKeyedSourceFollowsItAtEveryFrame) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        KnobIPtr sourceKnob, targetKnob;
        ASSERT_TRUE(gainOfNewGrade(instance, &sourceKnob));
        const KnobGuiPtr targetGui = gainOfNewGrade(instance, &targetKnob);
        ASSERT_TRUE(targetGui);
        const auto source = std::dynamic_pointer_cast<Knob<double>>(sourceKnob);
        const auto target = std::dynamic_pointer_cast<Knob<double>>(targetKnob);
        source->setValueAtTime(2., 0.75, ViewSpec::all(), 0);
        source->setValueAtTime(4., 0.25, ViewSpec::all(), 0);
        SpinBox* box = nullptr;
        std::dynamic_pointer_cast<KnobGuiValue>(targetGui)->getSpinBox(0, &box);
        ASSERT_TRUE(box);
        instance->setKnobDnDData(nullptr, sourceKnob, -1);
        dropLinkOn(box, Qt::ControlModifier | Qt::ShiftModifier);
        instance->setKnobDnDData(nullptr, nullptr, -1);
        ASSERT_FALSE(target->getExpression(0).empty());

        for (const int shown : {4, 2, 1}) {
            SCOPED_TRACE("time line at " + std::to_string(shown));
            instance->getTimeLine()->seekFrame(shown, false, nullptr, eTimelineChangeReasonOtherSeek);
            EXPECT_DOUBLE_EQ(target->getValueAtTime(2., 0), 0.75) << target->getExpression(0);
            EXPECT_DOUBLE_EQ(target->getValueAtTime(4., 0), 0.25);
            EXPECT_DOUBLE_EQ(target->getValueAtWithExpression(4., ViewSpec(0), 0), 0.25);
            EXPECT_DOUBLE_EQ(target->getValue(0), source->getValue(0)) << "at the frame shown";
        }
    });
    EXPECT_EQ(status, 0);
}

// A script may delete the source's node while its parameter is dragged: the drop then neither links to it nor sets
// an expression that reads it, leaves no undo step, and says why.
TEST(ProjectLinks, ADropFromANodeDeletedDuringTheDragLinksNothing) {
    GuiApp program;
    std::vector<std::string> shown;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown.push_back(box->text().toStdString());
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        KnobIPtr source, target;
        ASSERT_TRUE(gainOfNewGrade(instance, &source));
        const KnobGuiPtr targetGui = gainOfNewGrade(instance, &target);
        ASSERT_TRUE(targetGui);
        auto* sourceEffect = dynamic_cast<EffectInstance*>(source->getHolder());
        ASSERT_TRUE(sourceEffect);
        const NodePtr sourceNode = sourceEffect->getNode();
        SpinBox* box = nullptr;
        std::dynamic_pointer_cast<KnobGuiValue>(targetGui)->getSpinBox(0, &box);
        ASSERT_TRUE(box);
        const QUndoCommand* lastStep = targetGui->getContainer()->getLastUndoCommand();
        sourceNode->deactivate();
        for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                 Qt::ControlModifier | Qt::ShiftModifier}) {
            shown.clear();
            instance->setKnobDnDData(nullptr, source, -1);
            dropLinkOn(box, keys);
            EXPECT_FALSE(target->isSlave(0)) << int(keys);
            EXPECT_TRUE(target->getExpression(0).empty()) << target->getExpression(0);
            EXPECT_EQ(targetGui->getContainer()->getLastUndoCommand(), lastStep);
            ASSERT_EQ(shown.size(), 1u) << int(keys);
            EXPECT_THAT(shown[0], testing::HasSubstr("has not been deleted"));
        }
    });
    EXPECT_EQ(status, 0);
}

// The project file names a link's master by its node, and a load links no project setting again: a link from or to a
// project setting would be gone after the next load. A Control drop and a pasted link, either way between the frame
// range and a node's parameter, are refused, say why, and leave no undo step.
TEST(ProjectLinks, ALinkFromOrToAProjectSettingIsRefusedAtADropAndAPaste) {
    GuiApp program;
    std::vector<std::string> shown;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown.push_back(box->text().toStdString());
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const KnobIPtr range = instance->getProject()->getKnobByName("frameRange");
        ASSERT_TRUE(range);
        DockablePanel* settings = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(settings);
        const KnobGuiPtr rangeGui = settings->getKnobGui(range);
        KnobIPtr gain;
        const KnobGuiPtr gainGui = gainOfNewGrade(instance, &gain);
        ASSERT_TRUE(rangeGui && gainGui);
        const struct {
            const char* what;
            KnobIPtr source;
            KnobGuiPtr target;
            bool paste;
            const char* reason;
        } cases[] = {
            {"a drop from the setting", range, gainGui, false, "so the project would lose a link to it"},
            {"a pasted link to the setting", range, gainGui, true, "so the project would lose a link to it"},
            {"a drop onto the setting", gain, rangeGui, false, "so the project would lose its links"},
            {"a pasted link onto the setting", gain, rangeGui, true, "so the project would lose its links"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            shown.clear();
            const QUndoCommand* lastStep = c.target->getContainer()->getLastUndoCommand();
            if (c.paste) {
                setKnobClipBoard(eKnobClipBoardTypeLink, c.source, 1);
                c.target->pasteClipBoard(1);
            } else {
                SpinBox* box = nullptr;
                std::dynamic_pointer_cast<KnobGuiValue>(c.target)->getSpinBox(1, &box);
                ASSERT_TRUE(box);
                instance->setKnobDnDData(nullptr, c.source, 1);
                dropLinkOn(box, Qt::ControlModifier);
            }
            EXPECT_FALSE(c.target->getKnob()->isSlave(1));
            EXPECT_EQ(c.target->getContainer()->getLastUndoCommand(), lastStep);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_THAT(shown[0], testing::HasSubstr(c.reason));
        }
    });
    EXPECT_EQ(status, 0);
}

/// The first group among the node's parameters with at least two children, the first of which has several dimensions.
KnobGroupPtr groupOf(const NodePtr& node) {
    for (const KnobIPtr& knob : node->getKnobs()) {
        const auto group = std::dynamic_pointer_cast<KnobGroup>(knob);
        if (group && !group->isTab() && group->getChildren().size() >= 2 &&
            group->getChildren().front()->getDimension() >= 2)
            return group;
    }
    return nullptr;
}

// A group disabled in the panel takes its children's dimensions. The project keeps the children as they were before:
// after a reopen they are not left disabled by a group that no longer holds them, and a group disabled again takes
// and gives back the same, never the dimension that the child had disabled on its own.
TEST(ProjectGroups, ADisabledGroupGivesBackAfterAReopenOnlyWhatItTook) {
    const TempDir folder;
    std::string nodeName;
    GuiApp program;
    const int saved = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs args(kPluginIdOfxColorCorrect, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr node = instance->createNode(args);
        ASSERT_TRUE(node);
        nodeName = node->getScriptName();
        const KnobGroupPtr group = groupOf(node);
        ASSERT_TRUE(group);
        const KnobIPtr first = group->getChildren()[0];
        const KnobIPtr second = group->getChildren()[1];
        first->setEnabled(1, false);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        ASSERT_TRUE(item->getSettingsPanel() && item->getSettingsPanel()->getKnobGui(group));
        group->setEnabled(0, false);
        EXPECT_FALSE(first->isEnabled(0));
        EXPECT_FALSE(second->isEnabled(0));
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path() + "/"), "group.oxp"));
    });
    ASSERT_EQ(saved, 0);

    GuiApp again;
    const int loaded = again.run({QString::fromStdString(folder.file("group.oxp"))}, [&](GuiApp& app) {
        const NodePtr node = app.firstInstance()->getProject()->getNodeByName(nodeName);
        ASSERT_TRUE(node);
        const KnobGroupPtr group = groupOf(node);
        ASSERT_TRUE(group);
        const KnobIPtr first = group->getChildren()[0];
        const KnobIPtr second = group->getChildren()[1];
        // A group's state is not kept in the project; what it took comes back with its child.
        EXPECT_TRUE(group->isEnabled(0));
        EXPECT_TRUE(first->isEnabled(0)) << "the child is not left disabled by a group that no longer holds it";
        EXPECT_TRUE(second->isEnabled(0));
        EXPECT_FALSE(first->isEnabled(1)) << "what the child disabled itself stays disabled";
        // Disabled again when it loads (as its effect may do), the group takes and gives back the same.
        group->setEnabled(0, false);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        ASSERT_TRUE(item->getSettingsPanel() && item->getSettingsPanel()->getKnobGui(group));
        EXPECT_FALSE(first->isEnabled(0));
        EXPECT_FALSE(second->isEnabled(0));
        group->setEnabled(0, true);
        EXPECT_TRUE(first->isEnabled(0));
        EXPECT_TRUE(second->isEnabled(0));
        EXPECT_FALSE(first->isEnabled(1));
    });
    EXPECT_EQ(loaded, 0);
}

// With "Refresh viewer only when editing is finished" on, a slider sets its value at the release, and only when the
// press or the drag moved it: an Alt-click that resets the parameter leaves that one step, and a click that puts
// the handle where it was leaves none.
TEST(ProjectSliders, AReleaseThatFollowsNoMoveSetsNothing) {
    GuiApp program;
    program.settings["renderOnEditingFinished"] = true;
    const int status = program.run({}, [&](GuiApp&) {
        const GuiAppInstancePtr instance = program.firstInstance();
        const ProjectPtr project = instance->getProject();
        const auto rate = std::dynamic_pointer_cast<KnobDouble>(project->getKnobByName("frameRate"));
        ASSERT_TRUE(rate);
        rate->setValue(30.);
        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(panel);
        const auto gui = std::dynamic_pointer_cast<KnobGuiValue>(panel->getKnobGui(rate));
        ScaleSliderQWidget* slider = gui ? gui->getSlider() : nullptr;
        ASSERT_TRUE(slider);
        const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
        const int before = stack->index();
        const QPoint handle(int(slider->toPixel(30.)), slider->height() / 2);

        QTest::mousePress(slider, Qt::LeftButton, Qt::AltModifier, handle);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::AltModifier, handle);
        EXPECT_EQ(rate->getValue(), 24.);
        EXPECT_EQ(stack->index(), before + 1) << "the reset alone";
        stack->undo();
        EXPECT_EQ(rate->getValue(), 30.) << "one undo gives the value back";

        const QPoint at(int(slider->toPixel(10.)), slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
        const double picked = rate->getValue();
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_NEAR(rate->getValue(), 10., 1.) << "a click that moves the handle sets its value at the release";
        EXPECT_EQ(picked, 30.) << "not before";
        EXPECT_EQ(stack->index(), before + 1);
    });
    EXPECT_EQ(status, 0);
}

// A slider drag is cut short: the parameter turns read-only under it (a script, a link), or its row is hidden (a
// script makes the parameter secret) and the release goes elsewhere. That drag sets nothing, the handle shows the
// value held, and a later click that puts the handle where it is sets nothing either.
TEST(ProjectSliders, ADragCutShortLeavesNoEditBehind) {
    GuiApp program;
    program.settings["renderOnEditingFinished"] = true;
    const int status = program.run({}, [&](GuiApp&) {
        const GuiAppInstancePtr instance = program.firstInstance();
        const ProjectPtr project = instance->getProject();
        const auto rate = std::dynamic_pointer_cast<KnobDouble>(project->getKnobByName("frameRate"));
        ASSERT_TRUE(rate);
        rate->setValue(30.);
        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(panel);
        const auto gui = std::dynamic_pointer_cast<KnobGuiValue>(panel->getKnobGui(rate));
        ScaleSliderQWidget* slider = gui ? gui->getSlider() : nullptr;
        ASSERT_TRUE(slider);
        const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
        const int before = stack->index();
        const int y = slider->height() / 2;
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(hidden ? "hidden" : "read-only");
            QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(30.)), y));
            QMouseEvent move(QEvent::MouseMove, QPointF(slider->toPixel(10.), y), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            if (hidden) {
                rate->setSecret(true);
                gui->setSecret();
                rate->setSecret(false);
                gui->setSecret();
                QApplication::processEvents();
            } else {
                rate->setEnabled(0, false);
                gui->setEnabledSlot();
                QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(10.)), y));
                rate->setEnabled(0, true);
                gui->setEnabledSlot();
            }
            EXPECT_EQ(rate->getValue(), 30.);
            EXPECT_EQ(slider->getPosition(), 30.) << "the handle shows the value held";

            const QPoint handle(int(slider->toPixel(30.)), y);
            QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
            const double picked = slider->getPosition();
            QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle);
            if (picked == 30.) {
                EXPECT_EQ(stack->index(), before) << "nobody made an edit";
            } else {
                EXPECT_NEAR(rate->getValue(), picked, 0.1) << "the click's own value, not the cut drag's";
                stack->undo();
            }
            EXPECT_EQ(stack->index(), before);
        }
    });
    EXPECT_EQ(status, 0);
}

// A node's parameters put back to their defaults lose their keys, and the time line its markers of them; one undo
// gives both back.
TEST(ProjectDefaults, RestoringANodesDefaultsTakesItsKeyMarkersAndUndoGivesThemBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        const GuiAppInstancePtr instance = program.firstInstance();
        CreateNodeArgs args(kPluginIdOfxBlur, instance->getProject());
        args.disableInteraction();
        const NodePtr blur = instance->createNode(args);
        ASSERT_TRUE(blur);
        const auto size = std::dynamic_pointer_cast<KnobDouble>(blur->getKnobByName("size"));
        ASSERT_TRUE(size);
        for (const double time : {10., 30.}) size->setValueAtTime(time, time, ViewSpec::all(), 0);
        const auto item = std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        DockablePanel* panel = item->getSettingsPanel();
        ASSERT_TRUE(panel);
        instance->addNodeKeyframesToTimeline(blur.get());
        // The markers follow a change of keys once the change is over.
        const auto marks = [&instance] {
            QApplication::processEvents();
            std::list<int> frames;
            instance->getKeyframes(&frames);
            frames.sort();
            return frames;
        };
        ASSERT_EQ(marks(), (std::list<int>{10, 30}));

        const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
        stack->push(new RestoreDefaultsCommand(true, {size}, -1));
        EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_EQ(marks(), std::list<int>()) << "no marker stays for a key that went";
        stack->undo();
        EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
        EXPECT_EQ(marks(), (std::list<int>{10, 30})) << "the keys come back with their markers";
        stack->redo();
        EXPECT_EQ(marks(), std::list<int>());
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
