// The real renderer under faults: killed at random moments while it saves or renders, run against a full disk, with
// no one reading its log, and run eight times at once on one home. The files that it leaves are always whole.

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

#include "tests/e2e/RendererProcess.h"
#include "tests/e2e/faults/Launcher.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 16;
constexpr int kKills = 50;
/// Kills after a save or while one is written come within the first saves of a run: each save is like the others.
constexpr int kSavesToKillIn = 20;

std::string frameName(const std::string& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/o.%04d.exr", frame);
    return folder + name;
}

/// The bytes with every date and time blanked out: the files record when they were written.
std::string withoutDates(std::string bytes) {
    // The project writes a day of one digit as one digit ("Jan 1"), some other writers pad it ("Jan  1", "Jan 01").
    static const std::regex date(
        R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d|[A-Z][a-z]{2} [A-Z][a-z]{2} +\d{1,2} \d\d:\d\d:\d\d \d{4})");
    return std::regex_replace(bytes, date, "<date>");
}

/// What a render has left in its folder: the frames under their names, and the files being written under names of
/// their own.
struct FolderState {
    std::map<int, fs::path> frames;
    std::set<std::string> writing;
};

FolderState stateOf(const std::string& folder) {
    FolderState state;
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        const std::string name = item->path().filename();
        int frame = 0;
        if (std::sscanf(name.c_str(), "o.%04d.exr", &frame) == 1 && name.size() == 10) {
            state.frames[frame] = item->path();
        } else {
            state.writing.insert(name);
        }
    }
    return state;
}

/// What a run has shown so far: the files that it is writing, by name, and how many pieces of work (frames, saves)
/// it has finished.
struct Progress {
    std::set<std::string> writing;
    int finished = 0;
};

Progress renderProgress(const std::string& folder) {
    FolderState state = stateOf(folder);
    return {std::move(state.writing), static_cast<int>(state.frames.size())};
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        names.insert(item->path().filename());
    }
    return names;
}

/// The files that have the project's extension, beside it, and were not there `before`.
std::set<std::string> newProjectFiles(const fs::path& project, const std::set<std::string>& before) {
    std::set<std::string> files;
    for (const std::string& name : namesIn(project.parent_path())) {
        if (!before.count(name) && fs::path(name).extension() == project.extension()) files.insert(name);
    }
    return files;
}

/// The progress of a run that saves a project again and again: the project files that appear beside it, and how
/// many times the project was seen to change, replaced or written over. The names in `before` were there already.
class SaveProgress {
public:
    SaveProgress(fs::path project, std::set<std::string> before)
        : _project(std::move(project)), _before(std::move(before)) {}

    Progress operator()() {
        Progress progress;
        progress.writing = newProjectFiles(_project, _before);
        if (struct stat file; ::stat(_project.c_str(), &file) == 0) {
            const Version version{file.st_ino, file.st_mtim.tv_sec, file.st_mtim.tv_nsec, file.st_size};
            _changes += _version && *_version != version;
            _version = version;
        }
        progress.finished = _changes;
        return progress;
    }

private:
    fs::path _project;
    std::set<std::string> _before;
    using Version = std::tuple<ino_t, std::time_t, long, off_t>;
    std::optional<Version> _version;
    int _changes = 0;
};

/// When a run is killed, told by what it shows of its progress: as soon as the `count`-th file being written appears,
/// or the `count`-th piece of work is finished; or, before any file, after a share (in thousandths) of the time the
/// latest run took to start its first file.
struct KillMoment {
    enum Kind { eWhileWriting, eAfterFinished, eBeforeAnyFile } kind;
    int count;
};

/// Footage of `kFrames` noisy frames, and a saved project that blurs them by an amount that changes with the frame and
/// writes EXR files to out/.
class RendererFaults : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shell("oiiotool --frames 1-" + std::to_string(kFrames) +
                          " --pattern checker:width=16:height=16:color1=0.1,0.2,0.3:color2=0.9,0.4,0.5 320x180 3"
                          " --noise:type=uniform:min=0:max=0.2:seed={FRAME_NUMBER} --ch R,G,B,A=1.0 -d half -o " +
                          _dir.file("in.#.exr")));
        const std::string script = _dir.write("build.py", R"(
read = app.createNode('velkafx.openfx.ReadOIIO')
read.getParam('filename').setValue(folder + '/in.####.exr')
blur = app.createNode('kelvo.cimg.CImgBlur')
blur.connectInput(0, read)
assert blur.getParam('size').setExpression('frame % 5 + 1', False, 0)
write = app.createNode('velkafx.openfx.WriteOIIO')
write.getParam('filename').setValue(folder + '/out/o.####.exr')
write.connectInput(0, blur)
assert app.saveProject(folder + '/comp.oxp')
)");
        const Outcome built = renderer({"-t", "-c", "folder = '" + _dir.path() + "'", script});
        ASSERT_EQ(built.status, 0) << built.output;
        _project = readFile(project());
    }

    std::string project() const { return _dir.file("comp.oxp"); }
    std::string out() const { return _dir.file("out"); }

    Launch launch(const std::vector<std::string>& arguments, const std::string& home = {}) const {
        Launch launch;
        for (const QString& word : rendererCommand()) launch.arguments.push_back(word.toStdString());
        launch.arguments.push_back("--no-settings");
        launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
        launch.home = home.empty() ? _dir.path() : home;
        launch.log = _dir.file("log" + std::to_string(_logs++) + ".txt");
        return launch;
    }
    Outcome renderer(const std::vector<std::string>& arguments) const { return run(launch(arguments)); }

    /// Starts the run, watches its progress and kills the run at `moment`. Tells whether it was still running then.
    /// `untilFirstFile` is the time that the latest run took to start a file, kept up to date.
    static bool killAt(const Launch& launch, const std::function<Progress()>& observe, const KillMoment& moment,
                       Clock::duration* untilFirstFile) {
        const auto begin = Clock::now();
        const pid_t process = start(launch);
        std::set<std::string> written;
        for (bool anyFile = false;;) {
            int status = 0;
            if (::waitpid(process, &status, WNOHANG) == process) return false;
            const Progress progress = observe();
            written.insert(progress.writing.begin(), progress.writing.end());
            if (!anyFile && (!written.empty() || progress.finished > 0)) {
                anyFile = true;
                *untilFirstFile = Clock::now() - begin;
            }
            const bool reached =
                moment.kind == KillMoment::eWhileWriting ? static_cast<int>(written.size()) >= moment.count
                : moment.kind == KillMoment::eAfterFinished
                    ? progress.finished >= moment.count
                    : anyFile || Clock::now() - begin >= *untilFirstFile * moment.count / 1000;
            if (reached) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kill(process, SIGKILL);
        return waitFor(process) == -SIGKILL;
    }

    /// The frames that one complete render writes, by number.
    std::map<int, std::string> referenceFrames() const {
        const Outcome rendered = renderer({"-w", "Write1", "1-" + std::to_string(kFrames), project()});
        EXPECT_EQ(rendered.status, 0) << rendered.output;
        std::map<int, std::string> frames;
        for (int f = 1; f <= kFrames; ++f) frames[f] = withoutDates(readFile(frameName(out(), f)));
        fs::remove_all(out());
        return frames;
    }

    TempDir _dir;
    std::string _project;
    mutable int _logs = 0;
};

TEST_F(RendererFaults, ARenderKilledAtAnyMomentLeavesOnlyWholeFrames) {
    const std::map<int, std::string> reference = referenceFrames();
    const std::vector<std::string> arguments = {"-w", "Write1", "1-" + std::to_string(kFrames), project()};

    // The moments follow the run's own progress, however fast the machine's other work lets it go.
    std::mt19937 random(7);
    Clock::duration untilFirstFile{};
    int landed = 0, framesLeft = 0, writesCut = 0;
    for (int attempt = 0; landed < kKills && attempt < 6 * kKills; ++attempt) {
        const auto kind = static_cast<KillMoment::Kind>(attempt % 3);
        const int count = kind == KillMoment::eBeforeAnyFile ? static_cast<int>(random() % 1000)
                                                              : 1 + static_cast<int>(random() % (kFrames - 1));
        landed += killAt(launch(arguments), [&] { return renderProgress(out()); }, {kind, count}, &untilFirstFile);

        const FolderState left = stateOf(out());
        framesLeft += static_cast<int>(left.frames.size());
        writesCut += !left.writing.empty();
        for (const auto& [frame, path] : left.frames) {
            EXPECT_EQ(withoutDates(readFile(path)), reference.at(frame)) << path << " after kill " << attempt;
        }
        fs::remove_all(out());
    }
    EXPECT_EQ(landed, kKills) << "the kills should land during the runs";
    EXPECT_GT(framesLeft, 0) << "some kills should land after frames were written";
    EXPECT_GT(writesCut, 0) << "some kills should land while a frame was being written";
}

TEST_F(RendererFaults, ASaveKilledAtAnyMomentLeavesAProjectThatLoads) {
    // Loads the project and saves it again and again, to the same file.
    const std::string resave = _dir.write(
        "resave.py", "loaded = app.loadProject(path)\nfor i in range(100):\n    assert loaded.saveProject(path)\n");
    const std::vector<std::string> arguments = {"-t", "-c", "path = '" + project() + "'", resave};
    const Outcome resaved = renderer(arguments);
    ASSERT_EQ(resaved.status, 0) << resaved.output;
    const std::string expected = withoutDates(readFile(project()));
    EXPECT_EQ(expected, withoutDates(_project)) << "a save of what was loaded is the same project";

    // The moments follow the run's own progress, however fast the machine's other work lets it go: the files that
    // each save writes beside the project, and the changes of the project.
    std::mt19937 random(11);
    Clock::duration untilFirstFile{};
    int landed = 0, savesCut = 0;
    for (int attempt = 0; landed < kKills && attempt < 6 * kKills; ++attempt) {
        const auto kind = static_cast<KillMoment::Kind>(attempt % 3);
        const int count = kind == KillMoment::eBeforeAnyFile ? static_cast<int>(random() % 1000)
                                                              : 1 + static_cast<int>(random() % kSavesToKillIn);
        const std::set<std::string> before = namesIn(_dir.path());
        landed += killAt(launch(arguments), SaveProgress(project(), before), {kind, count}, &untilFirstFile);

        EXPECT_EQ(withoutDates(readFile(project())), expected) << "after kill " << attempt;
        const std::set<std::string> cut = newProjectFiles(project(), before);
        savesCut += !cut.empty();
        for (const std::string& name : cut) fs::remove(_dir.file(name));
    }
    EXPECT_EQ(landed, kKills) << "the kills should land during the runs";
    EXPECT_GT(savesCut, 0) << "some kills should land while a save was being written";

    // What the kills left loads, and renders.
    const Outcome rendered = renderer({"-w", "Write1", "3-3", project()});
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    EXPECT_TRUE(fs::exists(frameName(out(), 3)));
}

TEST_F(RendererFaults, AFullDiskFailsASaveAndKeepsTheOldProject) {
    Launch save = launch({"-t", "-c", "path = '" + project() + "'",
                          _dir.write("save.py", "loaded = app.loadProject(path)\n"
                                                "loaded.getNode('Write1').getParam('filename').setValue('/x/o.####.exr')\n"
                                                "loaded.saveProject(path)\n")});
    save.fileSizeLimit = _project.size() / 2;
    const Outcome saved = run(save);
    EXPECT_EQ(saved.status, 1) << saved.output;
    EXPECT_THAT(saved.output, HasSubstr("Failed to save to " + project()));
    EXPECT_EQ(readFile(project()), _project);
    for (const auto& item : fs::directory_iterator(_dir.path())) {
        EXPECT_THAT(item.path().filename().string(), testing::Not(HasSubstr("tmp"))) << "a file beside is left";
    }
}

TEST_F(RendererFaults, AFullDiskFailsARenderAndLeavesNoPartOfAFrame) {
    Launch render = launch({"-w", "Write1", "1-3", project()});
    render.fileSizeLimit = 4096;
    const Outcome rendered = run(render);
    EXPECT_EQ(rendered.status, 1) << rendered.output;
    // Frames render side by side, so any of the three may be the first to meet the limit.
    EXPECT_THAT(rendered.output, testing::AnyOf(HasSubstr("Cannot write " + frameName(out(), 1)),
                                                HasSubstr("Cannot write " + frameName(out(), 2)),
                                                HasSubstr("Cannot write " + frameName(out(), 3))));
    EXPECT_THAT(rendered.output, testing::Not(HasSubstr("Rendering finished")));
    EXPECT_TRUE(!fs::exists(out()) || fs::is_empty(out()));
    EXPECT_EQ(readFile(project()), _project);
}

// A farm that pipes the log into a program of its own, which ends or is restarted during the render.
TEST_F(RendererFaults, ALogReaderThatGoesAwayLosesTheLogButNoFrame) {
    const std::map<int, std::string> reference = referenceFrames();
    Launch render = launch({"-w", "Write1", "1-" + std::to_string(kFrames), project()});
    render.logReaderGone = true;
    EXPECT_EQ(waitFor(start(render)), 0);
    for (int f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(withoutDates(readFile(frameName(out(), f))), reference.at(f)) << "frame " << f;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), kFrames)
        << "a file being written is left";
}

// Farm machines that share one home, and so one cache folder, each render two frames of the range at the same time.
TEST_F(RendererFaults, EightRenderersSharingAHomeWriteWhatOneWrites) {
    const std::map<int, std::string> reference = referenceFrames();
    const std::string home = _dir.file("farm");
    fs::create_directory(home);
    std::vector<std::pair<pid_t, std::string>> machines;
    for (int first = 1; first <= kFrames; first += 2) {
        const Launch machine = launch({"-w", "Write1", std::to_string(first) + "-" + std::to_string(first + 1),
                                       project()}, home);
        machines.emplace_back(start(machine), machine.log);
    }
    for (const auto& [process, log] : machines) EXPECT_EQ(waitFor(process), 0) << readFile(log);
    for (int f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(withoutDates(readFile(frameName(out(), f))), reference.at(f)) << "frame " << f;
    }
}

}  // namespace
}  // namespace Ombrix::Test
