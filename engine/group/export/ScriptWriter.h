#pragma once

#include <QString>
#include <QStringList>

#include "engine/group/export/PythonLiterals.h"

namespace Ombrix {

/// The text of a Python plug-in as it is being written, and what had to be left out of it.
class ScriptWriter {
public:
    /// One line, `depth` levels in. The body of createInstance is at depth 1.
    void line(const QString& text, int depth = 1) { _text += QString(4 * depth, ' ') + text + '\n'; }
    void call(const QString& function, const QStringList& arguments = {}) {
        line(PythonLiteral::call(function, arguments));
    }
    void emptyLine() { _text += '\n'; }

    /// Notes, for the user, something that a script has no way to create.
    void leaveOut(const QString& what) { _leftOut << what; }

    const QString& text() const { return _text; }
    const QStringList& leftOut() const { return _leftOut; }

private:
    QString _text;
    QStringList _leftOut;
};

}  // namespace Ombrix
