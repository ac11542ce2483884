// A program killed in the middle of work: the next start offers its last auto-save back, whole; and never the
// auto-save of a program that still runs.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "tests/gui/faults/DrivenProgram.h"

namespace Ombrix::Test {
namespace {

/// A saved project without what may differ between two saves of the same work: the defaults that record the time
/// of the program's start, and the views' zoom, which the viewer recomputes from its rectangle when it shows.
QString comparable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path + ")";
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression("\\s*<Default>[^<\\n]*</Default>"));
    text.remove(QRegularExpression("\\s*<zoom[A-Za-z]*>[^<\\n]*</zoom[A-Za-z]*>"));
    return text;
}

/// The lines of `a` and of `b` that the other lacks, with their line numbers; empty when the two are the same.
std::string differences(const QString& a, const QString& b) {
    const QStringList left = a.split('\n'), right = b.split('\n');
    std::string out;
    for (int i = 0; i < std::max(left.size(), right.size()) && out.size() < 4000; ++i) {
        const QString l = i < left.size() ? left[i] : QString(), r = i < right.size() ? right[i] : QString();
        if (l != r) out += "line " + std::to_string(i + 1) + ":\n  - " + l.toStdString() + "\n  + " + r.toStdString() + "\n";
    }
    return out;
}

constexpr char kWork[] = R"py(
constant = app1.createNode("kelvo.openfx.ConstantPlugin")
grade = app1.createNode("kelvo.openfx.GradePlugin")
grade.connectInput(0, constant)
grade.setLabel("Warm up")
grade.setPosition(310, 120)
gamma = grade.getParam("gamma")
gamma.setValueAtTime(1.25, 1, 0)
gamma.setValueAtTime(2.5, 40, 0)
grade.getParam("gain").setExpression("frame / 100.0", False, 0)
constant.getParam("color").setValue(0.2, 0)
# A chain of links whose end comes first in the node, from a keyed root under an expression.
transform = app1.createNode("kelvo.openfx.TransformPlugin")
rotate = transform.getParam("rotate")
rotate.setValueAtTime(1, 1, 0)
rotate.setValueAtTime(1, 40, 0)
center = transform.getParam("center")
assert center.slaveTo(rotate, 0, 0)
rotate.setExpression("curve(frame) * 2", False, 0)
assert transform.getParam("scale").slaveTo(center, 1, 0)
print("yes")
)py";

TEST(AutoSaveRecovery, AHardKillLosesOnlyTheEditsAfterTheLastAutoSaveAndTheNextStartGivesTheProjectBack) {
    ProgramHome home({{"autoSaveDelay", 1}});
    const QString atAutoSave = QString::fromStdString(home.path("at-autosave.oxp"));
    const QString recovered = QString::fromStdString(home.path("recovered.oxp"));
    {
        DrivenProgram program(home);
        ASSERT_TRUE(program.waitUntilReady());
        const PythonAnswer work = program.python(kWork);
        ASSERT_TRUE(work.ok) << work.output;
        for (int i = 0; i < 600 && home.untitledAutoSaves().isEmpty(); ++i) QThread::msleep(50);
        ASSERT_EQ(home.untitledAutoSaves().size(), 1) << "one auto-save of the untitled project";
        // The state at the auto-save's moment; then an edit that no auto-save will catch before the kill.
        const PythonAnswer late = program.python(
            "import OmbrixEngine\n"
            "OmbrixEngine.ombrix.getSettings().getParam('autoSaveDelay').setValue(3600)\n"
            "app1.saveTempProject(" + ("'" + atAutoSave.toStdString() + "'") + ")\n"
            "app1.createNode('kelvo.openfx.GradePlugin').setLabel('Lost')\n"
            "app1.getNode('Grade1').getParam('gamma').setValueAtTime(9, 20, 0)\n");
        ASSERT_TRUE(late.ok) << late.output;
        screenshot("autosave-before-kill");
        program.killHard();
    }
    ASSERT_EQ(home.untitledAutoSaves().size(), 1);
    // A write cut off by a kill an hour ago, and the channel folder of a render process that is gone: the next
    // start removes both.
    const QString unfinished = home.autoSavesDir() + "/.tmp-1234.oxp";
    {
        QFile file(unfinished);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cut off");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString channelFolder = QStringLiteral("%1/Ombrix-%2-a1B2c3").arg(QDir::tempPath()).arg(gone);
    ASSERT_TRUE(QDir().mkpath(channelFolder));

    DrivenProgram again(home);
    ASSERT_TRUE(answerWindow(again.run(), "^Auto-save$", "Return")) << "the start offers the auto-save back";
    // The recovered project can be saved once its load has ended (before the load begins, the empty one can).
    ASSERT_TRUE(again.waitUntil("print('yes' if app1.getNode('Grade1') and app1.saveTempProject('" +
                                recovered.toStdString() + "') else 'no')"));
    screenshot("autosave-recovered");
    EXPECT_FALSE(QFileInfo::exists(unfinished));
    EXPECT_FALSE(QFileInfo::exists(channelFolder));
    const PythonAnswer labels = again.python("print([n.getLabel() for n in app1.getChildren()])");
    EXPECT_EQ(labels.output, "['Viewer1', 'Constant1', 'Warm up', 'Transform1']\n")
        << "the late edit is lost, the rest is there";
    const PythonAnswer chain = again.python("scale = app1.getNode('Transform1').getParam('scale')\n"
                                            "print(scale.getValue(1), scale.getExpression(1)[0])");
    EXPECT_EQ(chain.output, "2.0 curve(frame) * 2\n");
    const QString expected = comparable(atAutoSave);
    ASSERT_TRUE(expected.contains("Warm up"));
    EXPECT_EQ(differences(expected, comparable(recovered)), "");
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The untitled auto-save of `home` that holds `text`, once there is one; empty when none came within 30 s.
QString autoSaveHolding(const ProgramHome& home, const QByteArray& text) {
    for (int i = 0; i < 600; ++i) {
        for (const QString& path : home.untitledAutoSaves()) {
            if (contents(path).contains(text)) return path;
        }
        QThread::msleep(50);
    }
    return {};
}

QString lockOf(const QString& autoSave) {
    const QFileInfo file(autoSave);
    return file.absolutePath() + "/Locks/" + file.fileName() + ".lock";
}

std::string labelledConstant(const std::string& label) {
    return "app1.createNode('kelvo.openfx.ConstantPlugin').setLabel('" + label + "')\n";
}

TEST(AutoSaveRecovery, TheAutoSaveOfAProgramStillRunningIsNeitherOfferedNorRemovedOnlyThatOfAKilledOne) {
    ProgramHome home({{"autoSaveDelay", 1}});
    DrivenProgram live(home, {}, "live");
    ASSERT_TRUE(live.waitUntilReady());
    ASSERT_TRUE(live.python(labelledConstant("Live work")).ok);
    const QString liveFile = autoSaveHolding(home, "Live work");
    ASSERT_FALSE(liveFile.isEmpty());
    const QByteArray liveContents = contents(liveFile);
    const QDateTime liveWritten = QFileInfo(liveFile).lastModified();
    EXPECT_TRUE(QFileInfo::exists(lockOf(liveFile))) << "held while its program runs";

    QString killedFile;
    {
        DrivenProgram killed(home, {}, "killed");
        ASSERT_TRUE(killed.waitUntilReady());
        ASSERT_TRUE(killed.python(labelledConstant("Killed work")).ok);
        killedFile = autoSaveHolding(home, "Killed work");
        ASSERT_FALSE(killedFile.isEmpty());
        killed.killHard();
    }
    ASSERT_EQ(home.untitledAutoSaves().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(lockOf(killedFile))) << "a killed program cannot give its lock up";

    {
        // Yes: one window, with the killed program's work; the running program's file is not read into another.
        DrivenProgram restoring(home, {}, "restoring");
        ASSERT_TRUE(answerWindow(restoring.run(), "^Auto-save$", "Return")) << "the killed program's work is offered";
        ASSERT_TRUE(restoring.waitUntil("print('yes' if app1.getNode('Constant1') else 'no')"));
        const PythonAnswer restored = restoring.python(
            "import OmbrixEngine\n"
            "print(OmbrixEngine.ombrix.getNumInstances(), [n.getLabel() for n in app1.getChildren()])\n");
        EXPECT_EQ(restored.output, "1 ['Viewer1', 'Killed work']\n");
        screenshot("autosave-two-programs-restored");
        restoring.killHard();
    }
    {
        // No (Escape): only what was offered goes.
        DrivenProgram declining(home, {}, "declining");
        ASSERT_TRUE(answerWindow(declining.run(), "^Auto-save$", "Escape"));
        ASSERT_TRUE(declining.waitUntilReady());
        EXPECT_EQ(home.untitledAutoSaves(), QStringList{liveFile});
        EXPECT_FALSE(QFileInfo::exists(lockOf(killedFile)));
    }
    EXPECT_EQ(contents(liveFile), liveContents);
    EXPECT_EQ(QFileInfo(liveFile).lastModified(), liveWritten);
    EXPECT_TRUE(QFileInfo::exists(lockOf(liveFile)));
    const PythonAnswer alive = live.python("print([n.getLabel() for n in app1.getChildren()])");
    EXPECT_EQ(alive.output, "['Viewer1', 'Live work']\n");
}

}  // namespace
}  // namespace Ombrix::Test
