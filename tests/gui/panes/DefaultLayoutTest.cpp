// The preferred default layout at start-up: a layout file that reads is the workspace, anything else leaves the
// built-in layout, with an error box only for a file that was there to read and failed.

#include <gtest/gtest.h>

#include <QMessageBox>

#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

TEST(DefaultLayout, OnlyALayoutFileThatFailsToReadShowsAnErrorAndTheBuiltInLayoutIsThereInEveryCase) {
    const TempDir folder;
    const std::string broken = folder.write("broken.oxl", "not a layout\n");
    const std::string aFolder = folder.file("layouts.oxl");
    folder.write("layouts.oxl/inside.txt", "a folder named like a layout file\n");
    struct Case {
        const char* what;
        std::string path;
        bool errorBox;
    };
    const Case cases[] = {
        {"a missing file", folder.file("missing.oxl"), false},
        {"a folder", aFolder, false},
        {"a file that is no layout", broken, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiApp program;
        program.settings["defaultLayout"] = QString::fromStdString(c.path);
        std::vector<QString> boxes;
        program.whenModal = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            boxes.push_back(box ? box->text() : QStringLiteral("a dialog"));
            if (box) box->done(0);
        };
        const int status = program.run({}, [&](GuiApp& app) {
            Gui* window = app.firstInstance()->getGui();
            // The workspace holds the node graph in a pane, whichever way it was built.
            EXPECT_TRUE(window->getNodeGraph()->getParentPane());
            EXPECT_FALSE(window->getPanes().empty());
        });
        EXPECT_EQ(status, 0);
        if (c.errorBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes.front().contains("Exception occured when opening file")) << boxes.front().toStdString();
            EXPECT_TRUE(boxes.front().contains(QString::fromStdString(c.path))) << boxes.front().toStdString();
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test
