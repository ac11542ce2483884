/*
 * Exposes text, file, output-file and path knobs to scripts. StringParamBase does the value work
 * on dimension 0 and converts text at the boundary, with toUtf8() on the way in and fromUtf8() on
 * the way out. Each derived class keeps a second weak handle to the same knob, typed for its kind,
 * to reach the calls that belong to that kind. Settings reserved for user parameters pass through
 * userKnob() first and are ignored without notice on other knobs.
 */
#include "engine/scripting/params/StringParams.h"

#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/scripting/ScriptText.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;

namespace {

/// The parameter when it is a user parameter, else null.
template <class K>
std::shared_ptr<K> userKnob(const std::shared_ptr<K>& knob) {
    // Expresses the user-parameter rule as a null result, so a caller needs just one test before
    // it acts.
    return knob->isUserKnob() ? knob : nullptr;
}

}  // namespace

StringParamBase::StringParamBase(const std::shared_ptr<Knob<std::string>>& knob)
    : AnimatedParam(knob), _stringKnob(knob) {}

StringParamBase::~StringParamBase() = default;

QString StringParamBase::get() const {
    // The dimension is fixed at 0, which is why the string methods take no dimension argument for
    // values.
    return fromUtf8(ValueOps::getValue<std::string>(live(_stringKnob), 0));
}

QString StringParamBase::get(double frame) const {
    return fromUtf8(ValueOps::getValueAtTime<std::string>(live(_stringKnob), frame, 0));
}

void StringParamBase::set(const QString& x) {
    ValueOps::setValue(live(_stringKnob), toUtf8(x), 0);
}

void StringParamBase::set(const QString& x, double frame) {
    ValueOps::setValueAtTime(live(_stringKnob), toUtf8(x), frame, 0);
}

QString StringParamBase::getValue() const {
    // Forwards to get(), so the text conversion is written in one place for both names.
    return get();
}

void StringParamBase::setValue(const QString& value) {
    set(value);
}

QString StringParamBase::getValueAtTime(double time) const {
    return get(time);
}

void StringParamBase::setValueAtTime(const QString& value, double time) {
    set(value, time);
}

void StringParamBase::setDefaultValue(const QString& value) {
    ValueOps::setDefaultValue(live(_stringKnob), toUtf8(value), 0);
}

QString StringParamBase::getDefaultValue() const {
    return fromUtf8(ValueOps::getDefaultValue<std::string>(live(_stringKnob), 0));
}

void StringParamBase::restoreDefaultValue() {
    ValueOps::restoreDefaultValue(live(_stringKnob), 0);
}

QString StringParamBase::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    // Reads dimension 0; the two dimension arguments matter only to the dependency recorded above.
    return get();
}

StringParam::StringParam(const KnobStringPtr& knob) : StringParamBase(knob), _sKnob(knob) {}

StringParam::~StringParam() = default;

void StringParam::setType(TypeEnum type) {
    const KnobStringPtr knob = userKnob(live(_sKnob));
    if (!knob) return;
    switch (type) {
        case eStringTypeLabel:
            knob->setAsLabel();
            break;
        case eStringTypeMultiLine:
            knob->setAsMultiLine();
            break;
        case eStringTypeRichTextMultiLine:
            // Rich text needs both calls: the first asks for several lines, the second for the
            // markup.
            knob->setAsMultiLine();
            knob->setUsesRichText(true);
            break;
        case eStringTypeCustom:
            knob->setAsCustom();
            break;
        // Adds nothing and undoes nothing: a knob already set as multi-line stays multi-line.
        case eStringTypeDefault:
            break;
    }
}

FileParam::FileParam(const KnobFilePtr& knob) : StringParamBase(knob), _sKnob(knob) {}

FileParam::~FileParam() = default;

void FileParam::setSequenceEnabled(bool enabled) {
    // False returns before the knob is looked at, so a knob already set up for sequences stays
    // that way.
    if (!enabled) return;
    if (const KnobFilePtr knob = userKnob(live(_sKnob))) knob->setSequenceInput();
}

void FileParam::openFile() {
    // Not filtered through userKnob(), unlike OutputFileParam::openFile(), so it also works on
    // parameters that are not user ones.
    if (const KnobFilePtr knob = live(_sKnob)) knob->openFile();
}

void FileParam::reloadFile() {
    if (const KnobFilePtr knob = live(_sKnob)) knob->reloadFile();
}

OutputFileParam::OutputFileParam(const KnobOutputFilePtr& knob) : StringParamBase(knob), _sKnob(knob) {}

OutputFileParam::~OutputFileParam() = default;

void OutputFileParam::setSequenceEnabled(bool enabled) {
    const KnobOutputFilePtr knob = userKnob(live(_sKnob));
    if (!knob) return;
    if (enabled) {
        knob->setSequenceOutput();
    } else {
        knob->disableSequenceDialog();
    }
}

void OutputFileParam::openFile() {
    if (const KnobOutputFilePtr knob = userKnob(live(_sKnob))) {
        // The argument is true only when both settings hold. With the sequence dialog disabled, or
        // with a knob that is not a sequence output, it is false.
        knob->openFile(knob->isSequenceDialogEnabled() && knob->isSequenceOutput());
    }
}

PathParam::PathParam(const KnobPathPtr& knob) : StringParamBase(knob), _sKnob(knob) {}

PathParam::~PathParam() = default;

void PathParam::setAsMultiPathTable() {
    // setTable() and getTable() do nothing until the knob is multi-path, so on a single-path user
    // parameter this call has to come first.
    if (const KnobPathPtr knob = userKnob(live(_sKnob))) knob->setMultiPath(true);
}

void PathParam::setTable(const std::list<std::vector<std::string>>& table) {
    const KnobPathPtr knob = live(_sKnob);
    if (!knob || !knob->isMultiPath()) return;
    try {
        // A std::exception thrown here stops in this method, so the script is not told that the
        // table was refused. Reading it back with getTable() shows what is stored.
        knob->setTable(table);
    } catch (const std::exception&) {
        // A table that cannot be stored leaves the parameter as it was.
    }
}

void PathParam::getTable(std::list<std::vector<std::string>>* table) const {
    const KnobPathPtr knob = live(_sKnob);
    // The output pointer is tested along with the knob, so a null `table` is simply ignored.
    if (!table || !knob || !knob->isMultiPath()) return;
    try {
        // Rows already in the list stay: one that holds 2 rows comes back with 5 when the knob
        // stores 3. Pass an empty list to get the table alone.
        knob->getTable(table);
    } catch (const std::exception&) {
        // The rows before the badly encoded one stay in the list.
    }
}

}  // namespace Scripting
