/*
 * Carries out a command line in one pass: Python commands first, then a single mode picked by
 * run(). When a file is to be rendered, it is loaded before anything else, because writers and
 * readers are looked up by name in the resulting project. Writer arguments become a list of render
 * work, reader arguments change file names in place, and only then is the whole list handed to the
 * application. An exception ends the pass at once, while markRunFailed() records a failure and
 * lets it continue.
 */
#include "engine/app/instance/StartupWork.h"

#include <QFileInfo>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/instance/WriterRenderQueue.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

class StartupWork {
    Q_DECLARE_TR_FUNCTIONS(AppInstance)

public:
    // Keeps references to both arguments, so they must outlive the object. Only the file
    // information is its own.
    StartupWork(AppInstance& app, const CLArgs& args) : _app(app), _args(args), _file(args.getScriptFilename()) {}

    void run() {
        _app.executeCommandLinePythonCommands(_args);
        // The order of the tests sets the priority: a documentation export wins over interpreter
        // mode, and that over a file. A file name given outside background mode falls through to
        // the last branch, which does not load it.
        if (!_args.getExportDocsPath().isEmpty()) {
            if (!_app.exportDocs(_args.getExportDocsPath())) appPTR->markRunFailed();
        } else if (_args.isInterpreterMode()) {
            runInterpreter();
        } else if (!_args.getScriptFilename().isEmpty() && appPTR->isBackground()) {
            runFile();
        } else {
            _app.execOnProjectCreatedCallback();
            runOnLoadScript();
        }
    }

private:
    static std::invalid_argument refusal(const QString& text) { return std::invalid_argument(text.toStdString()); }

    void runInterpreter() {
        // Here a file that is missing or of another type is no error, and the interpreter still
        // opens. A project that fails to load does throw, and the interpreter is then not reached.
        if (_file.exists()) loadFile();
        runOnLoadScript();
        if (!appPTR->isTerminationRequested()) appPTR->launchPythonInterpreter();
    }

    void runFile() {
        if (!_file.exists()) throw refusal(tr("%1: No such file.").arg(_args.getScriptFilename()));
        if (!loadFile()) {
            throw refusal(tr("%1 only accepts python scripts or .oxp project files.").arg(kApplicationName));
        }
        runOnLoadScript();
        // The loaded script or the on-load script may have asked to quit, in which case no render
        // may start.
        if (appPTR->isTerminationRequested()) return;

        // Filled completely before rendering starts, so a wrong name in a later argument stops the
        // run before frames are written. Two writers with the ranges 1-10 and 20-30 give four
        // entries; without ranges, each writer gets one entry.
        std::list<AppInstance::RenderWork> request;
        for (const CLArgs::WriterArg& writer : _args.getWriterArgs()) {
            appendRenderWork(writer.fromOutputOption ? createWriterForOutput(writer) : prepareWriter(writer),
                             _args.getFrameRanges(), _args.areRenderStatsEnabled(), &request);
        }
        for (const CLArgs::ReaderArg& reader : _args.getReaderArgs()) prepareReader(reader);
        // Each writer argument adds at least one entry, so the list is empty only when the command
        // line names no writer.
        if (request.empty()) {
            _app.startWritersRenderingFromNames(_args.areRenderStatsEnabled(), false, {}, _args.getFrameRanges());
        } else {
            _app.startWritersRendering(false, request);
        }
    }

    /// False when the file is neither a project nor a script.
    bool loadFile() {
        // The comparison is case-sensitive and looks at the last extension only: "shot.v2.py" is a
        // script, "shot.PY" is not.
        if (_file.suffix() == "py") {
            _app.loadPythonScript(_file);
            return true;
        }
        if (_file.suffix() != kProjectFileExtension) return false;
        const ProjectPtr project = _app.getProject();
        // path() has no trailing slash, so one is added: "jobs/a.oxp" is passed as "jobs/" and
        // "a.oxp".
        if (!project->loadProject(_file.path() + '/', _file.fileName()))
            throw refusal(tr("Project file loading failed."));
        // What renders without some of its nodes or links is not what was asked for.
        if (!project->wasLoadedCompletely()) appPTR->markRunFailed();
        return true;
    }

    // Runs after the project is loaded, so the script finds it in place. A script file that does
    // not exist is skipped silently.
    void runOnLoadScript() {
        const QFileInfo script(_args.getDefaultOnProjectLoadedScript());
        if (script.exists() && !appPTR->isTerminationRequested()) _app.loadPythonScript(script);
    }

    template <typename FileKnob>
    static void setFilename(const EffectInstance& effect, const QString& filename) {
        // The template argument selects the knob class, which differs between readers and writers.
        // An effect without such a knob is left unchanged.
        if (const auto knob = effect.getKnobByNameAndType<FileKnob>("filename")) knob->setValue(filename.toStdString());
    }

    // findWriter() throws for an unknown or unsuitable name, so the pointer can be used without a
    // null test. An empty file name keeps the one set in the project.
    OutputEffectInstance* prepareWriter(const CLArgs::WriterArg& arg) {
        OutputEffectInstance* writer = findWriter(_app, arg.name);
        // Leaving out a writer that the command line names would end the run as if its frames had been written.
        if (!canRender(*writer)) throw refusal(tr("%1 is disabled: it cannot render anything.").arg(arg.name));
        if (!arg.filename.isEmpty()) setFilename<KnobOutputFile>(*writer, arg.filename);
        return writer;
    }

    // Here the argument names an Output node, not a writer. A new writer is attached to whatever
    // feeds that node: if Blur1 feeds Output1, it also feeds the writer.
    OutputEffectInstance* createWriterForOutput(const CLArgs::WriterArg& arg) {
        CreateNodeArgs args(kPluginIdWrite, _app.getProject());
        args.disableInteraction();
        const NodePtr writer = _app.createWriter(arg.filename.toStdString(), args);
        if (!writer) throw std::runtime_error(tr("Failed to create writer for %1.").arg(arg.filename).toStdString());

        const NodePtr output = _app.getNodeByFullySpecifiedName(arg.name.toStdString());
        if (!output || output->getPluginID() != kPluginIdOutput) {
            throw refusal(tr("%1 is not the name of a valid Output node of the script").arg(arg.name));
        }
        if (const NodePtr source = output->getRealInput(0)) writer->connectInput(source, 0);
        // Looking the new node up by its full name puts it through the same checks as a named
        // writer and yields the type the render list needs.
        return findWriter(_app, QString::fromStdString(writer->getFullyQualifiedName()));
    }

    void prepareReader(const CLArgs::ReaderArg& arg) {
        const NodePtr node = _app.getNodeByFullySpecifiedName(arg.name.toStdString());
        if (!node) {
            throw refusal(tr("%1 does not belong to the project file. Please enter a valid Read node script-name.")
                              .arg(arg.name));
        }
        if (!node->getEffectInstance()->isReader()) {
            throw refusal(tr("%1 is not a Read node! It cannot render anything.").arg(arg.name));
        }
        // Unlike for a writer, an empty file name is refused, since replacing the file is all a
        // reader argument does.
        if (arg.filename.isEmpty()) {
            throw refusal(tr("%1: Filename specified is empty but [-i] or [--reader] was passed to the command-line.")
                              .arg(arg.name));
        }
        setFilename<KnobFile>(*node->getEffectInstance(), arg.filename);
    }

    AppInstance& _app;
    const CLArgs& _args;
    const QFileInfo _file;
};

}  // namespace

// The worker lives for this call only, and its exceptions pass on to the caller.
void runStartupWork(AppInstance& app, const CLArgs& args) {
    StartupWork(app, args).run();
}

}  // namespace Ombrix
