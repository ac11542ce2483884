#pragma once

#include "engine/scripting/Param.h"

namespace Scripting {

class ButtonParam : public Param {
public:
    explicit ButtonParam(const Ombrix::KnobButtonPtr& knob);
    ~ButtonParam() override;

    /// Presses the button, as the user would.
    void trigger();

private:
    const Ombrix::KnobButtonWPtr _buttonKnob;
};

class SeparatorParam : public Param {
public:
    explicit SeparatorParam(const Ombrix::KnobSeparatorPtr& knob);
    ~SeparatorParam() override;

private:
    const Ombrix::KnobSeparatorWPtr _separatorKnob;
};

/// A foldable group of parameters.
class GroupParam : public Param {
public:
    explicit GroupParam(const Ombrix::KnobGroupPtr& knob);
    ~GroupParam() override;

    /// Moves a user parameter into this group, which must be a user parameter too. Others are ignored.
    void addParam(const Param* param);
    /// User groups only: shows the group as a tab.
    void setAsTab();
    void setOpened(bool opened);
    bool getIsOpened() const;

private:
    const Ombrix::KnobGroupWPtr _groupKnob;
};

/// A page (tab) of parameters.
class PageParam : public Param {
public:
    explicit PageParam(const Ombrix::KnobPagePtr& knob);
    ~PageParam() override;

    /// Moves a user parameter onto this page, which must be a user parameter too. Others are ignored.
    void addParam(const Param* param);

private:
    const Ombrix::KnobPageWPtr _pageKnob;
};

}  // namespace Scripting
