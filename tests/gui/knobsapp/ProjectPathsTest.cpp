/*
 * Runs one scenario inside a live GuiApp: a project variable and a file path using it are set up
 * through the engine knobs, then the variable is renamed through the table widget of the project
 * panel. After the edit, the undo and the redo, the writer's filename is read back from its knob,
 * so the checks cover the path from widget to engine.
 */
#include <gmock/gmock.h>

#include <QUndoStack>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGui.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

// Matches on the first column and returns the first hit, or -1 if there is none. Using value(0)
// gives an empty string for a row without cells, where indexing would be out of range.
int rowNamed(const KnobGuiTable& table, const QString& name) {
    const QList<QStringList> rows = table.shownRows();
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].value(0) == name) return r;
    }
    return -1;
}

// The project's path variables in the real window: with "Auto fix relative file-paths" on, renaming a variable in
// its table rewrites the file paths that use it, and one undo gives them back with the old name.
TEST(ProjectPaths, RenamingAVariableRewritesTheFilePathsAndOneUndoGivesThemBack) {
    GuiApp program;
    program.settings["autoFixRelativePaths"] = true;
    // The ASSERT macros return from this lambda only, so it must return void.
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const ProjectPtr project = instance->getProject();
        const KnobPathPtr variables = project->getEnvVarKnob();
        ASSERT_TRUE(variables);
        KnobTable::Table table;
        variables->getTable(&table);
        // Appending to the table just read keeps any variables already there, which is why the row
        // is looked up by name later.
        table.push_back({"Shots", "/tmp"});
        variables->setTable(table);

        CreateNodeArgs args(kPluginIdWrite, std::static_pointer_cast<NodeCollection>(project));
        const NodePtr writer = instance->createNode(args);
        ASSERT_TRUE(writer);
        const auto file = std::dynamic_pointer_cast<Knob<std::string>>(writer->getKnobByName("filename"));
        ASSERT_TRUE(file);
        file->setValue("[Shots]/out.####.exr");

        DockablePanel* panel = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(panel);
        const auto paths = std::dynamic_pointer_cast<KnobGuiTable>(panel->getKnobGui(variables));
        ASSERT_TRUE(paths);
        const int row = rowNamed(*paths, "Shots");
        ASSERT_GE(row, 0);
        const std::shared_ptr<QUndoStack> stack = panel->getUndoStack();
        // Comparing against this index keeps earlier commands on the stack from affecting the
        // check.
        const int before = stack->index();

        paths->editCell(row, 0, "Plates");
        EXPECT_EQ(file->getValue(), "[Plates]/out.####.exr");
        // Two separate commands would give before + 2, and a single undo would then revert only
        // one of them.
        EXPECT_EQ(stack->index(), before + 1) << "the rename and its rewrites are one step";

        stack->undo();
        EXPECT_EQ(rowNamed(*paths, "Shots"), row);
        EXPECT_EQ(file->getValue(), "[Shots]/out.####.exr") << "the writer names the variable that exists again";
        stack->redo();
        EXPECT_EQ(file->getValue(), "[Plates]/out.####.exr");
        app.save(instance->getGui()->grab().toImage(), "project-paths");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
