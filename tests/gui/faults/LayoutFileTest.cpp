// The workspace rebuilt in the real window: the built-in layout frames the node graph on its nodes, and a layout file
// from elsewhere runs nothing and leaves a workspace that the user can work in.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <functional>
#include <list>
#include <memory>

#include "gui/panes/LayoutSerialization.h"
#include "tests/gui/faults/DrivenProgram.h"

namespace Ombrix::Test {
namespace {

/// Python that answers "yes" when the node graph shows all of its nodes with the box around them centred in its view,
/// and else prints that box and the view's size.
constexpr char kFramed[] = R"py(
graph = ombrixTestWidgets('Ombrix::NodeGraph')[0]
box = None
for node in app1.getChildren():
    x, y = node.getPosition()
    w, h = node.getSize()
    r = graph.mapFromScene(QtCore.QRectF(x, y, w, h)).boundingRect()
    box = r if box is None else box.united(r)
v = graph.viewport().rect()
centred = abs(box.center().x() - v.center().x()) <= max(8, v.width() // 20) and \
          abs(box.center().y() - v.center().y()) <= max(8, v.height() // 20)
print('yes' if v.contains(box) and centred else 'no: nodes at %d %d %d %d in %d x %d' % (
    box.left(), box.top(), box.right(), box.bottom(), v.width(), v.height()))
)py";

TEST(LayoutInTheWindow, AfterRestoreDefaultLayoutTheGraphShowsItsNodesInItsMiddleOnceTheWindowHasItsSize) {
    ProgramHome home;
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const PythonAnswer made = program.python(
        "for x, y in ((1500, 900), (1900, 1250), (1700, 1100)):\n"
        "    app1.createNode('velkafx.built-in.Dot').setPosition(x, y)\n"
        "app1.clearSelection()\n"
        "ombrixTestWidgets('Ombrix::NodeGraph')[0].centerOn(-20000, -20000)\n"
        "window = [w for w in QtWidgets.QApplication.topLevelWidgets() if w.metaObject().className() == 'Ombrix::Gui'][0]\n"
        "window.findChild(QtWidgets.QAction, 'restoreDefaultLayout').trigger()\n");
    ASSERT_TRUE(made.ok) << made.output;
    // The new panes are in place; then the window gets another size, as from a window manager placing it.
    const unsigned long window = program.run().waitForWindow("Ombrix|Untitled");
    ASSERT_NE(window, 0u);
    QThread::msleep(100);
    xdotool({"windowsize", "--sync", QString::number(window), "1800", "1100"});
    EXPECT_TRUE(program.waitUntil(kFramed, 5000)) << program.python(kFramed).output;
    screenshot("layout-default-framed");
}

/// The main window's script names and tabs: a workspace of a viewer pane (the anchor) over the graph's pane, beside
/// the properties, named and sized as `name`, `tab` and `sizes` say.
std::string layoutText(const std::function<std::string(const std::string&)>& name,
                       const std::function<std::string(const std::string&)>& tab, const std::string& sizes, int x,
                       int y, int w, int h) {
    const auto pane = [&](const char* paneName, bool anchor, std::list<std::string> tabs) {
        auto record = std::make_unique<PaneLayout>();
        record->name = name(paneName);
        record->isAnchor = anchor;
        for (const std::string& t : tabs) record->tabs.push_back(tab(t));
        record->currentIndex = 0;
        return record;
    };
    auto left = std::make_unique<SplitterSerialization>();
    left->orientation = 2;
    left->sizes = sizes;
    left->children.resize(2);
    left->children[0].pane = pane("pane1", true, {"Viewer1"});
    left->children[1].pane = pane("pane3", false, {"nodeGraph", "curveEditor", "dopeSheetEditor"});
    auto main = std::make_unique<SplitterSerialization>();
    main->orientation = 1;
    main->sizes = sizes;
    main->children.resize(2);
    main->children[0].splitter = std::move(left);
    main->children[1].pane = pane("pane2", false, {"properties"});
    GuiLayoutSerialization layout;
    auto window = std::make_unique<ApplicationWindowSerialization>();
    window->isMainWindow = true;
    window->childType = ApplicationWindowSerialization::eChildSplitter;
    window->splitter = std::move(main);
    window->x = x;
    window->y = y;
    window->w = w;
    window->h = h;
    layout.windows.push_back(std::move(window));
    return writeLayoutFile(layout);
}

std::string same(const std::string& text) { return text; }

/// Python that defines `window`, the program's main window.
constexpr char kMainWindow[] =
    "window = [w for w in QtWidgets.QApplication.topLevelWidgets() if w.metaObject().className() == 'Ombrix::Gui'][0]\n";

/// Python that prints "yes" when the workspace is one a user can work in: every pane has a plain name and a size
/// within the screen, the tabs of `shown` are shown with a size, and the window's corner lies on the screen, with room
/// to take it; else what is wrong.
constexpr char kSaneWorkspace[] = R"py(
import re
wrong = []
screen = QtWidgets.QApplication.primaryScreen().geometry()
panes = [w for w in QtWidgets.QApplication.allWidgets() if w.metaObject().className() == 'Ombrix::TabWidget']
for pane in panes:
    if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', pane.objectName()):
        wrong.append('pane name %r' % pane.objectName())
    if pane.isVisible() and (pane.width() <= 0 or pane.height() <= 0 or pane.width() > screen.width()
                             or pane.height() > screen.height()):
        wrong.append('pane %s of %d x %d' % (pane.objectName(), pane.width(), pane.height()))
for className in shown:
    if not [w for w in ombrixTestWidgets(className) if w.width() > 10 and w.height() > 10]:
        wrong.append('no %s shown' % className)
if not screen.contains(QtCore.QRect(window.frameGeometry().topLeft(), QtCore.QSize(50, 50))):
    wrong.append('window at %s' % window.frameGeometry())
print('yes' if not wrong else 'no: ' + '; '.join(wrong))
)py";

/// Opens `path` with the layout menu's "Import Layout...", typing its name into the file dialog; returns what the
/// window then said in a message box, answered with Return, or "" when it said nothing.
std::string importThroughTheMenu(DrivenProgram& program, const QString& path) {
    const PythonAnswer asked = program.python(std::string(kMainWindow) +
                                              "QtCore.QTimer.singleShot(0, window.findChild(QtWidgets.QAction, "
                                              "'importLayout').trigger)\n");
    EXPECT_TRUE(asked.ok) << asked.output;
    const unsigned long dialog = waitForWindow(program.run(), "^Open File$");
    EXPECT_NE(dialog, 0u) << "the file dialog shows";
    if (!dialog) return "";
    const QString id = QString::number(dialog);
    xdotool({"mousemove", "--window", id, "20", "20"});
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", "--delay", "2", path});
    xdotool({"key", "--clearmodifiers", "Return"});
    // The dialog goes; then either a message box shows or the layout is in place.
    const std::string boxes =
        "boxes = [w for w in QtWidgets.QApplication.topLevelWidgets() if isinstance(w, QtWidgets.QMessageBox)"
        " and w.isVisible()]\n"
        "files = [w for w in QtWidgets.QApplication.topLevelWidgets() if w.isVisible()"
        " and w.metaObject().className() == 'Ombrix::SequenceFileDialog']\n";
    EXPECT_TRUE(program.waitUntil(boxes + "print('yes' if boxes or not files else 'no')", 20000));
    const PythonAnswer said = program.python(boxes + "print(boxes[0].text() if boxes else '', end='')");
    EXPECT_TRUE(said.ok) << said.output;
    if (!said.output.empty()) {
        EXPECT_TRUE(answerWindow(program.run(), "^Error$", "Return")) << "the message box goes";
    }
    return said.output;
}

TEST(LayoutInTheWindow, ALayoutFileFromElsewhereRunsNothingAndLeavesAWorkspaceToWorkIn) {
    ProgramHome home;
    const QString marker = QString::fromStdString(home.path("layout-code-ran"));
    const std::string python = "open(r'" + marker.toStdString() + "', 'w').close()";
    const std::string shell = "$(touch " + marker.toStdString() + ")";
    const std::string good = layoutText(same, same, "600 400", 0, 0, 1400, 900);
    std::string broken = good;
    broken.replace(broken.find("<Orientation>1</Orientation>"), 28, "<Orientation>7</Orientation>");
    struct Case {
        const char* what;
        std::string text;
        /// A part of what the window must say, or nothing when the file is taken.
        const char* says;
        /// The tabs that are shown after it.
        const char* shown = "'Ombrix::NodeGraph', 'Ombrix::ViewerTab', 'Ombrix::PropertiesBinWrapper'";
    };
    const Case cases[] = {
        {"panes and tabs named as code",
         layoutText([&](const std::string& n) { return n == "pane1" ? "x = 1; " + python : n == "pane2" ? "../../" + shell : n; },
                    [&](const std::string& t) { return t == "curveEditor" ? "'); " + python + " #" : t == "dopeSheetEditor" ? shell : t; },
                    "600 400", 0, 0, 1400, 900),
         nullptr},
        // The tabs that a layout does not name stay out of the workspace, but for the viewers, which go to the anchor.
        {"no tab that the program knows",
         layoutText(same, [&](const std::string& t) { return t + "; " + python; }, "600 400", 0, 0, 1400, 900), nullptr,
         "'Ombrix::ViewerTab',"},
        {"absurd sizes and places",
         layoutText(same, same, "2147483647 -2147483648", -2147483647, 2147483647, 2147483647, -5), nullptr},
        {"sizes that are no numbers", layoutText(same, same, "__import__('os') " + shell, 0, 0, 1400, 900), nullptr},
        {"a splitter of no known orientation", broken, "Unrecognized splitter orientation"},
        {"a file cut in the middle", good.substr(0, good.size() / 2), "Exception occured when opening file"},
        {"no layout at all", "import os\n" + python + "\n", "Exception occured when opening file"},
    };
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    int n = 0;
    for (const Case& c : cases) {
        // Each file starts from the built-in layout: a refused file leaves the workspace as it was.
        ASSERT_TRUE(program.python(std::string(kMainWindow) +
                                   "window.findChild(QtWidgets.QAction, 'restoreDefaultLayout').trigger()\n")
                        .ok);
        const std::string name = "crafted" + std::to_string(++n) + ".oxl";
        const QString path = QString::fromStdString(home.dir().write(name, c.text));
        const std::string said = importThroughTheMenu(program, path);
        if (c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": the window said " << said;
        } else {
            EXPECT_EQ(said, "") << c.what;
        }
        const std::string sane = std::string(kMainWindow) + "shown = (" + c.shown + ")\n" + kSaneWorkspace;
        EXPECT_TRUE(program.waitUntil(sane, 5000)) << c.what << ": " << program.python(sane).output;
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
        screenshot(QString("layout-crafted-%1").arg(n));
    }
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
}  // namespace Ombrix::Test
