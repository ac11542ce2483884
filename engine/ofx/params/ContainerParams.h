#pragma once

#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/ofx/params/ParamAdapter.h"

namespace Ombrix {

/// A frame, a tab, a dialog or a tool button. The knob's value tells whether it is open.
class OfxGroupInstance final : public ParamAdapter<OFX::Host::Param::GroupInstance, KnobGroup> {
public:
    explicit OfxGroupInstance(const ParamSite& site);

    void setOpen() override;
};

class OfxPageInstance final : public ParamAdapter<OFX::Host::Param::PageInstance, KnobPage> {
public:
    explicit OfxPageInstance(const ParamSite& site);
};

}  // namespace Ombrix
