// The workspace rebuilt in the real window: the built-in layout frames the node graph on its nodes, and a layout file
// from elsewhere runs nothing and leaves a workspace that the user can work in.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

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

}  // namespace
}  // namespace Ombrix::Test
