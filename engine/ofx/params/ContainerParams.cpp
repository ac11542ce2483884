#include "engine/ofx/params/ContainerParams.h"

namespace Ombrix {

OfxGroupInstance::OfxGroupInstance(const ParamSite& site) : ParamAdapter(site) {
    KnobGroup& group = bindKnob(site);
    startAtDefault(group, flag(kOfxParamPropGroupOpen));
    group.setInViewerContextCanHaveShortcut(flag(kOmbrixOfxParamPropInViewerContextCanHaveShortcut));
    if (flag(kFnOfxParamPropGroupIsTab)) group.setAsTab();
    if (flag(kOmbrixOfxPageParamPropInViewerContextIsToolbar)) {
        group.setAsToolButton(true);
    } else if (flag(kOmbrixOfxGroupParamPropIsDialog)) {
        group.setAsDialog(true);
    }
}

void OfxGroupInstance::setOpen() {
    applyProperty([&](KnobGroup& group) { group.setValue(flag(kOfxParamPropGroupOpen)); });
}

OfxPageInstance::OfxPageInstance(const ParamSite& site) : ParamAdapter(site) {
    KnobPage& page = bindKnob(site);
    if (flag(kOmbrixOfxPageParamPropInViewerContextIsToolbar)) page.setAsToolBar(true);
}

}  // namespace Ombrix
