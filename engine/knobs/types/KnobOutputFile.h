#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// The pattern of the files to write.
class KnobOutputFile : public QObject, public KnobStringBase {
    Q_OBJECT

public:
    KnobOutputFile(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }

    /// The files are images that a writer produces.
    void setSequenceOutput() { _sequenceOutput = true; }
    bool isSequenceOutput() const { return _sequenceOutput; }

    /// Keeps the file dialog from offering sequences.
    void disableSequenceDialog() { _sequenceDialogEnabled = false; }
    bool isSequenceDialogEnabled() const { return _sequenceDialogEnabled; }

    /// The file of a frame, with path variables left as they are. A '%' that opens no known field is part of the
    /// name. Any thread.
    QString generateFileNameAtTime(int time, ViewSpec view) const;

    /// Makes the effect forget what it cached and take the file as changed.
    void rewriteFile();

Q_SIGNALS:
    /// Asks the widget to show its file dialog.
    void openFile(bool sequences);

private:
    bool _sequenceOutput = false;
    bool _sequenceDialogEnabled = true;
};

}  // namespace Ombrix
