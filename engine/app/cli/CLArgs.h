#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <list>
#include <string>

#include "engine/app/cli/FrameList.h"

namespace Ombrix {

/// The command line of either program. Constructing one parses it and prints its messages on standard output.
/// Arguments that mean nothing are ignored.
class CLArgs {
    Q_DECLARE_TR_FUNCTIONS(CLArgs)

public:
    /// A `-w` or `-o` option.
    struct WriterArg {
        /// The writer, or for `-o` the Output node that a new writer replaces.
        QString name;
        /// Empty when none was given.
        QString filename;
        bool fromOutputOption = false;
    };

    /// A `-i` option.
    struct ReaderArg {
        QString name;
        QString filename;
    };

    /// No command line at all.
    CLArgs() = default;
    /// The first argument is the program. `argv` is UTF-8.
    CLArgs(int argc, char** argv, bool forceBackground);
    CLArgs(int argc, wchar_t** argv, bool forceBackground);
    CLArgs(const QStringList& arguments, bool forceBackground);

    static void printBackGroundWelcomeMessage();
    static void printUsage(const std::string& programName);

    /// 1 after an error, the usage or the version: the program then exits with it.
    int getError() const { return _error; }
    bool isEmpty() const { return _empty; }
    bool isBackgroundMode() const { return _backgroundMode; }
    bool isInterpreterMode() const { return _interpreterMode; }
    bool isLoadedUsingDefaultSettings() const { return _useDefaultSettings; }
    bool isCacheClearRequestedOnLaunch() const { return _clearCache; }
    bool areRenderStatsEnabled() const { return _renderStats; }

    /// The project or script; canonical when it exists.
    const QString& getScriptFilename() const { return _scriptFilename; }
    /// True unless a project is given.
    bool isPythonScript() const { return _pythonScript; }
    const QString& getDefaultOnProjectLoadedScript() const { return _onLoadScript; }
    /// The first unused argument whose extension has a reader. Needs the plug-ins; main thread.
    const QString& getImageFilename() const;

    const std::list<WriterArg>& getWriterArgs() const { return _writers; }
    const std::list<ReaderArg>& getReaderArgs() const { return _readers; }
    bool hasFrameRange() const { return !_frameRanges.empty(); }
    const std::list<FrameRange>& getFrameRanges() const { return _frameRanges; }
    /// Python statements, in UTF-8.
    const std::list<std::string>& getPythonCommands() const { return _pythonCommands; }
    const std::list<std::string>& getSettingCommands() const { return _settingCommands; }
    const QString& getIPCPipeName() const { return _ipcPipeName; }
    const QString& getExportDocsPath() const { return _exportDocsPath; }

    // What a crash reporter passes. The numbers are -1 when not given.
    const QString& getBreakpadProcessExecutableFilePath() const { return _breakpadExecutable; }
    const QString& getBreakpadPipeFilePath() const { return _breakpadPipe; }
    const QString& getBreakpadComPipeFilePath() const { return _breakpadComPipe; }
    qint64 getBreakpadProcessPID() const { return _breakpadPID; }
    int getBreakpadClientFD() const { return _breakpadClientFD; }

private:
    friend class CommandLineParser;

    int _error = 0;
    bool _empty = true;
    bool _backgroundMode = false;
    bool _interpreterMode = false;
    bool _useDefaultSettings = false;
    bool _clearCache = false;
    bool _renderStats = false;
    bool _pythonScript = false;
    QString _scriptFilename;
    QString _onLoadScript;
    std::list<WriterArg> _writers;
    std::list<ReaderArg> _readers;
    std::list<FrameRange> _frameRanges;
    std::list<std::string> _pythonCommands;
    std::list<std::string> _settingCommands;
    QString _ipcPipeName;
    QString _exportDocsPath;
    QString _breakpadExecutable;
    QString _breakpadPipe;
    QString _breakpadComPipe;
    qint64 _breakpadPID = -1;
    int _breakpadClientFD = -1;
    QStringList _unusedArguments;
    mutable QString _imageFilename;
};

}  // namespace Ombrix
