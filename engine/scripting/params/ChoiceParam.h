#pragma once

#include <list>
#include <utility>

#include <QStringList>

#include "engine/scripting/Param.h"

namespace Scripting {

/// A menu parameter. Its value is the index of the chosen option; scripts name options by their ID.
class ChoiceParam : public AnimatedParam {
public:
    explicit ChoiceParam(const Ombrix::KnobChoicePtr& knob);
    ~ChoiceParam() override;

    int get() const;
    int get(double frame) const;
    void set(int x);
    void set(int x, double frame);
    /// Chooses the option that matches `label`; nothing changes when none does.
    void set(const QString& label);
    int getValue() const;
    void setValue(int value);
    void setValue(const QString& label);
    int getValueAtTime(double time) const;
    void setValueAtTime(int value, double time);
    void setDefaultValue(int value);
    /// Throws std::runtime_error when no option matches `label`.
    void setDefaultValue(const QString& label);
    int getDefaultValue() const;
    void restoreDefaultValue();
    /// User parameters only: appends an option with that ID and help.
    void addOption(const QString& option, const QString& help);
    /// User parameters only: replaces the menu by options of (ID, help).
    void setOptions(const std::list<std::pair<QString, QString>>& options);
    /// Empty for an index out of range.
    QString getOption(int index) const;
    int getNumOptions() const;
    QStringList getOptions() const;
    int addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

private:
    const Ombrix::KnobChoiceWPtr _choiceKnob;
};

}  // namespace Scripting
