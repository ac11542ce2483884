#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <list>
#include <optional>

namespace Ombrix {

class CLArgs;

/// Fills a CLArgs. It looks for the options in a fixed order, and each step sees only what the earlier ones left.
class CommandLineParser {
    Q_DECLARE_TR_FUNCTIONS(CLArgs)

public:
    CommandLineParser(const QStringList& arguments, CLArgs& result);

    void parse();

private:
    struct Argument {
        QString text;
        /// An option needs it, so it is neither the project nor the frame range.
        bool isReserved = false;
    };
    using Position = std::list<Argument>::iterator;

    void parseVersionAndHelp();
    void parseFlags();
    void parseSingleValues();
    void parseOnLoadScript();
    void reserveOptionValues();
    void parseFile();
    void parseFrameRanges();
    void parseSettings();
    void parseCommands();
    void parseWriters();
    void parseReaders();
    void parseOutputs();

    Position findOption(const char* longName, const char* shortName = nullptr);
    Position findOutputOption(QString* index);
    bool takeFlag(const char* longName, const char* shortName = nullptr);
    /// Takes the value of an option, if it is there, and leaves the option itself.
    std::optional<QString> takeOptionValue(const char* longName, const char* shortName, const QString& ifMissing);
    QString takeValueAfter(Position option, const QString& ifMissing);
    /// Takes the next argument unless it is an option.
    std::optional<QString> takeFileAfter(Position option);
    /// Whether the next argument is a frame range that may follow a writer or an output in place of a file name.
    bool isRangeAfter(Position option) const;
    /// Takes the range that follows the writer or output `name`, which must be the one given for all.
    void takeRangeAfter(Position option, const QString& name);
    std::optional<QString> takeFileWithExtension(const QString& extension);
    QString takeNodeNameAfter(Position option, const QString& optionName, const QString& nodeKind);
    void requireRenderMode(const QString& optionName) const;

    QString _program;
    std::list<Argument> _arguments;
    CLArgs& _result;
};

}  // namespace Ombrix
