// The real program killed after a random history of its viewer's settings, made with real input (keys, the wheel and
// drags over the image, clicks on the tool bars): the next start offers the last auto-save back, and the window that
// it restores keeps everything that auto-save kept of the viewer, the panes and the open panels.
//
// A history replays by its seed. A few fixed seeds run here; OMBRIX_AUTOSAVE_SEEDS="first-last" runs more by hand.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <random>

#include "tests/gui/faults/DrivenProgram.h"

namespace Ombrix::Test {
namespace {

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    } while (timer.elapsed() < ms);
}

QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// What a saved project keeps of the window: the viewers' settings, the open panels, the layout and the current frame.
/// Only the time of the save, which every save writes anew, is left out.
QString keptOfTheWindow(const QString& project) {
    QString kept;
    for (const char* element : {"ViewersData", "OpenedPanels", "Gui_Layout", "Timeline_current_time"}) {
        const QRegularExpression pattern(QStringLiteral("<%1[ >].*</%1>").arg(element),
                                         QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = pattern.match(project);
        kept += match.hasMatch() ? match.captured(0) : QStringLiteral("(no %1)").arg(element);
        kept += '\n';
    }
    return kept;
}

/// The lines of `a` and `b` that differ; empty when they agree.
std::string differences(const QString& a, const QString& b) {
    const QStringList left = a.split('\n'), right = b.split('\n');
    std::string out;
    for (int i = 0; i < std::max(left.size(), right.size()) && out.size() < 3000; ++i) {
        const QString l = i < left.size() ? left[i].trimmed() : QString();
        const QString r = i < right.size() ? right[i].trimmed() : QString();
        if (l != r) out += "  - " + l.toStdString() + "\n  + " + r.toStdString() + "\n";
    }
    return out;
}

constexpr char kGraph[] = R"py(
constant = app1.createNode("kelvo.openfx.ConstantPlugin")
other = app1.createNode("kelvo.openfx.ConstantPlugin")
merge = app1.createNode("kelvo.openfx.MergePlugin")
merge.connectInput(0, constant)
merge.connectInput(1, other)
transform = app1.createNode("kelvo.openfx.TransformPlugin")
transform.connectInput(0, merge)
roto = app1.createNode("velkafx.built-in.Roto")
roto.connectInput(0, transform)
viewer = app1.getNode("Viewer1")
viewer.connectInput(0, roto)
viewer.connectInput(1, constant)
print("yes")
)py";

/// Where the pointer goes: the viewer's middle, then the checkable buttons of its top tool bars, each as "x y".
constexpr char kPlaces[] = R"py(
tab = ombrixTestWidgets("Ombrix::ViewerTab")[0]
gl = [w for w in tab.findChildren(QtWidgets.QWidget) if w.metaObject().className() == "Ombrix::ViewerGL"][0]
top = gl.mapToGlobal(QtCore.QPoint(0, 0)).y()
places = [ombrixTestCentre(gl)]
for button in tab.findChildren(QtWidgets.QPushButton):
    if button.isVisible() and button.isEnabled() and button.isCheckable():
        centre = button.mapToGlobal(button.rect().center())
        if centre.y() < top:
            places.append("%d %d" % (centre.x(), centre.y()))
print(";".join(places))
)py";

struct Point {
    QString x, y;
};

std::vector<Point> placesOf(DrivenProgram& program) {
    const PythonAnswer answer = program.python(kPlaces);
    std::vector<Point> places;
    if (!answer.ok) return places;
    for (const QString& place : QString::fromStdString(answer.output).trimmed().split(';')) {
        const QStringList xy = place.split(' ');
        if (xy.size() == 2) places.push_back({xy[0], xy[1]});
    }
    return places;
}

/// One step of the user over the viewer, through xdotool; its name.
std::string step(std::mt19937& rng, const std::vector<Point>& places) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const Point& middle = places.front();
    static const char* keys[] = {"r",       "g",      "b",       "a",      "y",      "m",       "plus",
                                 "minus",   "f",      "shift+c", "w",      "Return", "shift+w", "ctrl+p",
                                 "alt+1",   "alt+3",  "1",       "2",      "shift+1", "shift+2", "p"};
    const int kind = pick(5);
    const QString dx = QString::number(middle.x.toInt() + pick(121) - 60);
    const QString dy = QString::number(middle.y.toInt() + pick(81) - 40);
    if (kind == 0 || places.size() < 2) {
        const char* key = keys[pick(static_cast<int>(std::size(keys)))];
        xdotool({"mousemove", middle.x, middle.y});
        xdotool({"key", "--clearmodifiers", key});
        return std::string("key ") + key;
    }
    if (kind == 1) {
        const QString button = pick(2) ? "4" : "5";
        xdotool({"mousemove", dx, dy});
        xdotool({"click", button});
        return "wheel " + button.toStdString();
    }
    if (kind == 2) {
        xdotool({"mousemove", middle.x, middle.y});
        xdotool({"mousedown", "2"});
        xdotool({"mousemove", dx, dy});
        xdotool({"mouseup", "2"});
        return "pan";
    }
    const size_t which = 1 + pick(static_cast<int>(places.size() - 1));
    xdotool({"mousemove", places[which].x, places[which].y});
    xdotool({"click", "1"});
    return "button " + std::to_string(which);
}

struct Outcome {
    std::string steps;
    std::string differences;
};

void killedAfterAHistory(unsigned seed, int steps, Outcome& outcome) {
    ProgramHome home({{"autoSaveDelay", 1}});
    const QString recovered = QString::fromStdString(home.path("recovered.oxp"));
    QString atAutoSave;
    {
        DrivenProgram program(home);
        ASSERT_TRUE(program.waitUntilReady());
        const PythonAnswer graph = program.python(kGraph);
        ASSERT_TRUE(graph.ok) << graph.output;
        program.focusMainWindow();
        wait(500);
        std::mt19937 rng(seed);
        for (int i = 0; i < steps; ++i) {
            // The tool bars move as the settings change: their places are asked for again before each step.
            const std::vector<Point> places = placesOf(program);
            ASSERT_FALSE(places.empty());
            outcome.steps += step(rng, places) + "; ";
            wait(80);
        }
        // The last edit is auto-saved a second later; the file then stays as it is.
        QString last;
        for (int i = 0; i < 100; ++i) {
            wait(200);
            const QStringList saves = home.untitledAutoSaves();
            const QString now = saves.size() == 1 ? contents(saves.front()) : QString();
            if (!now.isEmpty() && now == last && i > 12) break;
            last = now;
        }
        ASSERT_FALSE(last.isEmpty()) << "an auto-save of the untitled project";
        atAutoSave = keptOfTheWindow(last);
        program.killHard();
    }
    DrivenProgram again(home);
    ASSERT_TRUE(answerWindow(again.run(), "^Auto-save$", "Return")) << "the start offers the auto-save back";
    ASSERT_TRUE(again.waitUntil("print('yes' if app1.getNode('Roto1') and app1.saveTempProject('" +
                                recovered.toStdString() + "') else 'no')"));
    outcome.differences = differences(atAutoSave, keptOfTheWindow(contents(recovered)));
}

TEST(ViewerAutoSave, AKillAfterARandomHistoryOfTheViewerGivesBackWhatTheLastAutoSaveKept) {
    unsigned first = 1, last = 2;
    int steps = 12;
    if (const char* range = std::getenv("OMBRIX_AUTOSAVE_SEEDS")) {
        std::sscanf(range, "%u-%u", &first, &last);
        last = std::max(first, last);
    }
    if (const char* n = std::getenv("OMBRIX_AUTOSAVE_STEPS")) steps = std::max(1, std::atoi(n));
    int failed = 0;
    for (unsigned seed = first; seed <= last; ++seed) {
        Outcome outcome;
        ASSERT_NO_FATAL_FAILURE(killedAfterAHistory(seed, steps, outcome)) << "seed " << seed << ": " << outcome.steps;
        if (!outcome.differences.empty()) ++failed;
        EXPECT_EQ(outcome.differences, "") << "seed " << seed << ": " << outcome.steps << "\n" << outcome.differences;
    }
    std::cerr << "killed histories: " << (last - first + 1) << " seeds of " << steps << " steps, " << failed
              << " with differences\n";
}

}  // namespace
}  // namespace Ombrix::Test
