#pragma once

#include <memory>
#include <string>

#include <QString>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Scripting {

class BooleanParam;
class ButtonParam;
class ChoiceParam;
class ColorParam;
class Double2DParam;
class Double3DParam;
class DoubleParam;
class FileParam;
class GroupParam;
class Int2DParam;
class Int3DParam;
class IntParam;
class OutputFileParam;
class PageParam;
class Param;
class ParametricParam;
class PathParam;
class SeparatorParam;
class StringParam;

/// Lets scripts add parameters of their own to a holder (a node's effect, a dialog). Every parameter made here is
/// a user parameter on the holder's user page, which the first one creates. Each create returns a new object owned by
/// the caller, or null when the holder is missing or the name belongs to a parameter of another kind; a name of the
/// same kind returns the existing parameter, moved onto the user page.
class UserParamHolder {
public:
    UserParamHolder();
    explicit UserParamHolder(Ombrix::KnobHolder* holder);
    virtual ~UserParamHolder();

    /// Not owned; it must outlive the calls made through this object.
    void setHolder(Ombrix::KnobHolder* holder);

    IntParam* createIntParam(const QString& name, const QString& label);
    Int2DParam* createInt2DParam(const QString& name, const QString& label);
    Int3DParam* createInt3DParam(const QString& name, const QString& label);
    DoubleParam* createDoubleParam(const QString& name, const QString& label);
    Double2DParam* createDouble2DParam(const QString& name, const QString& label);
    Double3DParam* createDouble3DParam(const QString& name, const QString& label);
    BooleanParam* createBooleanParam(const QString& name, const QString& label);
    ChoiceParam* createChoiceParam(const QString& name, const QString& label);
    /// Four dimensions with `useAlpha`, else three.
    ColorParam* createColorParam(const QString& name, const QString& label, bool useAlpha);
    StringParam* createStringParam(const QString& name, const QString& label);
    FileParam* createFileParam(const QString& name, const QString& label);
    OutputFileParam* createOutputFileParam(const QString& name, const QString& label);
    PathParam* createPathParam(const QString& name, const QString& label);
    ButtonParam* createButtonParam(const QString& name, const QString& label);
    SeparatorParam* createSeparatorParam(const QString& name, const QString& label);
    GroupParam* createGroupParam(const QString& name, const QString& label);
    /// Pages stay at the top level, outside the user page.
    PageParam* createPageParam(const QString& name, const QString& label);
    ParametricParam* createParametricParam(const QString& name, const QString& label, int nbCurves);

    /// Deletes a user parameter of this holder with its widgets. False for anything else.
    bool removeParam(Param* param);
    /// Asks an open settings panel to rebuild the widgets of the user parameters.
    void refreshUserParamsGUI();

    /// A hook for parameter changes; nothing in the engine calls it and it answers false.
    virtual bool onKnobValueChanged(Ombrix::KnobI* knob, Ombrix::ValueChangedReasonEnum reason, double time,
                                    Ombrix::ViewSpec view, bool originatedFromMainThread);

protected:
    /// A holder that lives as long as `owner` does: once that is gone, every call throws std::runtime_error with
    /// `ownerGoneMessage()`.
    UserParamHolder(Ombrix::KnobHolder* holder, const std::weak_ptr<const void>& owner);

    /// What a call made after the owner is gone says.
    virtual std::string ownerGoneMessage() const;

private:
    /// The holder with what keeps it alive for the call; null without one.
    struct LockedHolder {
        std::shared_ptr<const void> owner;
        Ombrix::KnobHolder* holder = nullptr;
    };
    LockedHolder lockHolder() const;

    Ombrix::KnobHolder* _holder = nullptr;
    std::weak_ptr<const void> _owner;
    bool _hasOwner = false;
};

}  // namespace Scripting
