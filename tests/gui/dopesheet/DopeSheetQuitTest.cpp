// Quitting the real program while the dope sheet shows nodes, some nested under others, with their panels open.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

TEST(DopeSheetProgram, QuitsCleanlyWithNestedRowsAndOpenPanels) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A reader under a time offset, a node inside a group, and an animated node: rows that sit inside other rows
    // of the tree, whose panels stay open up to the end. Saved, so that closing asks nothing.
    const QString script = dir.filePath("shot.py");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString("reader = app1.createNode(\"velkafx.built-in.Read\")\n"
                       "offset = app1.createNode(\"kelvo.openfx.timeOffset\")\n"
                       "offset.connectInput(0, reader)\n"
                       "offset.getParam(\"timeOffset\").setValue(5)\n"
                       "grade = app1.createNode(\"kelvo.openfx.GradePlugin\")\n"
                       "grade.connectInput(0, offset)\n"
                       "grade.getParam(\"mix\").setValueAtTime(0.25, 1)\n"
                       "grade.getParam(\"mix\").setValueAtTime(0.75, 20)\n"
                       "group = app1.createNode(\"velkafx.built-in.Group\")\n"
                       "inner = app1.createNode(\"kelvo.openfx.GradePlugin\", -1, group)\n"
                       "inner.getParam(\"mix\").setValueAtTime(0.5, 10)\n"
                       "app1.saveProjectAs(\"%1\")\n")
                   .arg(dir.filePath("shot.oxp"))
                   .toUtf8());
    file.close();

    {
        ProgramRun run({script});
        const unsigned long window = run.waitForWindow("shot");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(closeWindow(window));
        ASSERT_EQ(run.waitForExit(), 0);
    }
    // A script cannot open panels: the project names them as open, and loading it opens them.
    const QString project = dir.filePath("shot.oxp");
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(saved.readAll());
    saved.close();
    const QStringList open{"Read1", "TimeOffset1", "Grade1", "Group1", "Group1.Grade1"};
    QString panels = QString("<OpenedPanels><count>%1</count><item_version>0</item_version>").arg(open.size());
    for (const QString& node : open) panels += "<item>" + node + "</item>";
    panels += "</OpenedPanels>";
    const int first = text.indexOf("<OpenedPanels>");
    const int last = text.indexOf("</OpenedPanels>");
    ASSERT_TRUE(first > 0 && last > first);
    text.replace(first, last + int(qstrlen("</OpenedPanels>")) - first, panels);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(text.toUtf8());
    saved.close();

    ProgramRun run({project});
    const unsigned long window = run.waitForWindow("shot");
    ASSERT_NE(window, 0u);
    QTest::qWait(1500);
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
}

}  // namespace
}  // namespace Ombrix::Test
