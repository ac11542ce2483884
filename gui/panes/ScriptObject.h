#pragma once

#include <QString>

namespace Ombrix {

/// What scripts and the layout call a pane's tab: its label and its script name.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;

    QString getLabel() const { return _label; }
    void setLabel(const QString& label) { _label = label; }
    QString getScriptName() const { return _scriptName; }
    void setScriptName(const QString& name) { _scriptName = name; }

private:
    QString _label;
    QString _scriptName;
};

}  // namespace Ombrix
