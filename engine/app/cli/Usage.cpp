/*
 * Prints a short banner and the full help on standard output. Both are translated templates with
 * numbered markers, filled with the names from Version.h just before printing. The help also shows
 * the name under which the program was started, which CommandLineParser passes in when it meets
 * the help option. Neither method touches the state of a CLArgs, so they work while one is still
 * being filled.
 */
#include <iostream>

#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"

namespace Ombrix {

void CLArgs::printBackGroundWelcomeMessage() {
    // The three literals are one string to the compiler, so the banner is looked up as a single
    // message. The lookup uses the source text itself as the key: after a change of wording here,
    // the banner appears untranslated until the translations are updated too. The marker %1 occurs
    // twice and both places receive the application name.
    const QString banner =
        tr("%1 Version %2\n"
           "Copyright (C) the %1 developers\n"
           ">>>Use the --help or -h option to print usage.<<<");
    // The name and the version go in with one call, which fills the markers in a single pass and
    // does not search the inserted text again.
    std::cout << banner.arg(kApplicationName, kVersionString).toStdString() << std::endl;
}

// The parser hands over the first argument of the command line, without surrounding quotes, so a
// program started by its full path is shown with that path. The name must be UTF-8, as
// fromStdString() expects. Returning from here does not end the program: the parser throws a Stop
// without a message afterwards, and the caller sees the error status.
void CLArgs::printUsage(const std::string& programName) {
    // A raw string, so line breaks, indentation and quotes are printed as they stand. The text is
    // kept by hand: an option added to or renamed in CommandLineParser has to be changed here too.
    // The breakpad options, --export-docs and --IPCpipe are accepted by the parser but not listed.
    // A percent sign before a digit is a marker, and a digit right after %1 would be read as part
    // of its number. The sample paths spell out the project extension, so they do not follow
    // kProjectFileExtension.
    const QString usage = tr(R"usage(%3 usage:
Three distinct execution modes exist in background mode:
- The execution of %1 projects (.%2)
- The execution of Python scripts that contain commands for %1
- An interpreter mode where commands can be given directly to the Python
  interpreter

General options:
  -h [ --help ]
    Produce help message.
  -v [ --version ]
    Print informations about %1 version.
  -b [ --background ]
    Enable background rendering mode. No graphical interface is shown.
    When using %1Renderer or the -t option, this argument is implicit
    and does not have to be given.
    If using %1 and this option is not specified, the project is loaded
    as if opened from the file menu.
  -t [ --interpreter ] <python script file path>
    Enable Python interpreter mode.
    Python commands can be given to the interpreter and executed on the fly.
    An optional Python script filename can be specified to source a script
    before the interpreter is made accessible.
    Note that %1 will not start rendering any Write node of the sourced
    script: it must be started explicitely.
    %1Renderer and %1 do the same thing in this mode, only the
    init.py script is loaded.
  --clear-cache
    Clears the cache on startup.
  --no-settings
    When passed on the command-line, the %1 settings will not be restored
    from the preferences file on disk so that %1 uses the default ones.
  --setting name=value
    Sets the named %1 setting to the given value. This is done after loading
    the settings and prior to executing Python commands or loading the project.
  -c [ --cmd ] "PythonCommand"
    Execute custom Python code passed as a script prior to executing the Python
    script or loading the project passed as parameter. This option may be used
    multiple times and each python command is executed in the order given on
    the command-line.


Options for the execution of %1 projects:
  %3 <project file path> [options]
  -w [ --writer ] <Writer node script name> [<filename>] [<frameRange>]
    Specify a Write node to render.
    When in background mode, the renderer only renders the node script name
    following this argument. If no such node exists in the project file, the
    process will abort.
    Note that if there is no --writer option, it renders all the writers in
    the project.
    After the writer node script name you can pass an optional output
    filename and pass an optional frame range in the format:
      <firstFrame>-<lastFrame> (e.g: 10-40).
      The frame-range can also contain a frame-step indicating how many steps
      the timeline should do before rendering a frame:
       <firstFrame>-<lastFrame>:<frameStep> (e.g:1-10:2 Would render 1,3,5,7,9)
      You can also specify multiple frame-ranges to render by separating them
      with commas:
      1-10:1,20-30:2,40-50
      Individual frames can also be specified:
      1329,2450,123,1-10:2
    Note that several -w options can be set to specify multiple Write nodes
    to render.
    Note that if specified, the frame range is the same for all Write nodes
    to render.
    You may only specify absolute file paths to the writer optional filename.
  -i [ --reader ] <reader node script name> <filename>
     Specify the input file/sequence/video to load for the given Reader node.
     If the specified reader node cannot be found, the process will abort.
     You may only specify absolute file paths to the reader filename.
  -l [ --onload ] <python script file path>
    Specify a Python script to be executed after a project is created or
    loaded.
    Note that this is executed in GUI mode or with OmbrixRenderer, after
    executing the callbacks onProjectLoaded and onProjectCreated.
    The rules on the execution of Python scripts (see below) also apply to
    this script.
  -s [ --render-stats]
     Enable render statistics that will be produced for
     each frame in form of a file located next to the image produced by
     the Writer node, with the same name and a -stats.txt extension. The
     breakdown contains informations about each nodes, render times etc...
     This option is useful for debugging purposes or to control that a render
     is working correctly.
     **Please note** that it does not work when writing video files.
Sample uses:
  %1 /Users/Me/MyOmbrixProjects/MyProject.oxp
  %1 -b -w MyWriter /Users/Me/MyOmbrixProjects/MyProject.oxp
  %1Renderer -w MyWriter /Users/Me/MyOmbrixProjects/MyProject.oxp
  %1Renderer -w MyWriter /FastDisk/Pictures/sequence'###'.exr 1-100 /Users/Me/MyOmbrixProjects/MyProject.oxp
  %1Renderer -w MyWriter -w MySecondWriter 1-10 /Users/Me/MyOmbrixProjects/MyProject.oxp
  %1Renderer -w MyWriter 1-10 -l /Users/Me/Scripts/onProjectLoaded.py /Users/Me/MyOmbrixProjects/MyProject.oxp

Options for the execution of Python scripts:
  %3 <Python script path> [options]
  [Note that the following does not apply if the -t option was given.]
  The script argument can either be the script of a Group that was exported
  from the graphical user interface, or an exported project, or a script
  written by hand.
  When executing a script, %1 first looks for a function with the
  following signature:
    def createInstance(app,group):
  If this function is found, it is executed, otherwise the whole content of
  the script is interpreted as though it were given to Python natively.
  In either case, the "app" variable is always defined and points to the
  correct application instance.
  Note that the GUI version of the program (%1) sources the script before
  creating the graphical user interface and does not start rendering.
  If in background mode, the nodes to render have to be given using the -w
  option (as described above) or with the following option:
  -o [ --output ] <filename> <frameRange>
    Specify an Output node in the script that should be replaced with a
    Write node.
    The option looks for a node named Output1 in the script and replaces it
    by a Write node (like when creating a Write node in interactive GUI mode).
    <filename> is a pattern for the output file names.
    <frameRange> must be specified if it was not specified earlier on the
    command line.
    This option can also be used to render out multiple Output nodes, in
    which case it has to be used like this:
    -o1 [ --output1 ] : look for a node named Output1.
    -o2 [ --output2 ] : look for a node named Output2 
    etc...
Sample uses:
  %1 /Users/Me/MyOmbrixScripts/MyScript.py
  %1 -b -w MyWriter /Users/Me/MyOmbrixScripts/MyScript.py
  %1Renderer -w MyWriter /Users/Me/MyOmbrixScripts/MyScript.py
  %1Renderer -o /FastDisk/Pictures/sequence'###'.exr 1-100 /Users/Me/MyOmbrixScripts/MyScript.py
  %1Renderer -o1 /FastDisk/Pictures/sequence'###'.exr -o2 /FastDisk/Pictures/test'###'.exr 1-100 /Users/Me/MyOmbrixScripts/MyScript.py
  %1Renderer -w MyWriter -o /FastDisk/Pictures/sequence'###'.exr 1-100 /Users/Me/MyOmbrixScripts/MyScript.py

Options for the execution of the interpreter mode:
  %3 -t [<Python script path>]
  %1 sources the optional script given as argument, if any, and then reads
  Python commands from the standard input, which are interpreted by Python.
Sample uses:
  %1 -t
  %1Renderer -t
  %1Renderer -t /Users/Me/MyOmbrixScripts/MyScript.py
)usage");
    // Arguments are matched to markers by rank, not by number: the first one replaces the lowest
    // marker found, and so on. %2 stands in the text just once, so a translation that drops it
    // would show the file extension where %3 expects the program name. Filling them in one call
    // also keeps a program name that contains "%1" unchanged. The template ends with its own line
    // break, so the stream is flushed without adding another.
    std::cout << usage.arg(kApplicationName, kProjectFileExtension, QString::fromStdString(programName)).toStdString()
              << std::flush;
}

}  // namespace Ombrix
