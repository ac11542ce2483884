/*
 * Works through a list of arguments and stores what it learns in a CLArgs. parse() runs the steps
 * in turn: they find options in the shared list and take values out of it, and what remains at the
 * end becomes the unused arguments. Values that belong to an option are reserved early, so that
 * the search for the project and the frame range does not swallow them. A problem is thrown as
 * Stop, which skips the remaining steps.
 */
#include "engine/app/cli/CommandLineParser.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <iostream>

#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/python/ScriptNames.h"

namespace Ombrix {

namespace {

/// Ends the parse with an error status, after printing the message if there is one.
struct Stop {
    // Empty when the text has been printed already, as after the usage.
    QString message;
};

void print(const QString& message) {
    std::cout << message.toStdString() << std::endl;
}

QString withoutQuotes(const QString& argument) {
    // The size test keeps a lone quote as it is, since that one character both starts and ends
    // with a quote.
    const bool quoted = argument.size() > 1 && argument.startsWith('"') && argument.endsWith('"');
    return quoted ? argument.mid(1, argument.size() - 2) : argument;
}

/// Script names joined by dots, or nothing.
bool isNodePath(const QString& path) {
    const QStringList names = path.split('.');
    // Splitting an empty path gives one empty name, which the test would refuse, so the empty path
    // is accepted first. In "a..b" the empty name in the middle fails.
    return path.isEmpty() || std::all_of(names.begin(), names.end(), [](const QString& name) {
               return !name.isEmpty() && Python::makeNameScriptFriendly(name.toStdString()) == name.toStdString();
           });
}

QString pythonStringLiteral(const QString& text) {
    QString literal;
    for (const QChar c : text) {
        // The text ends up between double quotes in Python source: a quote becomes \x22, a
        // backslash \x5c and a line feed \x0a. Two hex digits are enough, as the characters
        // escaped here are below 0x80.
        const bool isPlain = c >= ' ' && c != '"' && c != '\\';
        literal += isPlain ? QString(c) : QString::asprintf("\\x%02x", c.unicode());
    }
    return '"' + literal + '"';
}

/// What follows "--output" or "-o", when the argument starts like an output option.
std::optional<QString> outputIndexText(const QString& argument) {
    // The short form needs a digit or the end after it: "-o" gives an empty text, "-o2" gives "2"
    // and "-open" gives nothing. The long form takes whatever follows, so "--output3" gives "3".
    static const QRegularExpression option("^(?:--output|-o(?=\\d|$))(.*)");
    const QRegularExpressionMatch match = option.match(argument);
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

}  // namespace

// An empty list gives an empty program name and no arguments.
CommandLineParser::CommandLineParser(const QStringList& arguments, CLArgs& result)
    : _program(withoutQuotes(arguments.value(0))), _result(result) {
    for (const QString& argument : arguments.mid(1)) _arguments.push_back({withoutQuotes(argument)});
}

// The order matters. Flags come first because later steps ask for the mode. Values are reserved
// before the file and the frame range are picked from anywhere on the line. Those two are gone
// before the writers read what follows their names, so in "-w W p.oxp" the project is not mistaken
// for the output file of W.
void CommandLineParser::parse() {
    try {
        parseVersionAndHelp();
        parseFlags();
        parseSingleValues();
        parseOnLoadScript();
        reserveOptionValues();
        parseFile();
        parseFrameRanges();
        parseSettings();
        parseCommands();
        parseWriters();
        parseReaders();
        parseOutputs();
    } catch (const Stop& stop) {
        if (!stop.message.isEmpty()) print(stop.message);
        // Fields set by the steps that finished keep their values, so the caller has to look at
        // the status first.
        _result._error = 1;
    }
    // Done after a stop as well. CLArgs::getImageFilename() searches these leftovers.
    for (const Argument& argument : _arguments) _result._unusedArguments << argument.text;
}

void CommandLineParser::parseVersionAndHelp() {
    // Tested before the help, so the version is what gets printed when both are given.
    if (takeFlag("--version", "-v")) {
        throw Stop{tr("%1 version %2 at commit %3 on branch %4")
                       .arg(kApplicationName, kVersionString, getGitCommit(), getGitBranch())};
    }
    if (takeFlag("--help", "-h")) {
        CLArgs::printUsage(_program.toStdString());
        throw Stop();
    }
}

void CommandLineParser::parseFlags() {
    _result._clearCache = takeFlag("--clear-cache");
    _result._useDefaultSettings = takeFlag("--no-settings");
    // Or-ed in, so that a background mode forced through the constructor survives a line without
    // -b.
    _result._backgroundMode |= takeFlag("--background", "-b");
    _result._interpreterMode = takeFlag("--interpreter", "-t");
    if (_result._interpreterMode) {
        // Later checks read both flags: parseFile() then accepts a line without a file, and
        // requireRenderMode() refuses writers, readers and outputs.
        _result._backgroundMode = true;
        print(
            tr("Note: -t argument given, loading in command-line interpreter mode, only Python commands / scripts "
               "are accepted"));
    }
    _result._renderStats = takeFlag("--render-stats", "-s");
}

void CommandLineParser::parseSingleValues() {
    // An absent option gives ifAbsent, an option at the end of the line stops with ifMissing, and
    // otherwise the next argument is the value, even if it starts with a dash.
    const auto value = [this](const char* option, const QString& ifMissing, const char* ifAbsent = "") {
        return takeOptionValue(option, nullptr, ifMissing).value_or(ifAbsent);
    };
    // toLongLong() gives 0 for text that is not a number, so -1 still means that the option was
    // absent.
    _result._breakpadPID =
        value("--breakpad_process_pid", tr("You must specify the breakpad process identifier"), "-1").toLongLong();
    _result._breakpadExecutable =
        value("--breakpad_process_exec", tr("You must specify the breakpad process executable file path"));
    _result._breakpadClientFD =
        value("--breakpad_client_fd", tr("You must specify the breakpad pipe client FD"), "-1").toInt();
    _result._breakpadPipe = value("--breakpad_pipe_path", tr("You must specify the breakpad pipe path"));
    _result._breakpadComPipe =
        value("--breakpad_com_pipe_path", tr("You must specify the breakpad communication pipe path"));
    _result._exportDocsPath = value("--export-docs", tr("You must specify the doc dir path"));
    _result._ipcPipeName = value("--IPCpipe", tr("You must specify the IPC pipe filename"));
}

void CommandLineParser::parseOnLoadScript() {
    const auto value =
        takeOptionValue("--onload", "-l", tr("--onload or -l specified, you must enter a script filename afterwards."));
    if (!value) return;
    const QString path = AppManager::qt_tildeExpansion(*value);
    // The canonical path is empty for a missing file, which serves as the existence test. It also
    // resolves links, so the suffix checked below is that of the real file: a link a.py to b.txt
    // stops the parse.
    _result._onLoadScript = QFileInfo(path).canonicalFilePath();
    if (_result._onLoadScript.isEmpty()) {
        print(tr("WARNING: --onload %1 ignored because the file does not exist.").arg(path));
    } else if (!_result._onLoadScript.endsWith(".py")) {
        throw Stop{tr("The optional on project load script must be a Python script (.py).")};
    }
}

void CommandLineParser::reserveOptionValues() {
    static const QStringList optionsWithValue = {"--setting", "--cmd", "-c", "--writer", "-w", "--reader", "-i"};
    // The position moves past a value together with its option, so a value that looks like an
    // option, as in "-c -w", does not reserve the argument after it.
    for (Position position = _arguments.begin(); position != _arguments.end();) {
        const QString& option = position++->text;
        if (position != _arguments.end() && optionsWithValue.contains(option)) position++->isReserved = true;
        const bool needsFile = option == "--reader" || option == "-i" || outputIndexText(option);
        // In "-i R a.oxp" the position is already past R, so this reserves a.oxp and keeps
        // parseFile() from taking it as the project.
        if (position != _arguments.end() && needsFile && !position->text.startsWith('-')) position++->isReserved = true;
    }
}

void CommandLineParser::parseFile() {
    std::optional<QString> file = takeFileWithExtension(kProjectFileExtension);
    const bool isProject = file.has_value();
    // A project wins over a script wherever the two stand on the line; the script then stays in
    // the list.
    if (!file) file = takeFileWithExtension("py");
    if (!file && _result._backgroundMode && !_result._interpreterMode) {
        throw Stop{tr("You must specify the filename of a script or %1 project. (.%2)")
                       .arg(kApplicationName, kProjectFileExtension)};
    }
    _result._pythonScript = !isProject;
    if (!file) return;
    const QFileInfo info(AppManager::qt_tildeExpansion(*file));
    // canonicalFilePath() is empty for a missing file, so the expanded path is kept in that case
    // and the name is not lost.
    _result._scriptFilename = info.exists() ? info.canonicalFilePath() : info.filePath();
}

void CommandLineParser::parseFrameRanges() {
    for (Position position = _arguments.begin(); position != _arguments.end(); ++position) {
        // parseFrameList() drops parts it cannot read, so the first unreserved argument with at
        // least one readable part gives the ranges for the whole run.
        if (!position->isReserved) _result._frameRanges = parseFrameList(position->text);
        if (_result.hasFrameRange()) {
            _arguments.erase(position);
            return;
        }
    }
}

void CommandLineParser::parseSettings() {
    const QString usage =
        tr("You must specify a setting name and value as \"name=value\" when using the --setting option");
    // The search starts from the front at each pass, which keeps the settings in order. In a
    // std::list, erasing the value leaves the position of the option valid, so the option can go
    // last.
    for (Position option; (option = findOption("--setting")) != _arguments.end(); _arguments.erase(option)) {
        const QString setting = takeValueAfter(option, usage);
        if (!setting.contains('=')) throw Stop{usage};
        // The cut is at the first '=': "a=b=c" sets the parameter a to b=c. The name is escaped
        // into a literal, but the value is inserted as Python source, so a string needs quotes of
        // its own.
        const QString statement = QString("OmbrixEngine.ombrix.getSettings().getParam(%1).setValue(%2)")
                                      .arg(pythonStringLiteral(setting.section('=', 0, 0)), setting.section('=', 1));
        _result._settingCommands.push_back(statement.toStdString());
    }
}

void CommandLineParser::parseCommands() {
    for (Position option; (option = findOption("--cmd", "-c")) != _arguments.end(); _arguments.erase(option)) {
        // The statement was reserved, so one such as "5" has not been taken for a frame range.
        const QString command = takeValueAfter(option, tr("You must specify a command when using the -c option"));
        _result._pythonCommands.push_back(command.toStdString());
    }
}

void CommandLineParser::parseWriters() {
    for (Position option; (option = findOption("--writer", "-w")) != _arguments.end(); _arguments.erase(option)) {
        const QString name = takeNodeNameAfter(option, "-w", "Write");
        // The first range on the line is gone by now, but in "-w A 1-10 -w B 1-10" the second one
        // still follows B. It is left for takeRangeAfter() instead of becoming the file name of B.
        const std::optional<QString> file = isRangeAfter(option) ? std::nullopt : takeFileAfter(option);
        takeRangeAfter(option, name);
        _result._writers.push_back({name, AppManager::qt_tildeExpansion(file.value_or("")), false});
    }
}

void CommandLineParser::parseReaders() {
    for (Position option; (option = findOption("--reader", "-i")) != _arguments.end(); _arguments.erase(option)) {
        const QString name = takeNodeNameAfter(option, "-i", "Read");
        const std::optional<QString> file = takeFileAfter(option);
        // A writer may go without a file, but a reader stops the parse when the line ends or an
        // argument with a dash comes next.
        if (!file) throw Stop{tr("You must specify the filename for the following Read node: ") + name};
        _result._readers.push_back({name, AppManager::qt_tildeExpansion(*file)});
    }
}

void CommandLineParser::parseOutputs() {
    QString index;
    for (Position option; (option = findOutputOption(&index)) != _arguments.end(); _arguments.erase(option)) {
        requireRenderMode("-o");
        // This refuses the end of the line; when another option follows instead, the file name is
        // stored empty.
        if (std::next(option) == _arguments.end()) throw Stop{tr("Filename is not optional with the -o option")};
        const std::optional<QString> file = takeFileAfter(option);
        takeRangeAfter(option, "Output" + index);
        _result._writers.push_back({"Output" + index, file.value_or(""), true});
    }
    // findOutputOption() leaves the index alone when it finds nothing, so a filled index means
    // that an output was taken.
    if (!index.isEmpty() && !_result.hasFrameRange())
        throw Stop{tr("A frame range must be set when using the -o option")};
}

CommandLineParser::Position CommandLineParser::findOption(const char* longName, const char* shortName) {
    // Whole arguments are compared, so "-w" does not match "-work". Without a match the result is
    // the end of the list.
    return std::find_if(_arguments.begin(), _arguments.end(), [&](const Argument& argument) {
        return argument.text == longName || (shortName && argument.text == shortName);
    });
}

CommandLineParser::Position CommandLineParser::findOutputOption(QString* index) {
    const Position option = std::find_if(_arguments.begin(), _arguments.end(), [](const Argument& argument) {
        return argument.text.startsWith("-o") || argument.text.startsWith("--output");
    });
    const std::optional<QString> text = option == _arguments.end() ? std::nullopt : outputIndexText(option->text);
    if (!text) return _arguments.end();
    *index = text->isEmpty() ? "1" : *text;
    bool isNumber = false;
    // Called for its flag alone, since the index is used as text: "-o" has become "1" and passes,
    // while "--outputx" leaves "x" and stops.
    index->toInt(&isNumber);
    if (!isNumber) throw Stop{tr("Wrong formating for the -o option")};
    return option;
}

bool CommandLineParser::takeFlag(const char* longName, const char* shortName) {
    const Position flag = findOption(longName, shortName);
    if (flag == _arguments.end()) return false;
    // One occurrence is taken; a repeated flag stays in the list.
    _arguments.erase(flag);
    return true;
}

std::optional<QString> CommandLineParser::takeOptionValue(const char* longName, const char* shortName,
                                                          const QString& ifMissing) {
    const Position option = findOption(longName, shortName);
    if (option == _arguments.end()) return {};
    return takeValueAfter(option, ifMissing);
}

QString CommandLineParser::takeValueAfter(Position option, const QString& ifMissing) {
    const Position value = std::next(option);
    if (value == _arguments.end()) throw Stop{ifMissing};
    // Copied first, because erasing the argument destroys its text.
    const QString text = value->text;
    _arguments.erase(value);
    return text;
}

std::optional<QString> CommandLineParser::takeFileAfter(Position option) {
    const Position file = std::next(option);
    if (file == _arguments.end() || file->text.startsWith('-')) return {};
    return takeValueAfter(option, {});
}

bool CommandLineParser::isRangeAfter(Position option) const {
    const Position next = std::next(option);
    if (next == _arguments.end() || next->isReserved) return false;
    // Read whole, so that a file name which holds a number between commas stays a file name.
    const std::list<FrameRange> ranges = parseFrameList(next->text);
    // "1-10,20" has one comma and gives two ranges, so it is a range; "shot,5" gives one range for
    // two parts, so it is a file name.
    return !ranges.empty() && ranges.size() == static_cast<std::size_t>(next->text.count(',') + 1);
}

void CommandLineParser::takeRangeAfter(Position option, const QString& name) {
    if (!isRangeAfter(option)) return;
    // The first range on the line has been taken for all: one that says otherwise would go unrendered.
    const QString range = takeValueAfter(option, {});
    // Steps and order count too: "1-10" differs from "1-10:1", because a step that was not given
    // is stored as INT_MIN.
    if (parseFrameList(range) != _result._frameRanges) {
        throw Stop{tr("The frame range %1 given after %2 differs from the one given before: the frame range is the "
                      "same for all the writers to render.")
                       .arg(range, name)};
    }
}

std::optional<QString> CommandLineParser::takeFileWithExtension(const QString& extension) {
    const Position file = std::find_if(_arguments.begin(), _arguments.end(), [&](const Argument& argument) {
        // Whatever its case: a file the user named is told apart by the loader, which refuses a suffix it does not
        // read, instead of being passed over as if no file were given.
        return !argument.isReserved && argument.text.endsWith('.' + extension, Qt::CaseInsensitive);
    });
    if (file == _arguments.end()) return {};
    const QString path = file->text;
    // Taken out of the list, so that the writers do not read it as their file.
    _arguments.erase(file);
    return path;
}

QString CommandLineParser::takeNodeNameAfter(Position option, const QString& optionName, const QString& nodeKind) {
    // Checked before the name, so that a wrong mode is reported rather than a missing name.
    requireRenderMode(optionName);
    const QString name = takeValueAfter(
        option, tr("You must specify the name of a %1 node when using the %2 option").arg(nodeKind, optionName));
    if (!isNodePath(name)) {
        throw Stop{tr("The name of the %1 node specified is not valid: it cannot contain non alpha-numerical "
                      "characters and must not start with a digit.")
                       .arg(nodeKind)};
    }
    return name;
}

void CommandLineParser::requireRenderMode(const QString& optionName) const {
    // Relies on parseFlags() having run. Interpreter mode sets the background flag as well, so it
    // has to be excluded separately.
    if (!_result._backgroundMode || _result._interpreterMode) {
        throw Stop{tr("You cannot use the %1 option in interactive or interpreter mode").arg(optionName)};
    }
}

}  // namespace Ombrix
