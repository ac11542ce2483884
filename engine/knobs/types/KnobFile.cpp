/*
 * Resolves the stored text to the file for a frame and view: a sequence's pattern is expanded,
 * while any other value is returned as it stands, '%' included.
 */
#include "engine/knobs/types/KnobFile.h"

#include "engine/knobs/types/FileKnobSupport.h"

namespace Ombrix {

KnobFile::KnobFile(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : AnimatingKnobStringHelper(holder, label, dimension, declaredByPlugin) {}

const std::string& KnobFile::typeNameStatic() {
    static const std::string name = "InputFile";
    return name;
}

std::string KnobFile::getFileName(int time, ViewSpec view) const {
    return _sequenceInput ? expandFilePattern(*this, time, view) : getValueAtTime(time, 0, view);
}

void KnobFile::reloadFile() {
    reportFileChanged(*this);
}

}  // namespace Ombrix
