#pragma once

#include <memory>
#include <string>

#include <QString>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"

namespace Scripting {

class GroupParam;
class PageParam;
class UserParamHolder;
struct ParamNodeName;

/// A script's handle on one parameter of a node, the project, the preferences or a dialog. It holds the parameter
/// weakly: once the parameter is gone (its node deleted, or the parameter removed), every query and every change
/// throws std::runtime_error naming the parameter and its node, so that a script never takes a change that was not
/// made, or a zero value, for an answer. The node is named as it is called last, also when it was renamed after the
/// handle was made. Values are read and written in the current view. Runs on the thread that runs Python.
class Param {
public:
    explicit Param(const Ombrix::KnobIPtr& knob);
    virtual ~Param();
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    /// A new plain `Param` on the group or page that holds this one; null at the top level. The caller owns it.
    Param* getParent() const;
    int getNumDimensions() const;
    QString getScriptName() const;
    QString getLabel() const;
    /// The type's name, such as "Int" or "Double".
    QString getTypeName() const;
    QString getHelp() const;
    /// User parameters only.
    void setHelp(const QString& help);
    bool getIsVisible() const;
    void setVisible(bool visible);
    void setVisibleByDefault(bool visible);
    bool getIsEnabled(int dimension = 0) const;
    void setEnabled(bool enabled, int dimension = 0);
    /// All dimensions.
    void setEnabledByDefault(bool enabled = false);
    bool getIsPersistent() const;
    /// User parameters only.
    void setPersistent(bool persistent);
    bool getEvaluateOnChange() const;
    /// User parameters only.
    void setEvaluateOnChange(bool eval);
    bool getCanAnimate() const;
    bool getIsAnimationEnabled() const;
    /// User parameters only.
    void setAnimationEnabled(bool enabled);
    /// Whether the panel starts a new line after this parameter.
    bool getAddNewLine() const;
    /// Whether this parameter starts a new line: sets the flag of the sibling laid out before it. User parameters
    /// inside a group or page only; nothing for the first child.
    void setAddNewLine(bool a);

    /// Copies values, expressions and curves of `other` (one dimension, or every common one for -1). False when
    /// the types cannot hold each other's values, or `other` is null.
    bool copy(Param* other, int dimension = -1);
    /// Makes `thisDimension` follow `otherDimension` of `other`. False for incompatible types, a dimension out of
    /// range, a dimension already linked, a loop, or a link that the project file would not keep: to a parameter that
    /// is not saved, or from or to a project setting or a parameter that belongs to no node.
    bool slaveTo(Param* other, int thisDimension, int otherDimension);
    /// Removes the link; the dimension keeps its own stored state.
    void unslave(int dimension);
    /// The next number of the parameter's own sequence, in [min, max).
    double random(double min = 0., double max = 1.) const;
    /// One draw from the sequence that (seed, time, node) starts: equal arguments give equal numbers.
    double random(double min, double max, double time, unsigned int seed = 0) const;
    int randomInt(int min, int max);
    int randomInt(int min, int max, double time, unsigned int seed = 0);
    /// The dimension's own curve at `time`, ignoring expressions and links.
    double curve(double time, int dimension = 0) const;
    /// Makes this parameter drive every dimension of `other`. False unless both have the same type and dimension
    /// count, and false when the project file would not keep the link, as for slaveTo().
    bool setAsAlias(Param* other);
    void setIconFilePath(const QString& icon);

    /// Called by expressions: dimension `fromExprDimension` of `param` reads `thisDimension` of this parameter
    /// (-1 for all), so that changes here refresh it. Out-of-range dimensions and self-reads record nothing.
    void _addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension);

protected:
    /// The parameter, or null when it is gone.
    Ombrix::KnobIPtr getKnob() const;
    /// The parameter, or std::runtime_error naming it when it is gone.
    Ombrix::KnobIPtr liveKnob() const { return live(_knob); }
    template <class K>
    std::shared_ptr<K> live(const std::weak_ptr<K>& ref) const {
        std::shared_ptr<K> knob = ref.lock();
        if (!knob) throwGone();
        return knob;
    }

private:
    friend class GroupParam;
    friend class PageParam;
    friend class UserParamHolder;

    [[noreturn]] void throwGone() const;

    const Ombrix::KnobIWPtr _knob;
    /// The parameter's name and its node's fully qualified name, kept up to date through the node's renames (null
    /// when a node does not hold it), for the error once it is gone.
    const std::string _name;
    const std::shared_ptr<ParamNodeName> _nodeName;
};

/// A parameter whose values can be keyed and driven by expressions.
class AnimatedParam : public Param {
public:
    explicit AnimatedParam(const Ombrix::KnobIPtr& knob);
    ~AnimatedParam() override;

    bool getIsAnimated(int dimension = 0) const;
    int getNumKeys(int dimension = 0) const;
    /// -1 when no keyframe is at `time`.
    int getKeyIndex(double time, int dimension = 0) const;
    /// True and `*time` set when the keyframe exists.
    bool getKeyTime(int index, int dimension, double* time) const;
    /// Removes the keyframe at `time` in all views. Throws std::invalid_argument for a dimension out of range.
    void deleteValueAtTime(double time, int dimension = 0);
    /// Removes every keyframe of the dimension in all views.
    void removeAnimation(int dimension = 0);
    /// Throws std::invalid_argument for a dimension out of range.
    double getDerivativeAtTime(double time, int dimension = 0) const;
    /// Throws std::invalid_argument for a dimension out of range.
    double getIntegrateFromTimeToTime(double time1, double time2, int dimension = 0) const;
    /// The holder's current time, truncated toward zero.
    int getCurrentTime() const;
    /// False when no keyframe is at `time`.
    bool setInterpolationAtTime(double time, Ombrix::KeyframeTypeEnum type, int dimension = 0);
    /// Sets the dimension's expression, or removes it when `expr` is empty. False when the expression does not
    /// run: the dimension then has none.
    bool setExpression(const QString& expr, bool hasRetVariable, int dimension = 0);
    /// The dimension's expression, empty without one; `*hasRetVariable` tells whether it assigns `ret`.
    QString getExpression(int dimension, bool* hasRetVariable) const;
};

}  // namespace Scripting
