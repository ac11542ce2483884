#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/scripting/Param.h"

namespace Ombrix {
template <typename T>
class Knob;
}

namespace Scripting {

/// A text parameter: plain text, file names or paths. Text crosses as Unicode and is stored as UTF-8.
class StringParamBase : public AnimatedParam {
public:
    explicit StringParamBase(const std::shared_ptr<Ombrix::Knob<std::string>>& knob);
    ~StringParamBase() override;

    QString get() const;
    QString get(double frame) const;
    void set(const QString& x);
    void set(const QString& x, double frame);
    QString getValue() const;
    void setValue(const QString& value);
    QString getValueAtTime(double time) const;
    void setValueAtTime(const QString& value, double time);
    void setDefaultValue(const QString& value);
    QString getDefaultValue() const;
    void restoreDefaultValue();
    QString addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

private:
    const std::weak_ptr<Ombrix::Knob<std::string>> _stringKnob;
};

class StringParam : public StringParamBase {
public:
    /// How the panel shows the text. Types only ever add display flags, never remove one.
    enum TypeEnum {
        eStringTypeLabel = 0,
        eStringTypeMultiLine = 1,
        eStringTypeRichTextMultiLine = 2,
        eStringTypeCustom = 3,
        eStringTypeDefault = 4,
    };

    explicit StringParam(const Ombrix::KnobStringPtr& knob);
    ~StringParam() override;

    /// User parameters only.
    void setType(TypeEnum type);

private:
    const Ombrix::KnobStringWPtr _sKnob;
};

class FileParam : public StringParamBase {
public:
    explicit FileParam(const Ombrix::KnobFilePtr& knob);
    ~FileParam() override;

    /// User parameters only: true makes the value a file-sequence pattern; false changes nothing.
    void setSequenceEnabled(bool enabled);
    /// Asks the interface, if there is one, to show the file dialog.
    void openFile();
    /// Makes the node read its file again.
    void reloadFile();

private:
    const Ombrix::KnobFileWPtr _sKnob;
};

class OutputFileParam : public StringParamBase {
public:
    explicit OutputFileParam(const Ombrix::KnobOutputFilePtr& knob);
    ~OutputFileParam() override;

    /// User parameters only: true makes the dialog list image formats, false stops it from offering sequences.
    void setSequenceEnabled(bool enabled);
    /// User parameters only: asks the interface to show the output-file dialog.
    void openFile();

private:
    const Ombrix::KnobOutputFileWPtr _sKnob;
};

class PathParam : public StringParamBase {
public:
    explicit PathParam(const Ombrix::KnobPathPtr& knob);
    ~PathParam() override;

    /// User parameters only: the value becomes a table of (name, path) rows.
    void setAsMultiPathTable();
    /// Replaces the rows of a table; nothing for a single path. Rows are (name, value).
    void setTable(const std::list<std::vector<std::string>>& table);
    /// Appends the rows of a table to `table`; nothing for a single path. A badly encoded row ends the list.
    void getTable(std::list<std::vector<std::string>>* table) const;

private:
    const Ombrix::KnobPathWPtr _sKnob;
};

}  // namespace Scripting
