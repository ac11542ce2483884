/*
 * Builds the name of the file to write for a frame and view, and reports that file as changed on
 * request.
 */
#include "engine/knobs/types/KnobOutputFile.h"

#include "engine/knobs/types/FileKnobSupport.h"

namespace Ombrix {

KnobOutputFile::KnobOutputFile(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobStringBase(holder, label, dimension, declaredByPlugin) {}

const std::string& KnobOutputFile::typeNameStatic() {
    static const std::string name = "OutputFile";
    return name;
}

// The pattern is expanded whether or not setSequenceOutput() was called; KnobFile expands only
// sequences.
QString KnobOutputFile::generateFileNameAtTime(int time, ViewSpec view) const {
    return QString::fromStdString(expandFilePattern(*this, time, view));
}

void KnobOutputFile::rewriteFile() {
    reportFileChanged(*this);
}

}  // namespace Ombrix
