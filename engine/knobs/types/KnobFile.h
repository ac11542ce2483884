#pragma once

#include <QObject>
#include <string>

#include "engine/knobs/types/AnimatingKnobStringHelper.h"

namespace Ombrix {

/// The name of a file to read, or the pattern of an image sequence.
class KnobFile : public QObject, public AnimatingKnobStringHelper {
    Q_OBJECT

public:
    KnobFile(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool evaluatesOnTimeChange() const override { return true; }

    /// The value is a pattern, with a file for each frame and view.
    void setSequenceInput() { _sequenceInput = true; }
    bool isSequenceInput() const { return _sequenceInput; }

    /// The file of a frame, with path variables left as they are. A '%' that opens no known field is part of the
    /// name. Any thread.
    std::string getFileName(int time, ViewSpec view) const;

    /// Makes the effect forget what it cached and take the file as changed.
    void reloadFile();

Q_SIGNALS:
    /// Asks the widget to show its file dialog.
    void openFile();

private:
    bool _sequenceInput = false;
};

}  // namespace Ombrix
