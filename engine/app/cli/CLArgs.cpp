/*
 * Turns the arguments of either program into Qt strings and has CommandLineParser fill the object
 * during construction. The image file is looked up later, on request, since that search asks the
 * application manager for readers.
 */
#include "engine/app/cli/CLArgs.h"

#include <QFileInfo>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CommandLineParser.h"

namespace Ombrix {

namespace {

QString toText(const char* argument) {
    return QString::fromUtf8(argument);
}

QString toText(const wchar_t* argument) {
    return QString::fromWCharArray(argument);
}

template <typename Char>
QStringList toList(int argc, Char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << toText(argv[i]);
    return arguments;
}

}  // namespace

CLArgs::CLArgs(int argc, char** argv, bool forceBackground) : CLArgs(toList(argc, argv), forceBackground) {}

CLArgs::CLArgs(int argc, wchar_t** argv, bool forceBackground) : CLArgs(toList(argc, argv), forceBackground) {}

CLArgs::CLArgs(const QStringList& arguments, bool forceBackground) : _empty(false), _backgroundMode(forceBackground) {
    AppManager::setApplicationLocale();
    CommandLineParser(arguments, *this).parse();
}

const QString& CLArgs::getImageFilename() const {
    for (const QString& argument : _unusedArguments) {
        // A name found once is kept in the mutable member and ends the loop at once on later
        // calls; a search without result is repeated.
        if (!_imageFilename.isEmpty()) break;
        const std::string extension = QFileInfo(argument).suffix().toStdString();
        if (!argument.startsWith('-') && !appPTR->getReaderPluginIDForFileType(extension).empty()) {
            _imageFilename = argument;
        }
    }
    return _imageFilename;
}

}  // namespace Ombrix
