// The real program killed after a random history of its viewer's settings and panes, made with real input (keys, the
// wheel and drags over the image, clicks on the tool bars and tabs, splits dragged): the next start offers the last
// auto-save back, and the window that it restores keeps everything that auto-save kept of the viewer, the panes and
// the open panels.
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

/// Where the pointer goes, one place a line: "v" the viewer's middle, "b" a checkable button of its top tool bars,
/// "h" the handle of a split ("x y" and 1 when it moves across, 2 up and down), "t" a tab of a pane.
constexpr char kPlaces[] = R"py(
def _centre(widget, rect=None):
    point = widget.mapToGlobal((rect or widget.rect()).center())
    return "%d %d" % (point.x(), point.y())
tab = ombrixTestWidgets("Ombrix::ViewerTab")[0]
gl = [w for w in tab.findChildren(QtWidgets.QWidget) if w.metaObject().className() == "Ombrix::ViewerGL"][0]
top = gl.mapToGlobal(QtCore.QPoint(0, 0)).y()
lines = ["v " + _centre(gl)]
for button in tab.findChildren(QtWidgets.QPushButton):
    if button.isVisible() and button.isEnabled() and button.isCheckable():
        if button.mapToGlobal(button.rect().center()).y() < top:
            lines.append("b " + _centre(button))
for split in ombrixTestWidgets("Ombrix::Splitter"):
    if split.count() == 2 and split.handle(1).isVisible():
        across = split.orientation() == QtCore.Qt.Horizontal
        lines.append("h " + _centre(split.handle(1)) + (" 1" if across else " 2"))
for bar in ombrixTestWidgets("Ombrix::TabBar"):
    for i in range(bar.count()):
        lines.append("t " + _centre(bar, bar.tabRect(i)))
print("\n".join(lines))
)py";

struct Place {
    QString x, y;
    bool across = true;
};

struct Places {
    Place viewer;
    std::vector<Place> buttons, handles, tabs;
};

bool placesOf(DrivenProgram& program, Places& places) {
    const PythonAnswer answer = program.python(kPlaces);
    if (!answer.ok) return false;
    bool viewer = false;
    for (const QString& line : QString::fromStdString(answer.output).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ');
        if (parts.size() < 3) continue;
        Place place{parts[1], parts[2], parts.size() < 4 || parts[3] == "1"};
        if (parts[0] == "v") {
            places.viewer = place;
            viewer = true;
        } else if (parts[0] == "b") {
            places.buttons.push_back(place);
        } else if (parts[0] == "h") {
            places.handles.push_back(place);
        } else if (parts[0] == "t") {
            places.tabs.push_back(place);
        }
    }
    return viewer;
}

QString offset(const QString& value, int by) { return QString::number(value.toInt() + by); }

/// One step of the user, through xdotool: keys, the wheel and a pan over the viewer, its tool-bar buttons, a split
/// dragged, a tab brought to the front. Its name.
std::string step(std::mt19937& rng, const Places& places) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const Place& middle = places.viewer;
    static const char* keys[] = {"r",       "g",      "b",       "a",      "y",      "m",       "plus",
                                 "minus",   "f",      "shift+c", "w",      "Return", "shift+w", "ctrl+p",
                                 "alt+1",   "alt+3",  "1",       "2",      "shift+1", "shift+2", "p"};
    const int kind = pick(7);
    const QString dx = offset(middle.x, pick(121) - 60), dy = offset(middle.y, pick(81) - 40);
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
    if ((kind == 3 || kind == 4) && !places.buttons.empty()) {
        const size_t which = pick(static_cast<int>(places.buttons.size()));
        xdotool({"mousemove", places.buttons[which].x, places.buttons[which].y});
        xdotool({"click", "1"});
        return "button " + std::to_string(which);
    }
    if (kind == 5 && !places.handles.empty()) {
        const Place& handle = places.handles[pick(static_cast<int>(places.handles.size()))];
        const int by = pick(121) - 60;
        xdotool({"mousemove", handle.x, handle.y});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 3; ++i) {
            xdotool({"mousemove", handle.across ? offset(handle.x, by * i / 3) : handle.x,
                     handle.across ? handle.y : offset(handle.y, by * i / 3)});
        }
        xdotool({"mouseup", "1"});
        return "split by " + std::to_string(by);
    }
    if (kind == 6 && !places.tabs.empty()) {
        const size_t which = pick(static_cast<int>(places.tabs.size()));
        xdotool({"mousemove", places.tabs[which].x, places.tabs[which].y});
        xdotool({"click", "1"});
        return "tab " + std::to_string(which);
    }
    const char* key = keys[pick(static_cast<int>(std::size(keys)))];
    xdotool({"mousemove", middle.x, middle.y});
    xdotool({"key", "--clearmodifiers", key});
    return std::string("key ") + key;
}

/// Has the program take in every event that the X server owes it for the input sent so far; it handles them at its
/// next turn of events, before the request after this one, which it reads on a later turn.
bool takeInInput(DrivenProgram& program) { return program.python("QtGui.QGuiApplication.sync()\n").ok; }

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
        ASSERT_TRUE(program.waitUntil("print('yes' if QtWidgets.QApplication.activeWindow() else 'no')"));
        std::mt19937 rng(seed);
        for (int i = 0; i < steps; ++i) {
            // The tool bars and panes move as the settings change: their places are asked for before each step.
            Places places;
            ASSERT_TRUE(placesOf(program, places));
            outcome.steps += step(rng, places) + "; ";
            ASSERT_TRUE(takeInInput(program));
        }
        // The last edit is auto-saved a second later; the file then stays as it is. The program's auto-save timer
        // cannot be seen from this process: the file is read until it has stayed the same past that delay.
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
